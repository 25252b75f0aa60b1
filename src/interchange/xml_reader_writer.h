#pragma once
// The case-interchange XML reader and writer.
//
// CXmlReader loads a whole file (or a text) into an XmlCursor; callers walk it with the
// cursor operations. CXmlWriter streams a document into a temporary file beside the
// target, renamed onto the target by Close, so that memory does not grow with the
// attachments it writes: elements, attributes and text go out as they come, form
// contents as XmlCursor fragments one at a time, Base64 bits in chunks. A writer that
// is destroyed without a successful Close leaves no file behind.
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/xml_cursor.h"

class CXmlReader {
public:
    CXmlReader();
    // Options word; bit 0 (set by construction): prepare the shapes of created rows.
    uint32_t Options = 0;

    // Loads the whole file; false (logged) when it cannot be read or does not parse.
    bool Open(const std::wstring& path);
    // Loads XML text (through a temporary file, as the file reader does).
    bool OpenString(const std::wstring& text);
    // The reason of the last failed Open/OpenString.
    const std::wstring& GetError() const { return m_error; }

    XmlCursor& Doc() { return m_doc; }

private:
    XmlCursor m_doc;
    std::wstring m_error;
};

class CXmlWriter {
public:
    CXmlWriter();
    ~CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    // Options word; bits 0 (identity) and 1 (diagrams) set by construction.
    uint32_t Options = 0;

    // Opens a temporary file beside path; an empty path becomes a new temporary name
    // (suffix "_writer.xml") given back to the caller. False (logged) on failure.
    bool Open(std::wstring& path);
    bool IsOpen() const { return m_file != nullptr; }

    // Starts an element (its attributes follow through Attrib) and makes it current.
    void StartElem(std::wstring_view name);
    void Attrib(std::wstring_view name, std::wstring_view value);
    // Escaped text content of the current element.
    void Text(std::wstring_view text);
    // Markup written unchanged (a fragment the caller knows to be well formed).
    void Markup(std::wstring_view markup);
    void MarkupUtf8(std::string_view markup);
    // An element with text content only.
    void Elem(std::wstring_view name, std::wstring_view text);
    // Base64 of the stream's bytes in the line layout of the XML kit, read and written in
    // chunks; the number of Base64 characters written.
    uint64_t Base64(std::istream& bytes);
    void EndElem();

    // Every element of the fragment's document (the document's top-level elements).
    void Fragment(const XmlCursor& fragment);

    // Ends open elements, flushes and renames the file onto the target. True when every
    // byte was written; false (logged) otherwise, and no target file is left.
    bool Close();
    const std::wstring& GetError() const { return m_error; }
    const std::wstring& GetPath() const { return m_path; }

private:
    void CloseStartTag();
    void Put(std::string_view bytes);
    void PutW(std::wstring_view text);

    std::FILE* m_file = nullptr;
    std::wstring m_path, m_tempPath, m_error;
    std::vector<std::string> m_open;  // names of the open elements
    bool m_inStartTag = false, m_hasContent = false, m_failed = false;
};
