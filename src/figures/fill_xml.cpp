/*
 * Converts a fill to and from XML, either as text or through a cursor. Writing runs the fill's own
 * XmlExchange in storing mode. Reading looks for a StyleFill element and, when there is none,
 * tries the older fill element instead. Both read paths load a local ksFill first and then copy
 * members into the caller's object, each leaving alone the members that its form does not carry.
 */
#include "figures/fill_xml.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "platform/xml/xml_cursor.h"
#include "shapes/style_elements.h"

namespace {

// Takes whole decimal numbers only: "12px" fails because end stops at the p. A number outside
// lo..hi is clamped, not refused, so 70000 read with 0..0xFFFF gives 65535. On failure out keeps
// its old value.
bool ParseLong(const std::wstring& s, long long lo, long long hi, long long& out)
{
    if (s.empty())
        return false;
    wchar_t* end = nullptr;
    // wcstoll reports overflow through errno but never clears it, so a value left by an earlier
    // call would reject good text.
    errno = 0;
    const long long v = std::wcstoll(s.c_str(), &end, 10);
    if (errno || !end || *end)
        return false;
    out = v < lo ? lo : v > hi ? hi : v;
    return true;
}

// Needs no errno check, because an overflowing number comes back as infinity and isfinite refuses
// it, as it does the texts "inf" and "nan".
bool ParseDouble(const std::wstring& s, double& out)
{
    if (s.empty())
        return false;
    wchar_t* end = nullptr;
    const double v = std::wcstod(s.c_str(), &end);
    if (!end || *end || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The form written before fills used their style exchange: "<fill pattern=..><color
// key= value= brightness= flags=/>..<place key= value=/>..<box .../></fill>".
bool ReadOlderFillXml(ksFill& fill, XmlCursor& xml)
{
    xml.ResetPos();
    if (!xml.FindElem(L"fill"))
        return false;
    long long v = 0;
    if (!ParseLong(xml.GetAttrib(L"pattern"), 0, 0xFFFF, v))
        return false;
    ksFill next;
    next.Pattern = uint16_t(v);
    next.ColorList.clear();
    while (xml.FindChildElem()) {
        const std::wstring tag = xml.GetChildTagName();
        long long key = 0, value = 0, extra = 0;
        // A child without a readable key is skipped and does not fail the read. The box is looked
        // up separately after this loop.
        if (!ParseLong(xml.GetChildAttrib(L"key"), INT16_MIN, INT16_MAX, key))
            continue;
        if (tag == L"color") {
            if (!ParseLong(xml.GetChildAttrib(L"value"), INT32_MIN, INT32_MAX, value))
                continue;
            viColor c{int32_t(value)};
            // Brightness and flags are optional; when one is missing or unreadable, the colour
            // keeps what it was built with.
            if (ParseLong(xml.GetChildAttrib(L"brightness"), -100, 100, extra))
                c.SetBrightness(int16_t(extra));
            if (ParseLong(xml.GetChildAttrib(L"flags"), 0, 255, extra))
                c.SetFlags(uint8_t(extra));
            // A repeated key replaces the earlier entry. Clamping can cause that too: keys 40000
            // and 50000 both become 32767.
            next.ColorList[int16_t(key)] = c;
        } else if (tag == L"place") {
            if (ParseLong(xml.GetChildAttrib(L"value"), INT16_MIN, INT16_MAX, value))
                next.PlacementList[int16_t(key)] = int16_t(value);
        }
    }
    // The loop above has run past the last child, so the search for the box has to start again.
    xml.ResetChildPos();
    if (xml.FindChildElem(L"box")) {
        long long cx = 0, cy = 0, w = 0, h = 0;
        double rot = 0;
        // All five values must parse, otherwise the rectangle stays as a new ksFill has it.
        if (ParseLong(xml.GetChildAttrib(L"cx"), INT32_MIN, INT32_MAX, cx) &&
            ParseLong(xml.GetChildAttrib(L"cy"), INT32_MIN, INT32_MAX, cy) &&
            ParseLong(xml.GetChildAttrib(L"width"), INT32_MIN, INT32_MAX, w) &&
            ParseLong(xml.GetChildAttrib(L"height"), INT32_MIN, INT32_MAX, h) &&
            ParseDouble(xml.GetChildAttrib(L"rotation"), rot)) {
            next.GradientRect = kRect(SPoint(int32_t(cx), int32_t(cy)), int32_t(w), int32_t(h), rot);
        }
    }
    // Nothing before this point touches the caller's fill, so the early returns leave it
    // unchanged. FlagBits has no place in this form and is not copied.
    fill.Pattern = next.Pattern;
    fill.ColorList = std::move(next.ColorList);
    fill.PlacementList = std::move(next.PlacementList);
    fill.GradientRect = next.GradientRect;
    return true;
}

} // namespace

void WriteFillXml(const ksFill& fill, XmlCursor& xml)
{
    // Storing leaves the fill as it is.
    const_cast<ksFill&>(fill).XmlExchange(xml, nullptr, true);
}

std::wstring WriteFillXml(const ksFill& fill)
{
    XmlCursor xml;
    WriteFillXml(fill, xml);
    return xml.GetDoc();
}

bool ReadFillXml(ksFill& fill, XmlCursor& xml)
{
    xml.ResetPos();
    if (xml.FindElem(L"StyleFill")) {
        xml.ResetPos();
        ksFill next;
        next.XmlExchange(xml, nullptr, false);
        // GradientRect is left out on purpose of the format: the caller's rectangle survives this
        // path, while the older form overwrites it.
        fill.Pattern = next.Pattern;
        fill.FlagBits = next.FlagBits;
        fill.ColorList = std::move(next.ColorList);
        fill.PlacementList = std::move(next.PlacementList);
        return true;
    }
    return ReadOlderFillXml(fill, xml);
}

bool ReadFillXml(ksFill& fill, const std::wstring& text)
{
    XmlCursor xml;
    if (text.empty() || !xml.SetDoc(text) || !xml.IsWellFormed())
        return false;
    return ReadFillXml(fill, xml);
}
