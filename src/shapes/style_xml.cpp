// XML form of the style elements.
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <type_traits>

#include "core/vi_color.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

namespace {

// The text of the value element `name` of the current level, searched from the first.
bool Value(XmlCursor& xml, const wchar_t* name, std::wstring& out)
{
    // FindElem searches forward from the current position. Going back to the start of the level
    // makes the order of value elements irrelevant, but also means that this helper cannot step
    // through repeated elements.
    xml.ResetMainPos();
    if (!xml.FindElem(name))
        return false;
    out = xml.GetData();
    return true;
}

// A missing element and text without a leading number both read as 0, so a caller that must tell
// absence from zero has to use Value itself.
unsigned long UValue(XmlCursor& xml, const wchar_t* name)
{
    std::wstring t;
    return Value(xml, name, t) ? std::wcstoul(t.c_str(), nullptr, 10) : 0;
}

long SValue(XmlCursor& xml, const wchar_t* name)
{
    std::wstring t;
    return Value(xml, name, t) ? std::wcstol(t.c_str(), nullptr, 10) : 0;
}

std::wstring Unsigned(unsigned long v)
{
    return std::to_wstring(v);
}

// The colour form inside the current main element.
void ExchangeColor(XmlCursor& xml, viColor& c, bool storing) { c.XmlSerialize(xml, storing); }

// Goes into the wrapper `name`: added when writing, found when reading.
bool EnterWrapper(XmlCursor& xml, const wchar_t* name, bool storing)
{
    // A true result leaves the cursor inside the wrapper, and the caller must match it with
    // OutOfElem. On false during reading no level was entered, so callers return at once.
    if (storing)
        xml.AddElem(name);
    else {
        xml.ResetMainPos();
        if (!xml.FindElem(name))
            return false;
    }
    return xml.IntoElem();
}

} // namespace

