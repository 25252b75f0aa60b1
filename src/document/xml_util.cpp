#include "document/xml_util.h"

#include <expat.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <fstream>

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

// The cursor's reading of the first elements, for encodings expat does not know.
bool CursorIsTemplate(const std::wstring& path)
{
    XmlCursor doc;
    if (!doc.Open(path, XmlCursor::MDF_READFILE)) {
        LogOpenFailure(doc, path, nullptr);
        return false;
    }
    const bool found = doc.FindElem(L"/svg/metadata/template");
    doc.Close();
    return found;
}

bool CursorIsDiagram(const std::wstring& path, std::wstring& errorText)
{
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

struct StreamState {
    XML_Parser parser = nullptr;
    bool wantTemplate = false;
    SvgStreamScan* scan = nullptr;
    int depth = 0;
    bool rootHasVersion = false;
    bool firstGroupSeen = false;
    bool inFirstGroup = false;
    bool metadataSeen = false;
    bool inMetadata = false;
};

void Decide(StreamState& s, bool value)
{
    if (s.wantTemplate)
        s.scan->isTemplate = value;
    else
        s.scan->isDiagram = value;
    s.scan->outcome = SvgStreamScan::Outcome::Decided;
    XML_StopParser(s.parser, XML_FALSE);
}

const char* Attribute(const XML_Char** atts, const char* name)
{
    for (int i = 0; atts[i] && atts[i + 1]; i += 2)
        if (std::strcmp(atts[i], name) == 0)
            return atts[i + 1];
    return nullptr;
}

void XMLCALL OnStreamStart(void* data, const XML_Char* name, const XML_Char** atts)
{
    auto& s = *static_cast<StreamState*>(data);
    if (s.scan->outcome == SvgStreamScan::Outcome::Decided)
        return;
    ++s.depth;
    if (s.depth == 1) {
        if (std::strcmp(name, "svg") != 0 || (!s.wantTemplate && !Attribute(atts, "diagramVersion")))
            Decide(s, false);
    } else if (s.depth == 2) {
        if (s.wantTemplate && !s.metadataSeen && std::strcmp(name, "metadata") == 0)
            s.metadataSeen = s.inMetadata = true;
        else if (!s.wantTemplate && !s.firstGroupSeen && std::strcmp(name, "g") == 0)
            s.firstGroupSeen = s.inFirstGroup = true;
    } else if (s.depth == 3) {
        if (s.inMetadata && std::strcmp(name, "template") == 0) {
            Decide(s, true);
        } else if (s.inFirstGroup && std::strcmp(name, "g") == 0) {
            const char* point = Attribute(atts, "data-dojo-attach-point");
            Decide(s, point && GlobalUtil::EqualsNoCase(GlobalUtil::FromUtf8(point), L"viewport"));
        }
    }
}

void XMLCALL OnStreamEnd(void* data, const XML_Char*)
{
    auto& s = *static_cast<StreamState*>(data);
    if (s.scan->outcome == SvgStreamScan::Outcome::Decided)
        return;
    // the first group or metadata element, or the root, closed without an answer
    if (s.depth <= 2 && (s.depth == 1 || s.inFirstGroup || s.inMetadata))
        Decide(s, false);
    --s.depth;
}

} // namespace

SvgStreamScan ScanSvgStream(std::istream& in, bool wantTemplate)
{
    SvgStreamScan scan;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return scan;
    StreamState state;
    state.parser = parser;
    state.wantTemplate = wantTemplate;
    state.scan = &scan;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStreamStart, OnStreamEnd);
    char buffer[64 * 1024];
    for (;;) {
        in.read(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        const bool last = n < std::streamsize(sizeof buffer);
        if (XML_Parse(parser, buffer, int(n), last) != XML_STATUS_OK) {
            if (scan.outcome != SvgStreamScan::Outcome::Decided)
                scan.outcome = XML_GetErrorCode(parser) == XML_ERROR_UNKNOWN_ENCODING
                    ? SvgStreamScan::Outcome::UnknownEncoding
                    : SvgStreamScan::Outcome::Malformed;
            break;
        }
        if (last || scan.outcome == SvgStreamScan::Outcome::Decided)
            break;
    }
    XML_ParserFree(parser);
    return scan;
}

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
    std::ifstream in(GlobalUtil::ToUtf8(path), std::ios::binary);
    if (!in) {
        LOG_ERR(L"Unable to load xml file: " + path);
        LOG_ERR(L"CMarkup Err: " + FileUtil::SystemErrorText(errno));
        return false;
    }
    const SvgStreamScan scan = ScanSvgStream(in, true);
    if (scan.outcome == SvgStreamScan::Outcome::UnknownEncoding)
        return CursorIsTemplate(path);
    return scan.isTemplate;
}

bool IsXmlSVGDiagram(const std::wstring& path, std::wstring& errorText)
{
    if (!HasSvgExtension(path))
        return false;
    std::ifstream in(GlobalUtil::ToUtf8(path), std::ios::binary);
    if (!in) {
        errorText = FileUtil::SystemErrorText(errno) + L": " + path;
        LOG_ERR(L"Unable to load xml file: " + path);
        return false;
    }
    const SvgStreamScan scan = ScanSvgStream(in, false);
    if (scan.outcome == SvgStreamScan::Outcome::UnknownEncoding)
        return CursorIsDiagram(path, errorText);
    return scan.isDiagram;
}

} // namespace XmlUtil
