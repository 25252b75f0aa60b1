#include "document/xml_util.h"

#include <cwctype>

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"

namespace XmlUtil {
namespace {

// Restores a saved position when it goes.
class PositionKeeper {
public:
    PositionKeeper(XmlCursor& doc, std::wstring_view name, bool keep) : m_doc(doc), m_name(name), m_keep(keep)
    {
        if (m_keep)
            m_doc.SavePos(m_name);
    }
    ~PositionKeeper()
    {
        if (m_keep)
            m_doc.RestorePos(m_name);
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    XmlCursor& m_doc;
    std::wstring m_name;
    bool m_keep;
};

int LeadingInt(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<int>(value);
}

bool HasSvgExtension(const std::wstring& path)
{
    return GlobalUtil::EqualsNoCase(FileUtil::GetExtension(path), L".svg");
}

void LogOpenFailure(const XmlCursor& doc, const std::wstring& path, std::wstring* errorText)
{
    XmlCursor result;
    if (!result.SetDoc(doc.GetResult()) || !result.FindElem(L"file_error"))
        return;
    const std::wstring message = result.GetAttrib(L"msg");
    if (errorText)
        *errorText = message;
    LOG_ERR(L"Unable to load xml file: " + path);
    if (!errorText)
        LOG_ERR(L"CMarkup Err: " + message);
}

} // namespace

std::wstring ParseXmlString(XmlCursor& doc, std::wstring_view path, std::wstring_view def, bool keepPosition)
{
    PositionKeeper keeper(doc, L"XmlUtil::ParseXmlString", keepPosition);
    std::wstring result;
    if (doc.FindElem(path))
        result = doc.GetData();
    if (result.empty() && !def.empty())
        result = def;
    return result;
}

int ParseXmlInt(XmlCursor& doc, std::wstring_view path, int def)
{
    PositionKeeper keeper(doc, L"XmlUtil::ParseXmlString", true);
    if (!doc.FindElem(path))
        return def;
    const std::wstring text = doc.GetData();
    return text.empty() ? def : LeadingInt(text);
}

int ParseXmlInt(XmlCursor& doc, std::wstring_view path) { return ParseXmlInt(doc, path, 0); }

bool ParseXmlBool(XmlCursor& doc, std::wstring_view path, bool def)
{
    PositionKeeper keeper(doc, L"XmlUtil::ParseXmlBool", true);
    if (!doc.FindElem(path))
        return def;
    const std::wstring text = GlobalUtil::ToLower(doc.GetData());
    if (text == L"true" || text == L"1")
        return true;
    if (text == L"false" || text == L"0")
        return false;
    return def;
}

bool IsXmlSVGTemplate(const std::wstring& path)
{
    if (!HasSvgExtension(path))
        return false;
    XmlCursor doc;
    if (!doc.Open(path, XmlCursor::MDF_READFILE)) {
        LogOpenFailure(doc, path, nullptr);
        return false;
    }
    const bool found = doc.FindElem(L"/svg/metadata/template");
    doc.Close();
    return found;
}

bool IsXmlSVGDiagram(const std::wstring& path, std::wstring& errorText)
{
    if (!HasSvgExtension(path))
        return false;
    XmlCursor doc;
    if (!doc.Open(path, XmlCursor::MDF_READFILE)) {
        LogOpenFailure(doc, path, &errorText);
        return false;
    }
    bool result = false;
    if (doc.FindElem(L"/svg") && doc.HasAttrib(L"diagramVersion") && doc.IntoElem() && doc.FindElem(L"g")
        && doc.IntoElem() && doc.FindElem(L"g"))
        result = GlobalUtil::EqualsNoCase(doc.GetAttrib(L"data-dojo-attach-point"), L"viewport");
    doc.Close();
    return result;
}

} // namespace XmlUtil
