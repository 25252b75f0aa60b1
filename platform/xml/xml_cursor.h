#pragma once
// XML document with a positional cursor: a parent element, a current ("main")
// element inside it and a current child element inside that.
//
// Positional rules:
//  - FindElem searches the parent's element children after the main element (from the
//    first when there is none); a hit becomes the main element and the child position
//    is cleared; a miss changes nothing. FindChildElem does the same one level down
//    (finding a main element first when there is none).
//  - IntoElem makes the main element the parent and the child the main element;
//    OutOfElem goes back up, the old main element becoming the child.
//  - AddElem puts the new element after the main element, or last in the parent when
//    there is no main element, and makes it the main element. InsertElem puts it
//    before the main element, or first. The Child forms do the same one level down.
//  - RemoveElem removes the main element; the previous element becomes the main one.
//  - SavePos/RestorePos keep named positions; a removed element drops every saved
//    position that points into it.
// Built documents put every element on its own line (CR LF, no indentation) unless
// MNF_WITHNOLINES is given; parsed documents keep their own white space.
// Nothing here throws; failures are reported by the return value and GetError().
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

class XmlCursor {
public:
    // Flags of the Add/Insert/SetData operations.
    static constexpr int MNF_WITHCDATA = 0x01;   // data as a CDATA section
    static constexpr int MNF_WITHNOLINES = 0x02; // no line break around a new element
    // Flags of EscapeText.
    static constexpr int MNF_ESCAPEQUOTES = 0x100;
    // Flags of Open.
    static constexpr int MDF_READFILE = 0x10;
    // Bytes that Open(MDF_READFILE) parses of a larger file.
    static constexpr size_t kReadModeLimit = 4u << 20;

    XmlCursor();
    explicit XmlCursor(std::wstring_view doc);
    XmlCursor(const XmlCursor& other);
    XmlCursor& operator=(const XmlCursor& other);
    XmlCursor(XmlCursor&&) noexcept;
    XmlCursor& operator=(XmlCursor&&) noexcept;
    ~XmlCursor();

    // Document as a whole. SetDoc replaces the document by the parsed text and resets
    // the position; a text that does not parse leaves an empty document and returns
    // false. An empty text gives an empty document and true.
    bool SetDoc(std::wstring_view doc);
    bool SetDocUtf8(std::string_view doc);
    std::wstring GetDoc() const;
    std::string GetDocUtf8() const;
    // True when the document parsed and has exactly one root element.
    bool IsWellFormed() const;
    bool IsEmpty() const;

    // Files (UTF-8 written without a byte-order mark; reading detects UTF-8, UTF-16
    // by byte-order mark and Windows-1252 by declaration). A file that cannot be read
    // or parsed gives false, an empty document and a result document naming the error.
    bool Load(const std::wstring& path);
    // Like Load, for a document that is only read: whitespace-only text beside other
    // nodes may be left out where it cannot change the text of any element.
    bool LoadForReading(const std::wstring& path);
    bool Save(const std::wstring& path) const;
    // Read mode: like Load, but of a file above kReadModeLimit bytes only the first
    // kReadModeLimit bytes are parsed, keeping the elements read so far; meant for
    // looking at the first elements of a large file.
    bool Open(const std::wstring& path, int flags);
    void Close();

    // The result of the last SetDoc/Load/Open/Save as an XML text: empty after success,
    // <file_error msg="..." filename="..."/> for a file that cannot be read or written,
    // <parse_error msg="..." offset="..."/> for a text that does not parse.
    std::wstring GetResult() const;
    // The last error as plain text; empty after success.
    std::wstring GetError() const;

    // Navigation. A name may be empty (any element) or a path: "/a/b" from the
    // document, "a/b" from the parent, "//b" anywhere after the main element; steps may
    // be "*" and carry one condition "[n]" (1-based), "[@attr]" or "[@attr='value']".
    bool FindElem(std::wstring_view name = {});
    bool FindChildElem(std::wstring_view name = {});
    // Next element (child element) of that name whose attribute equals value exactly.
    bool FindElemWithAttrib(std::wstring_view name, std::wstring_view attrib, std::wstring_view value);
    bool FindChildElemWithAttrib(std::wstring_view name, std::wstring_view attrib, std::wstring_view value);
    bool IntoElem();
    bool OutOfElem();
    void ResetPos();
    void ResetMainPos();
    void ResetChildPos();
    bool SavePos(std::wstring_view name = {});
    bool RestorePos(std::wstring_view name = {});
    // A position the caller keeps instead of a named one: for going back to it while
    // the document is not changed (GoToMark acts as RestorePos of that position).
    struct Mark {
        const void* parent;
        const void* main;
        const void* child;
    };
    Mark GetMark() const;
    void GoToMark(const Mark& mark);

