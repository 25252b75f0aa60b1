/*
 * Turns the bytes of a dialog resource into a DialogTemplate by reading forward once through a
 * ByteReader: header, menu, class and caption, optional font, then the items. The order is fixed,
 * because names and texts carry no stored length and their end decides where the next field
 * begins. Parse stops at the first read that fails and returns nothing, so a caller never gets a
 * half-filled template.
 */
#include "platform/resources/dialog_template.h"

#include "platform/resources/byte_reader.h"
#include "platform/win32/unicode.h"

using resread::ByteReader;
using resread::Fail;

namespace {

// The first 16-bit unit chooses the form: 0 is an absent field, 0xFFFF announces an ordinal in the
// next unit, and other values are already the first character of a name.
bool ReadName(ByteReader& r, DialogName& out)
{
    uint16_t first;
    if (!r.Get(first))
        return false;
    out = {};
    if (first == 0)
        return true;
    if (first == 0xFFFF) {
        out.kind = DialogName::Ordinal;
        return r.Get(out.ordinal);
    }
    // The first character has been consumed, so it is put back in front of the rest: for "Cls" the
    // unit C is joined with ls.
    std::u16string units(1, char16_t(first));
    std::u16string rest;
    if (!r.Text16(rest))
        return false;
    units += rest;
    out.kind = DialogName::Name;
    out.name = Unicode::FromUtf16(units);
    return true;
}

bool ReadText(ByteReader& r, std::wstring& out)
{
    std::u16string units;
    if (!r.Text16(units))
        return false;
    out = Unicode::FromUtf16(units);
    return true;
}

} // namespace

std::optional<DialogTemplate> DialogTemplate::Parse(std::span<const uint8_t> bytes, std::string* error)
{
    ByteReader r(bytes);
    DialogTemplate t;
    uint16_t version = 0, signature = 0, count = 0;
    // With under four bytes the signature stays 0 and the input takes the classic path, where the
    // first read refuses it.
    if (bytes.size() >= 4) {
        std::memcpy(&version, bytes.data(), 2);
        std::memcpy(&signature, bytes.data() + 2, 2);
    }
    t.extended = signature == 0xFFFF;
    if (t.extended) {
        if (version != 1)
            return Fail(error, "unknown extended dialog template version"), std::nullopt;
        r.Skip(4);
        // The extended form stores exStyle before style; the classic form below has them the other
        // way round.
        if (!r.Get(t.helpId) || !r.Get(t.exStyle) || !r.Get(t.style))
            return Fail(error, "dialog header is cut short"), std::nullopt;
    } else if (!r.Get(t.style) || !r.Get(t.exStyle)) {
        return Fail(error, "dialog header is cut short"), std::nullopt;
    }
    if (!r.Get(count) || !r.Get(t.x) || !r.Get(t.y) || !r.Get(t.cx) || !r.Get(t.cy))
        return Fail(error, "dialog header is cut short"), std::nullopt;
    if (!ReadName(r, t.menu) || !ReadName(r, t.windowClass) || !ReadText(r, t.title))
        return Fail(error, "dialog menu, class or caption runs past the end"), std::nullopt;
    t.hasFont = (t.style & DS_SETFONT) != 0;
    if (t.hasFont) {
        if (!r.Get(t.pointSize))
            return Fail(error, "dialog font is cut short"), std::nullopt;
        if (t.extended && (!r.Get(t.weight) || !r.Get(t.italic) || !r.Get(t.charset)))
            return Fail(error, "dialog font is cut short"), std::nullopt;
        if (!ReadText(r, t.typeface))
            return Fail(error, "dialog font name runs past the end"), std::nullopt;
    }
    // Every item takes at least its fixed part plus three empty fields.
    const size_t minItem = t.extended ? 24 + 6 : 18 + 6;
    // Tested before reserve, so a false count cannot ask for a huge allocation: 40000 extended
    // items would need 1,200,000 bytes.
    if (size_t(count) * minItem > r.Left() + 3)
        return Fail(error, "dialog item count exceeds the bytes left"), std::nullopt;
    t.items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        DialogItem item;
        if (!r.Align(4))
            return Fail(error, "dialog item is cut short"), std::nullopt;
        bool ok;
        if (t.extended) {
            ok = r.Get(item.helpId) && r.Get(item.exStyle) && r.Get(item.style) && r.Get(item.x) && r.Get(item.y) &&
                 r.Get(item.cx) && r.Get(item.cy) && r.Get(item.id);
        } else {
            int16_t id16 = 0;
            ok = r.Get(item.style) && r.Get(item.exStyle) && r.Get(item.x) && r.Get(item.y) && r.Get(item.cx) &&
                 r.Get(item.cy) && r.Get(id16);
            item.id = id16;
        }
        if (!ok)
            return Fail(error, "dialog item is cut short"), std::nullopt;
        if (!ReadName(r, item.windowClass) || !ReadName(r, item.title))
            return Fail(error, "dialog item class or text runs past the end"), std::nullopt;
        uint16_t extra;
        // The count covers just the bytes after it, so 3 followed by 1, 2, 3 passes, and with one
        // byte less it is refused.
        if (!r.Get(extra) || r.Left() < extra)
            return Fail(error, "dialog item creation data runs past the end"), std::nullopt;
        item.creationData.assign(r.Here(), r.Here() + extra);
        r.Skip(extra);
        t.items.push_back(std::move(item));
    }
    return t;
}