// Handles the part shared by all elements, in its own nested wrapper. When that wrapper is missing
// on reading, the include bits, flags and profile keep their present values.
void kBaseStyle::XmlExchange(XmlCursor& xml, void*, bool storing)
{
    if (!EnterWrapper(xml, L"BaseStyle", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", L"2");
        xml.AddElem(L"IncludeBits", Unsigned(IncludeBits));
        xml.AddElem(L"FlagBits", Unsigned(FlagBits));
        xml.AddElem(L"Profile", Profile);
    } else {
        // Reads the whole bit set first. Derived elements then clear and set the bits of their
        // guarded values according to which elements are present, so they must call this before
        // reading those values.
        IncludeBits = uint8_t(UValue(xml, L"IncludeBits"));
        FlagBits = uint8_t(UValue(xml, L"FlagBits"));
        std::wstring t;
        // A missing profile is read as empty, so no earlier text survives.
        Profile = Value(xml, L"Profile", t) ? t : std::wstring();
    }
    xml.OutOfElem();
}

// Colours and placements are maps, stored as lists whose entries carry their key as an attribute.
// Reading replaces both maps completely, and empty maps are written without a list element.
void ksFill::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    if (!EnterWrapper(xml, L"StyleFill", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", L"3");
        kBaseStyle::XmlExchange(xml, context, true);
        xml.AddElem(L"Pattern", Unsigned(Pattern));
        if (!ColorList.empty()) {
            xml.AddElem(L"ColorList");
            xml.IntoElem();
            for (auto& [key, colour] : ColorList) {
                xml.AddElem(L"Color");
                // The key goes onto the Color element just added, before the colour form is
                // written inside it.
                xml.SetAttrib(L"Key", int(key));
                ExchangeColor(xml, colour, true);
            }
            xml.OutOfElem();
        }
        if (!PlacementList.empty()) {
            xml.AddElem(L"PlacementList");
            xml.IntoElem();
            for (const auto& [key, value] : PlacementList) {
                xml.AddElem(L"Placement", std::to_wstring(value));
                xml.SetAttrib(L"Key", int(key));
            }
            xml.OutOfElem();
        }
    } else {
        kBaseStyle::XmlExchange(xml, context, false);
        Pattern = uint16_t(UValue(xml, L"Pattern"));
        ColorList.clear();
        PlacementList.clear();
        xml.ResetMainPos();
        if (xml.FindElem(L"ColorList")) {
            xml.IntoElem();
            // The search must go on from the last match, so there is no reset in this loop; a
            // reset would find the first Color again without end. If a key occurs twice, the later
            // entry wins.
            while (xml.FindElem(L"Color")) {
                const auto key = int16_t(std::wcstol(xml.GetAttrib(L"Key").c_str(), nullptr, 10));
                viColor c;
                ExchangeColor(xml, c, false);
                ColorList[key] = c;
            }
            xml.OutOfElem();
        }
        xml.ResetMainPos();
        if (xml.FindElem(L"PlacementList")) {
            xml.IntoElem();
            // Uses the same forward walk as the colours. The value is the element's text and the
            // key its attribute, both narrowed to 16 bits.
            while (xml.FindElem(L"Placement")) {
                const auto key = int16_t(std::wcstol(xml.GetAttrib(L"Key").c_str(), nullptr, 10));
                PlacementList[key] = int16_t(std::wcstol(xml.GetData().c_str(), nullptr, 10));
            }
            xml.OutOfElem();
        }
    }
    xml.OutOfElem();
}

namespace {

// A guarded value: written when the bit is set; read back setting the bit.
void GuardedUnsigned(XmlCursor& xml, const wchar_t* name, uint8_t& include, uint8_t bit, unsigned long& value,
                     bool storing)
{
    if (storing) {
        if (include & bit)
            xml.AddElem(name, Unsigned(value));
        return;
    }
    // The presence of the element decides, not the bit read with the base part: a stored bit
    // without its element ends up cleared, and the value keeps what the caller passed in.
    include = uint8_t(include & ~bit);
    std::wstring t;
    if (Value(xml, name, t)) {
        include = uint8_t(include | bit);
        value = std::wcstoul(t.c_str(), nullptr, 10);
    }
}

// Follows the same rule as GuardedUnsigned, but the value is a nested colour form, so the cursor
// must stand on the named element before the exchange.
void GuardedColor(XmlCursor& xml, const wchar_t* name, uint8_t& include, uint8_t bit, viColor& c, bool storing)
{
    if (storing) {
        if (include & bit) {
            xml.AddElem(name);
            ExchangeColor(xml, c, true);
        }
        return;
    }
    include = uint8_t(include & ~bit);
    xml.ResetMainPos();
    if (xml.FindElem(name)) {
        include = uint8_t(include | bit);
        ExchangeColor(xml, c, false);
    }
}

void ExchangeFont(XmlCursor& xml, LOGFONTW& f, bool storing)
{
    if (!EnterWrapper(xml, L"Font", storing))
        return;
    // The tables hold pointers into the font, so one list of names serves writing and reading and
    // the two cannot drift apart.
    struct SignedField {
        const wchar_t* name;
        LONG* value;
    } const signedFields[] = {{L"Height", &f.lfHeight},
                              {L"Width", &f.lfWidth},
                              {L"Escapement", &f.lfEscapement},
                              {L"Orientation", &f.lfOrientation},
                              {L"Weight", &f.lfWeight}};
    struct ByteField {
        const wchar_t* name;
        BYTE* value;
    } const byteFields[] = {{L"Italic", &f.lfItalic},           {L"Underline", &f.lfUnderline},
                            {L"StrikeOut", &f.lfStrikeOut},     {L"CharSet", &f.lfCharSet},
                            {L"OutPrecision", &f.lfOutPrecision}, {L"ClipPrecision", &f.lfClipPrecision},
                            {L"Quality", &f.lfQuality},         {L"PitchAndFamily", &f.lfPitchAndFamily}};
    if (storing) {
        xml.AddElem(L"Version", L"2");
        for (const auto& s : signedFields)
            xml.AddElem(s.name, std::to_wstring(*s.value));
        for (const auto& b : byteFields)
            xml.AddElem(b.name, Unsigned(*b.value));
        std::wstring face;
        // The size check ends the loop even if the face name fills its array without a terminating
        // zero.
        for (size_t i = 0; i < std::size(f.lfFaceName) && f.lfFaceName[i]; ++i)
            face += wchar_t(f.lfFaceName[i]);
        xml.AddElem(L"FaceName", face);
    } else {
        // Every number is assigned, so one that is missing from the XML becomes 0 and does not
        // keep the font's earlier value.
        for (const auto& s : signedFields)
            *s.value = LONG(SValue(xml, s.name));
        for (const auto& b : byteFields)
            *b.value = BYTE(UValue(xml, b.name));
        std::wstring face;
        Value(xml, L"FaceName", face);
        // LOGFONTW has room for 32 characters, so 31 are kept and the last place stays zero.
        face = face.substr(0, 31);
        // Clearing the whole array supplies the terminator and removes the tail of a longer
        // earlier name.
        std::fill(std::begin(f.lfFaceName), std::end(f.lfFaceName), 0);
        for (size_t i = 0; i < face.size(); ++i)
            f.lfFaceName[i] = static_cast<std::remove_reference_t<decltype(f.lfFaceName[0])>>(face[i]);
    }
    xml.OutOfElem();
}

} // namespace

// The colours of line and text are named without a blank: element names cannot hold one.
void ksLn::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    if (!EnterWrapper(xml, L"StyleLine", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", L"2");
        kBaseStyle::XmlExchange(xml, context, true);
    } else {
        kBaseStyle::XmlExchange(xml, context, false);
    }
    GuardedColor(xml, L"LineColor", IncludeBits, 0x1, LineColor, storing);
    // The guarded exchange works on unsigned long, so the narrower fields travel through locals.
    // These start with the current values, which therefore survive when an element is absent.
    unsigned long pattern = Pattern, dash = Dash, gap = Gap;
    GuardedUnsigned(xml, L"Pattern", IncludeBits, 0x2, pattern, storing);
    // Gap has no include bit of its own and follows the Dash bit 0x4 in both directions.
    const bool hadDash = (IncludeBits & 0x4) != 0;
    GuardedUnsigned(xml, L"Dash", IncludeBits, 0x4, dash, storing);
    if (storing) {
        if (hadDash)
            xml.AddElem(L"Gap", Unsigned(gap));
    } else if (IncludeBits & 0x4) {
        // Dash must have been read first, since its presence sets the bit tested here. A dash
        // without a gap element gives a gap of 0.
        gap = UValue(xml, L"Gap");
    }
    if (!storing) {
        // The casts keep the low 16 bits, so a stored 65537 would come back as 1.
        Pattern = uint16_t(pattern);
        Dash = uint16_t(dash);
        Gap = uint16_t(gap);
    }
    xml.OutOfElem();
}

void ksDrwMod::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    if (!EnterWrapper(xml, L"StyleDrawMode", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", L"2");
        kBaseStyle::XmlExchange(xml, context, true);
    } else {
        kBaseStyle::XmlExchange(xml, context, false);
    }
    // Takes the same route through wide locals as the line element. The fields are assigned after
    // both guarded reads, and values above 255 lose their high bits.
    unsigned long rop = Rop2, mode = BkMode;
    GuardedUnsigned(xml, L"Rop2", IncludeBits, 0x1, rop, storing);
    GuardedUnsigned(xml, L"BkMode", IncludeBits, 0x2, mode, storing);
    GuardedColor(xml, L"BkColor", IncludeBits, 0x4, BkColor, storing);
    if (!storing) {
        Rop2 = uint8_t(rop);
        BkMode = uint8_t(mode);
    }
    xml.OutOfElem();
}

void ksText::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    if (!EnterWrapper(xml, L"StyleText", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", L"4");
        kBaseStyle::XmlExchange(xml, context, true);
        if (IncludeBits & 0x10)
            ExchangeFont(xml, Font, true);
    } else {
        // Any layout computed from the old font and text is dropped before the fields are
        // replaced.
        InvalidateLayout();
        kBaseStyle::XmlExchange(xml, context, false);
        // The bit from the base part is cleared so that the Font element itself decides. Without
        // one, the font keeps its values but no longer counts as set.
        IncludeBits = uint8_t(IncludeBits & ~0x10);
        xml.ResetMainPos();
        if (xml.FindElem(L"Font")) {
            xml.ResetMainPos();
            ExchangeFont(xml, Font, false);
            IncludeBits = uint8_t(IncludeBits | 0x10);
        }
    }
    GuardedColor(xml, L"TextColor", IncludeBits, 0x1, TextColor, storing);
    GuardedColor(xml, L"BkColor", IncludeBits, 0x2, BkColor, storing);
    unsigned long h = AlignHorz, v = AlignVert;
    GuardedUnsigned(xml, L"AlignHorz", IncludeBits, 0x4, h, storing);
    GuardedUnsigned(xml, L"AlignVert", IncludeBits, 0x8, v, storing);
    if (storing) {
        // The signed margin as the unsigned 32-bit value of its two's complement.
        xml.AddElem(L"MarginPts", Unsigned(uint32_t(int32_t(MarginPts))));
        xml.AddElem(L"Constraints", Unsigned(Constraints));
        xml.AddElem(L"TheText", TheText);
    } else {
        AlignHorz = uint8_t(h);
        AlignVert = uint8_t(v);
        // Reverses the two's complement form: a margin of -2 is stored as 4294967294, and
        // narrowing to 16 bits gives -2 again. A missing element gives 0.
        MarginPts = int16_t(uint32_t(UValue(xml, L"MarginPts")));
        Constraints = uint8_t(UValue(xml, L"Constraints"));
        std::wstring t;
        TheText = Value(xml, L"TheText", t) ? t : std::wstring();
    }
    xml.OutOfElem();
}

// Stores the head as StyleCore beside its successor elements, or rebuilds the whole chain from
// that form. If the ShapeStyle wrapper is missing on reading, the function returns before anything
// is deleted, so the style stays as it was.
void kStyle::XmlExchangeChain(XmlCursor& xml, void* context, bool storing)
{
    if (!EnterWrapper(xml, L"ShapeStyle", storing))
        return;
    if (storing) {
        xml.AddElem(L"StyleCore");
        xml.IntoElem();
        xml.AddElem(L"Version", L"2");
        kBaseStyle::XmlExchange(xml, context, true);
        if (IncludeBits & 0x1)
            xml.AddElem(L"LineWeightLu", Unsigned(LineWeightLu));
        xml.OutOfElem();
        // One element of each kind, in this order; transient elements stay out.
        auto first = [this](auto test) -> kBaseStyle* {
            // The search starts after the head and stops at the first match, so a second element
            // of the same kind is not written. The dynamic_cast tests accept derived classes as
            // well.
            for (kBaseStyle* e = GetNext(); e; e = e->GetNext())
                if (test(e))
                    return e;
            return nullptr;
        };
        if (kBaseStyle* e = first([](kBaseStyle* e) { return dynamic_cast<ksLn*>(e) != nullptr; }))
            e->XmlExchange(xml, context, true);
        if (kBaseStyle* e = first([](kBaseStyle* e) { return dynamic_cast<ksFill*>(e) != nullptr; }))
            e->XmlExchange(xml, context, true);
        if (kBaseStyle* e = first([](kBaseStyle* e) { return dynamic_cast<ksText*>(e) != nullptr; }))
            e->XmlExchange(xml, context, true);
        if (kBaseStyle* e = first([](kBaseStyle* e) { return dynamic_cast<ksDrwMod*>(e) != nullptr; }))
            e->XmlExchange(xml, context, true);
        xml.OutOfElem();
        return;
    }
    // Old elements go first because the reads below append; otherwise loading twice would double
    // the chain. Bits and flags are zeroed for the case that StyleCore is missing.
    DeleteSuccessors();
    IncludeBits = 0;
    FlagBits = 0;
    xml.ResetMainPos();
    if (xml.FindElem(L"StyleCore") && xml.IntoElem()) {
        kBaseStyle::XmlExchange(xml, context, false);
        // As with the guarded values, the weight element decides bit 0x1. When it is absent,
        // LineWeightLu keeps its number but is not marked as set.
        IncludeBits = uint8_t(IncludeBits & ~0x1);
        std::wstring t;
        if (Value(xml, L"LineWeightLu", t)) {
            IncludeBits = uint8_t(IncludeBits | 0x1);
            LineWeightLu = uint16_t(std::wcstoul(t.c_str(), nullptr, 10));
        }
        xml.OutOfElem();
    }
    // Looks for one kind by name and appends it if found; the chain then owns it, while an element
    // with no match is destroyed on return. Lookup is by name, so the chain order comes from the
    // calls below, fill before line, and not from the order in the XML.
    auto read = [&](const wchar_t* name, std::unique_ptr<kBaseStyle> element) {
        xml.ResetMainPos();
        if (!xml.FindElem(name))
            return;
        xml.ResetMainPos();
        element->XmlExchange(xml, context, false);
        Append(std::move(element));
    };
    read(L"StyleFill", std::make_unique<ksFill>());
    read(L"StyleLine", std::make_unique<ksLn>());
    read(L"StyleText", std::make_unique<ksText>());
    read(L"StyleDrawMode", std::make_unique<ksDrwMod>());
    viColor c;
    // Elements were appended directly, past the head's setters. A line or fill colour of -1 is
    // therefore applied once more through the head, so that its own state agrees with the element.
    // This has to wait until all elements have been read.
    if (GetLineColor(c) && c.GetColor() == -1)
        SetLineColor(c);
    if (GetFillColor(c) && c.GetColor() == -1)
        ClearFill();
    xml.OutOfElem();
}
