/*
 * Decodes a dialog's stored initialisation records and layout percentages into structs, reading
 * through ByteReader so that short input gives an error and no result. Records keep their raw
 * bytes in stored order; ComboItems picks those of one control and has ItemText decode each. Tag
 * reads the same bytes as tagged text instead.
 */
#include "platform/resources/dialog_init.h"

#include <algorithm>

#include "platform/resources/byte_reader.h"
#include "platform/win32/unicode.h"

using resread::ByteReader;
using resread::Fail;

std::wstring DialogInitRecord::ItemText() const
{
    // With no zero byte the whole data is the text, so the terminator is optional.
    auto end = std::find(data.begin(), data.end(), uint8_t(0));
    return Unicode::FromWindows1252(std::string_view(reinterpret_cast<const char*>(data.data()), size_t(end - data.begin())));
}

std::optional<std::wstring> DialogInitRecord::Tag(std::string_view name) const
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const std::string open = "<" + std::string(name) + ">", close = "</" + std::string(name) + ">";
    const size_t start = text.find(open);
    if (start == std::string_view::npos)
        return std::nullopt;
    // The search starts after the opening tag, so an earlier closing tag is ignored. For
    // "<a>xy</a>" start is 0 and end is 5, leaving 5 - 0 - 3 = 2 characters.
    const size_t end = text.find(close, start + open.size());
    if (end == std::string_view::npos)
        return std::nullopt;
    return Unicode::FromWindows1252(text.substr(start + open.size(), end - start - open.size()));
}

std::vector<std::wstring> DialogInit::ComboItems(uint16_t controlId) const
{
    std::vector<std::wstring> items;
    for (const auto& r : records)
        if (r.controlId == controlId && r.message == CB_ADDSTRING_MSG)
            items.push_back(r.ItemText());
    return items;
}

std::optional<DialogInit> DialogInit::Parse(std::span<const uint8_t> bytes, std::string* error)
{
    ByteReader r(bytes);
    DialogInit init;
    for (;;) {
        uint16_t id;
        if (!r.Get(id))
            return Fail(error, "initialisation data lacks its end mark"), std::nullopt;
        // A zero id ends the list; bytes after it are not examined.
        if (id == 0)
            return init;
        DialogInitRecord rec;
        rec.controlId = id;
        uint32_t size;
        if (!r.Get(rec.message) || !r.Get(size))
            return Fail(error, "initialisation record is cut short"), std::nullopt;
        // Must come before the copy, which takes size bytes unchecked; it also means the Skip
        // below cannot fail.
        if (size > r.Left())
            return Fail(error, "initialisation record runs past the end"), std::nullopt;
        rec.data.assign(r.Here(), r.Here() + size);
        r.Skip(size);
        init.records.push_back(std::move(rec));
    }
}

std::optional<DialogLayout> DialogLayout::Parse(std::span<const uint8_t> bytes, std::string* error)
{
    ByteReader r(bytes);
    DialogLayout layout;
    if (!r.Get(layout.version))
        return Fail(error, "layout record is cut short"), std::nullopt;
    if (layout.version != 0)
        return Fail(error, "unknown layout record version"), std::nullopt;
    // Only whole entries are accepted, which lets the loop read without testing each Get. No
    // entries at all is valid.
    if (r.Left() % 8 != 0)
        return Fail(error, "layout entry is cut short"), std::nullopt;
    layout.entries.reserve(r.Left() / 8);
    while (r.Left() > 0) {
        DialogLayoutEntry e;
        r.Get(e.moveX), r.Get(e.moveY), r.Get(e.sizeX), r.Get(e.sizeY);
        if (e.moveX > 100 || e.moveY > 100 || e.sizeX > 100 || e.sizeY > 100)
            return Fail(error, "layout percentage above 100"), std::nullopt;
        layout.entries.push_back(e);
    }
    return layout;
}