    // Building. Names must be XML names; an invalid name adds nothing and gives false.
    bool AddElem(std::wstring_view name, std::wstring_view data = {}, int flags = 0);
    bool AddElem(std::wstring_view name, int data, int flags = 0);
    bool InsertElem(std::wstring_view name, std::wstring_view data = {}, int flags = 0);
    bool AddChildElem(std::wstring_view name, std::wstring_view data = {}, int flags = 0);
    bool AddChildElem(std::wstring_view name, int data, int flags = 0);
    bool InsertChildElem(std::wstring_view name, std::wstring_view data = {}, int flags = 0);
    // Sub-documents: the root element of a parsed text added as an element.
    bool AddSubDoc(std::wstring_view subdoc, int flags = 0);
    bool InsertSubDoc(std::wstring_view subdoc, int flags = 0);
    bool AddChildSubDoc(std::wstring_view subdoc, int flags = 0);
    bool InsertChildSubDoc(std::wstring_view subdoc, int flags = 0);
    std::wstring GetSubDoc() const;
    std::wstring GetChildSubDoc() const;
    bool RemoveElem();
    bool RemoveChildElem();

    // The current elements.
    std::wstring GetTagName() const;
    std::wstring GetChildTagName() const;
    std::wstring GetParentTagName() const;
    // Text of an element without element children (text and CDATA joined); empty for
    // an element that has element children or when there is no such element.
    std::wstring GetData() const;
    std::wstring GetChildData() const;
    // Replaces the content of an element without element children; false when it has
    // some or when there is no such element.
    bool SetData(std::wstring_view data, int flags = 0);
    bool SetData(int data);
    bool SetChildData(std::wstring_view data, int flags = 0);
    bool SetChildData(int data);
    // Inner markup of the main element, and its replacement by parsed markup.
    std::wstring GetElemContent() const;
    bool SetElemContent(std::wstring_view content);

    std::wstring GetAttrib(std::wstring_view name) const;
    std::wstring GetChildAttrib(std::wstring_view name) const;
    // Names held in arrays (literals mostly): ASCII ones are narrowed inline, where the
    // compiler folds a literal, and compared as bytes.
    template <size_t N>
    std::wstring GetAttrib(const wchar_t (&name)[N]) const
    {
        char narrow[N + 1];
        return Narrow(name, narrow) ? AttribOfAscii(false, narrow) : GetAttrib(std::wstring_view(name, Length(name)));
    }
    template <size_t N>
    std::wstring GetChildAttrib(const wchar_t (&name)[N]) const
    {
        char narrow[N + 1];
        return Narrow(name, narrow) ? AttribOfAscii(true, narrow) : GetChildAttrib(std::wstring_view(name, Length(name)));
    }
    bool HasAttrib(std::wstring_view name) const;
    // Name of the n-th (0-based) attribute of the main element; empty past the end.
    std::wstring GetAttribName(int n) const;
    bool SetAttrib(std::wstring_view name, std::wstring_view value);
    bool SetAttrib(std::wstring_view name, int value);
    bool SetChildAttrib(std::wstring_view name, std::wstring_view value);
    bool SetChildAttrib(std::wstring_view name, int value);
    bool RemoveAttrib(std::wstring_view name);

    // Text helpers. EscapeText replaces & < > (and both quotes with MNF_ESCAPEQUOTES);
    // UnescapeText replaces the five predefined entities and character references
    // (other references stay as they are).
    static std::wstring EscapeText(std::wstring_view text, int flags = 0);
    static std::wstring UnescapeText(std::wstring_view text);
    // Base64 in the kit's layout (see base64.h).
    static std::wstring EncodeBase64(const uint8_t* data, size_t size);
    static bool DecodeBase64(std::wstring_view text, std::vector<uint8_t>& out);

    // The parsed document, for readers that walk it themselves (include <pugixml.hpp>).
    const pugi::xml_document& Document() const;
    // An element's text as GetData reads it, and a text of the document widened as
    // GetAttrib widens it (into out, whose storage is reused).
    static std::wstring DataOf(const pugi::xml_node& element);
    static void Widen(const char* text, std::wstring& out);

private:
    template <size_t N>
    static constexpr size_t Length(const wchar_t (&name)[N])
    {
        size_t n = 0;
        while (n < N && name[n] != L'\0')
            ++n;
        return n;
    }
    // The name as NUL-terminated bytes; false when it holds non-ASCII characters. No
    // early exit, so that a literal folds to constant stores.
    template <size_t N>
    static bool Narrow(const wchar_t (&name)[N], char (&out)[N + 1])
    {
        uint32_t high = 0;
        for (size_t i = 0; i < N; ++i) {
            high |= uint32_t(name[i]) & ~0x7Fu;
            out[i] = char(name[i]);
        }
        out[N] = '\0';
        return high == 0;
    }
    std::wstring AttribOfAscii(bool child, const char* name) const;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
