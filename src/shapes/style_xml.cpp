// XML form of the style elements.
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "core/graphics_util.h"
#include "core/vi_color.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"

namespace {

// The text of the value element `name` of the current level, searched from the first.
bool Value(XmlCursor& xml, const wchar_t* name, std::wstring& out)
{
    xml.ResetMainPos();
    if (!xml.FindElem(name))
        return false;
    out = xml.GetData();
    return true;
}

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

bool EqualsNoCase(const std::wstring& a, const wchar_t* b)
{
    size_t n = std::wcslen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}

std::wstring ColorText(int32_t c)
{
    if (c == -1)
        return L"TRANSPARENT";
    wchar_t buf[8];
    std::swprintf(buf, 8, L"#%02X%02X%02X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF),
                  unsigned((c >> 16) & 0xFF));
    return buf;
}

// The colour form inside the current main element.
void ExchangeColor(XmlCursor& xml, viColor& c, bool storing)
{
    xml.IntoElem();
    if (storing) {
        xml.AddElem(L"Version", L"1");
        xml.AddElem(L"Color", ColorText(c.GetColor()));
        xml.AddElem(L"Brightness", std::to_wstring(c.GetBrightness()));
        xml.AddElem(L"Flags", Unsigned(c.GetFlags()));
    } else {
        std::wstring t;
        if (!Value(xml, L"Color", t))
            c.SetColor(0);
        else if (EqualsNoCase(t, L"TRANSPARENT"))
            c.SetColor(-1);
        else if (!t.empty() && t[0] == L'#')
            c.SetColor(GraphicsUtil::ParseHexColor(t));
        c.SetBrightness(int16_t(SValue(xml, L"Brightness")));
        c.SetFlags(uint8_t(UValue(xml, L"Flags")));
    }
    xml.OutOfElem();
}

// Goes into the wrapper `name`: added when writing, found when reading.
bool EnterWrapper(XmlCursor& xml, const wchar_t* name, bool storing)
{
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
        IncludeBits = uint8_t(UValue(xml, L"IncludeBits"));
        FlagBits = uint8_t(UValue(xml, L"FlagBits"));
        std::wstring t;
        Profile = Value(xml, L"Profile", t) ? t : std::wstring();
    }
    xml.OutOfElem();
}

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
            while (xml.FindElem(L"Placement")) {
                const auto key = int16_t(std::wcstol(xml.GetAttrib(L"Key").c_str(), nullptr, 10));
                PlacementList[key] = int16_t(std::wcstol(xml.GetData().c_str(), nullptr, 10));
            }
            xml.OutOfElem();
        }
    }
    xml.OutOfElem();
}
