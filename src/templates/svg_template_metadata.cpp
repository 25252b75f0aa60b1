/*
 * Reads the template metadata of an SVG file and, when there is none, writes defaults into the
 * file. ReadSvgTemplateMetadataFile drives this: the bytes go to ScanSvgTemplateMetadata, whose
 * expat callbacks fill a ScanState with attributes and an insertion offset, and
 * InsertDefaultTemplateMetadata then splices text in at that offset. Text that is not UTF-8 takes
 * a second path through an XmlCursor, which loads and writes out the whole document. The offset is
 * valid only for the bytes that were scanned, so scan and insertion must get the same buffer.
 */
#include "templates/svg_template_metadata.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"

namespace {

using GlobalUtil::FromUtf8;
using GlobalUtil::ToUtf8;

// User data of the expat callbacks; it lives on the stack of ScanSvgTemplateMetadata during one
// XML_Parse call. bytes must be the buffer given to the parser, because the byte indexes kept here
// are used as offsets into it. depth counts the open elements: 1 is the root, 3 the level where
// template and location are looked for.
struct ScanState {
    XML_Parser parser = nullptr;
    SvgMetadataScan* scan = nullptr;
    std::string_view bytes;
    int depth = 0;
    bool notUtf8 = false;
    // first metadata child of the root and its depth-3 children
    bool inMetadata = false;
    bool metadataDone = false;
    bool templateSeen = false;
    bool locationSeen = false;
    XML_Index metadataStart = -1;
    // Still -1 after a failed parse when the text held no element at all.
    XML_Index rootStart = -1;
    bool rootDone = false;
    bool rootIsSvg = false;
    size_t rootEnd = 0;
    bool rootSelfClosing = false;
};

// atts is expat's flat list of name, value, name, value, closed by a null pointer, hence the step
// of two.
void ReadAttributes(const XML_Char** atts, std::map<std::string, std::string>& out)
{
    for (int i = 0; atts[i] && atts[i + 1]; i += 2)
        out.emplace(atts[i], atts[i + 1]);
}

// depth is raised before the tests, so the root sees 1. Only the first metadata child of an svg
// root counts, and in it the first template and the first location. A template wrapped in another
// element inside metadata is at depth 4 and is passed over.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts)
{
    auto& s = *static_cast<ScanState*>(data);
    ++s.depth;
    const XML_Index at = XML_GetCurrentByteIndex(s.parser);
    if (s.depth == 1) {
        s.rootStart = at;
        // The parser does no namespace processing, so the name is kept as written, prefix
        // included; a self-closing root is later closed with it.
        s.scan->rootName = name;
        s.rootIsSvg = std::strcmp(name, "svg") == 0;
    } else if (s.depth == 2 && s.rootIsSvg && !s.metadataDone && !s.inMetadata && std::strcmp(name, "metadata") == 0) {
        s.inMetadata = true;
        s.metadataStart = at;
    } else if (s.depth == 3 && s.inMetadata) {
        if (!s.templateSeen && std::strcmp(name, "template") == 0) {
            s.templateSeen = true;
            s.scan->hasTemplate = true;
            ReadAttributes(atts, s.scan->found.templateAttributes);
        } else if (!s.locationSeen && std::strcmp(name, "location") == 0) {
            s.locationSeen = true;
            ReadAttributes(atts, s.scan->found.locationAttributes);
        }
    }
}

// End of the empty-element tag that starts at start: the offset after its "/>".
size_t EmptyTagEnd(std::string_view bytes, size_t start)
{
    // Holds the open quote character, or 0 outside a value. A '>' may stand inside an attribute
    // value, so <g a="x>y"/> must not end at its first '>'.
    char quote = 0;
    for (size_t i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return bytes.size();
}

// Where an element closes: before its end tag, or after the "/>" of an empty-element tag
// (selfClosing set). start is the offset of its start tag.
size_t CloseOffset(const ScanState& s, XML_Index at, XML_Index start, bool& selfClosing)
{
    // Expat reports <svg/> and <svg></svg> by the same pair of calls, so the bytes have to tell
    // them apart. For <svg/> at offset 0 tagEnd is 6, bytes[4] is '/', and 6 is returned. For
    // <svg></svg> tagEnd is 5, bytes[3] is 'g', and the offset of the end tag, 5, is returned.
    const size_t tagEnd = EmptyTagEnd(s.bytes, start < 0 ? 0 : size_t(start));
    selfClosing = tagEnd >= 2 && s.bytes[tagEnd - 2] == '/';
    return selfClosing ? tagEnd : size_t(at < 0 ? 0 : at);
}

// Called for empty-element tags too. depth is lowered last, so in the tests it is still that of
// the closing element. The root's offset is kept aside in the state, because it matters only when
// no metadata element was found.
void XMLCALL OnEnd(void* data, const XML_Char*)
{
    auto& s = *static_cast<ScanState*>(data);
    const XML_Index at = XML_GetCurrentByteIndex(s.parser);
    if (s.depth == 2 && s.inMetadata) {
        s.inMetadata = false;
        s.metadataDone = true;
        s.scan->hasMetadata = true;
        s.scan->insertAt = CloseOffset(s, at, s.metadataStart, s.scan->selfClosing);
    } else if (s.depth == 1) {
        s.rootDone = true;
        s.rootEnd = CloseOffset(s, at, s.rootStart, s.rootSelfClosing);
    }
    --s.depth;
}

// The parser is created with a fixed encoding, which overrides the declared one; without this
// handler a windows-1252 declaration would go unnoticed. encoding is null when the declaration
// names none.
void XMLCALL OnXmlDecl(void* data, const XML_Char*, const XML_Char* encoding, int)
{
    auto& s = *static_cast<ScanState*>(data);
    if (encoding && !GlobalUtil::EqualsNoCase(FromUtf8(encoding), L"utf-8")
        && !GlobalUtil::EqualsNoCase(FromUtf8(encoding), L"utf8")) {
        s.notUtf8 = true;
        // XML_FALSE makes the stop final. XML_Parse then returns an error, which is why notUtf8 is
        // tested before the status.
        XML_StopParser(s.parser, XML_FALSE);
    }
}

// Tab, newline and carriage return become character references, because an XML parser turns the
// literal characters into spaces in an attribute value. The apostrophe can stay, as the values are
// written between double quotes.
std::string EscapeAttribute(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// False when the file cannot be opened. An empty file gives true and empty bytes, which the scan
// reports as NoRoot.
bool ReadBytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Name (file name without extension) and folder name of a path; both empty when the
// path cannot be split into a folder and a file name of at most 255 characters each.
void DefaultNames(const std::string& path, std::string& name, std::string& folderName)
{
    // For C/Streets/Main St.svg the name is Main St and the folder name Streets. For T/x.svg the
    // folder part T has no separator, so only the name is set.
    name.clear();
    folderName.clear();
    const std::wstring wide = FromUtf8(path);
    const size_t sep = wide.find_last_of(L"/\\");
    const std::wstring folder = sep == std::wstring::npos ? std::wstring() : wide.substr(0, sep);
    const std::wstring file = sep == std::wstring::npos ? wide : wide.substr(sep + 1);
    if (file.empty() || folder.size() > 255 || file.size() > 255)
        return;
    name = ToUtf8(FileUtil::GetStem(file));
    // Without this trimming C/Streets//x.svg would give an empty folder name.
    std::wstring trimmed = folder;
    while (!trimmed.empty() && (trimmed.back() == L'/' || trimmed.back() == L'\\'))
        trimmed.pop_back();
    const size_t last = trimmed.find_last_of(L"/\\");
    if (last != std::wstring::npos)
        folderName = ToUtf8(trimmed.substr(last + 1));
}

// The declaration of a document written as UTF-8 names UTF-8.
std::string WithUtf8Declaration(std::string text)
{
    if (text.compare(0, 5, "<?xml") != 0)
        return text;
    const size_t end = text.find("?>");
    const size_t enc = text.find("encoding", 0);
    // The word may also occur in the body of the document; a match behind the closing ?> must not
    // be edited.
    if (end == std::string::npos || enc == std::string::npos || enc > end)
        return text;
    const size_t q1 = text.find_first_of("\"'", enc);
    if (q1 == std::string::npos || q1 > end)
        return text;
    const size_t q2 = text.find(text[q1], q1 + 1);
    if (q2 == std::string::npos || q2 > end)
        return text;
    // Only the text between the quotes changes, so the quote character in use stays.
    text.replace(q1 + 1, q2 - q1 - 1, "UTF-8");
    return text;
}

// The cursor's path for files that are not UTF-8.
int ReadMetadataWithCursor(const std::string& path, SvgTemplateMetadata& metadata, const std::string& group)
{
    // Unlike on the byte path, svg becomes the cursor's UTF-8 output and not the file's own bytes.
    // The file is rewritten only when it had no template; it is UTF-8 from then on, so its
    // declaration has to change with it.
    XmlCursor doc;
    if (!doc.Load(FromUtf8(path))) {
        LOG_ERR(L"Unable to load template file: " + FromUtf8(path) + L" " + doc.GetError());
        return kTemplateLoadFailed;
    }
    // No root element: done, with metadata left as it was, like NoRoot on the byte path.
    if (!doc.FindElem())
        return kTemplateDone;
    int result = kTemplateDone;
    if (!ReadSvgTemplateMetadata(doc, metadata)) {
        std::string name, folderName;
        DefaultNames(path, name, folderName);
        const std::string useGroup = group.empty() ? folderName : group;
        doc.ResetPos();
        doc.FindElem();
        if (!doc.FindChildElem(L"metadata"))
            doc.AddChildElem(L"metadata");
        // Either way metadata is now the current child; going into it makes it the parent of the
        // template added next.
        doc.IntoElem();
        doc.AddChildElem(L"template");
        doc.SetChildAttrib(L"sgroup", FromUtf8(useGroup));
        doc.SetChildAttrib(L"sname", FromUtf8(name));
        metadata.templateAttributes["sgroup"] = useGroup;
        metadata.templateAttributes["sname"] = name;
        // A failed write does not end the call: the caller still gets the defaults and the text
        // that holds them.
        if (!FileUtil::WriteFileAtomic(FromUtf8(path), WithUtf8Declaration(doc.GetDocUtf8())))
            result = kTemplateSaveFailed;
    }
    metadata.id.clear();
    metadata.source = path;
    metadata.svg = WithUtf8Declaration(doc.GetDocUtf8());
    return result;
}

} // namespace

// Without a template nothing is filled in, even if a location exists. Keys already in the maps
// keep their values, since emplace does not overwrite.
bool ReadSvgTemplateMetadata(const XmlCursor& source, SvgTemplateMetadata& metadata)
{
    XmlCursor doc(source);
    doc.ResetPos();
    if (!doc.FindElem(L"/svg/metadata/template"))
        return false;
    const auto readAll = [&](std::map<std::string, std::string>& out) {
        for (int n = 0;; ++n) {
            const std::wstring name = doc.GetAttribName(n);
            if (name.empty())
                break;
            out.emplace(ToUtf8(name), ToUtf8(doc.GetAttrib(name)));
        }
    };
    readAll(metadata.templateAttributes);
    // Searching from the top again makes the order of the two elements irrelevant.
    doc.ResetPos();
    if (doc.FindElem(L"/svg/metadata/location"))
        readAll(metadata.locationAttributes);
    return true;
}

// Settles the encoding, lets expat walk the text once and turns what the callbacks left behind
// into an outcome. insertAt is meaningful only after Parsed; after another outcome rootName and
// hasMetadata may still hold what was seen before the parse broke off.
SvgMetadataScan ScanSvgTemplateMetadata(std::string_view bytes)
{
    SvgMetadataScan scan;
    // The byte order marks of UTF-16. The casts matter where char is signed: 0xFF would otherwise
    // compare as -1.
    if (bytes.size() >= 2
        && ((uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
            || (uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF))) {
        scan.outcome = SvgMetadataScan::Outcome::NotUtf8;
        return scan;
    }
    if (!GlobalUtil::IsValidUtf8(bytes)) {
        scan.outcome = SvgMetadataScan::Outcome::NotUtf8;
        return scan;
    }
    // XML_Parse takes its length as an int.
    if (bytes.size() > size_t(INT_MAX)) {
        scan.outcome = SvgMetadataScan::Outcome::Malformed;
        scan.error = "file too large";
        return scan;
    }
    XML_Parser parser = XML_ParserCreate("UTF-8");
    // outcome keeps its default here, Malformed, so the caller reports a failed load.
    if (!parser) {
        scan.error = "out of memory";
        return scan;
    }
    ScanState state;
    state.parser = parser;
    state.scan = &scan;
    state.bytes = bytes;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetXmlDeclHandler(parser, OnXmlDecl);
    // The whole text goes in as one final piece, so byte indexes are offsets into bytes and an
    // unclosed root is an error.
    const XML_Status status = XML_Parse(parser, bytes.data(), int(bytes.size()), XML_TRUE);
    if (state.notUtf8) {
        scan.outcome = SvgMetadataScan::Outcome::NotUtf8;
    } else if (status != XML_STATUS_OK) {
        const XML_Error code = XML_GetErrorCode(parser);
        // Expat uses this code also for a text that ends with elements still open; rootStart tells
        // the two apart.
        if (code == XML_ERROR_NO_ELEMENTS && state.rootStart < 0) {
            scan.outcome = SvgMetadataScan::Outcome::NoRoot;
        } else {
            scan.outcome = SvgMetadataScan::Outcome::Malformed;
            scan.error = XML_ErrorString(code);
            scan.error += " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
        }
    } else {
        scan.outcome = SvgMetadataScan::Outcome::Parsed;
        // Without a metadata element the root is the one to extend.
        if (!scan.hasMetadata) {
            scan.selfClosing = state.rootSelfClosing;
            scan.insertAt = state.rootEnd;
        }
    }
    XML_ParserFree(parser);
    // The callbacks may have filled these before an error further down.
    if (scan.outcome != SvgMetadataScan::Outcome::Parsed) {
        scan.hasTemplate = false;
        scan.found = SvgTemplateMetadata{};
    }
    return scan;
}

// Needs a Parsed scan of these same bytes with hasTemplate false. When metadata exists only the
// template element is added, else a metadata element around it as well.
std::string InsertDefaultTemplateMetadata(std::string_view bytes, const SvgMetadataScan& scan,
                                          const std::string& group, const std::string& name)
{
    const std::string element =
        "<template sgroup=\"" + EscapeAttribute(group) + "\" sname=\"" + EscapeAttribute(name) + "\"/>";
    std::string insert = scan.hasMetadata ? element : "<metadata>" + element + "</metadata>";
    const std::string closeTag = scan.hasMetadata ? std::string("</metadata>") : "</" + scan.rootName + ">";
    std::string out;
    out.reserve(bytes.size() + insert.size() + 16);
    if (scan.selfClosing) {
        // "<x .../>" ending at insertAt: drop its "/>" and close the element after the insert.
        const size_t at = scan.insertAt >= 2 ? scan.insertAt - 2 : 0;
        // For <svg/> insertAt is 6: the four bytes <svg are kept, then come '>', the metadata
        // element and </svg>.
        out.append(bytes.substr(0, at));
        out += ">";
        out += insert;
        out += closeTag;
        out.append(bytes.substr(std::min(scan.insertAt, bytes.size())));
    } else {
        // substr throws for a start beyond the end, hence the cap.
        const size_t at = std::min(scan.insertAt, bytes.size());
        out.append(bytes.substr(0, at));
        out += insert;
        out.append(bytes.substr(at));
    }
    return out;
}

// Pass a fresh metadata: attributes that are read do not replace keys already present, and a
// document without a root gives done with nothing filled in, so source stays as it came.
int ReadSvgTemplateMetadataFile(const std::string& path, SvgTemplateMetadata& metadata, const std::string& group)
{
    std::string bytes;
    if (!ReadBytes(path, bytes)) {
        LOG_ERR(L"Unable to load template file: " + FromUtf8(path));
        return kTemplateLoadFailed;
    }
    const SvgMetadataScan scan = ScanSvgTemplateMetadata(bytes);
    switch (scan.outcome) {
    case SvgMetadataScan::Outcome::NotUtf8:
        return ReadMetadataWithCursor(path, metadata, group);
    case SvgMetadataScan::Outcome::NoRoot:
        return kTemplateDone;
    case SvgMetadataScan::Outcome::Malformed:
        LOG_ERR(L"Unable to load template file: " + FromUtf8(path) + L" " + FromUtf8(scan.error));
        return kTemplateLoadFailed;
    case SvgMetadataScan::Outcome::Parsed:
        break;
    }
    int result = kTemplateDone;
    if (scan.hasTemplate) {
        metadata.templateAttributes.insert(scan.found.templateAttributes.begin(), scan.found.templateAttributes.end());
        metadata.locationAttributes.insert(scan.found.locationAttributes.begin(), scan.found.locationAttributes.end());
    } else {
        std::string name, folderName;
        DefaultNames(path, name, folderName);
        const std::string useGroup = group.empty() ? folderName : group;
        // bytes is now the new text, so svg below equals what is written; the offsets in scan
        // belong to the old text.
        bytes = InsertDefaultTemplateMetadata(bytes, scan, useGroup, name);
        // The map gets the unescaped values, the same that a later scan of the file returns.
        metadata.templateAttributes["sgroup"] = useGroup;
        metadata.templateAttributes["sname"] = name;
        if (!FileUtil::WriteFileAtomic(FromUtf8(path), bytes))
            result = kTemplateSaveFailed;
    }
    metadata.id.clear();
    metadata.source = path;
    metadata.svg = std::move(bytes);
    return result;
}

// Follows a symbolic link to its target; fractions of a second are dropped.
int64_t GetFileModifiedTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return int64_t(st.st_mtime);
}

int64_t GetFileCreatedTime(const std::string& path)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0)
        return 0;
    // The kernel marks in stx_mask which fields it filled; without this bit the birth time must
    // not be used.
    if (stx.stx_mask & STATX_BTIME)
        return int64_t(stx.stx_btime.tv_sec);
    return int64_t(stx.stx_mtime.tv_sec);
}

bool WriteTemplateMetadata(XmlCursor& doc, const std::wstring& name, const std::wstring& description,
                           const std::wstring& keywords, const std::wstring& group)
{
    doc.ResetPos();
    if (!doc.FindElem(L"/svg/metadata/template")) {
        doc.ResetPos();
        if (!doc.FindElem(L"/svg/metadata"))
            return false;
        doc.IntoElem();
        // With no current child set, the new element goes to the end of metadata.
        doc.ResetMainPos();
        doc.AddElem(L"template");
    }
    doc.SetAttrib(L"sgroup", group);
    doc.SetAttrib(L"sname", name);
    doc.SetAttrib(L"sdescription", description);
    doc.SetAttrib(L"skeywords", keywords);
    return true;
}
