/*
 * Turns a zipped diagram archive into a workbook XML file and then reads that file back to make
 * sure it can be used. ConvertCaseArchive reads the manifest first, checks its version, and writes
 * one element per listed diagram, with ReadArchiveItem fetching and decoding each text. One
 * errorText runs through all steps: once an item fails, later diagrams are skipped, the XML is
 * still closed, and the final check is left out so that the first reason survives. A diagram whose
 * metadata is not valid JSON is left out without an error.
 */
#include "caseservice/case_archive.h"

#include <zip.h>

#include <cwctype>
#include <memory>
#include <new>

#include "core/json_util.h"
#include "core/log.h"
#include "interchange/xml_reader_writer.h"
#include "platform/win32/unicode.h"

namespace {

// Decides between the two decodings of an item. The lead byte gives the number of following bytes
// and the top bits of the code point, and each following byte adds six bits: C3 A9 gives 3, then 3
// * 64 + 0x29 = 0xE9. A lone Windows-1252 E9 before "<" announces two more bytes, but 3C is not a
// continuation byte, so the text is refused.
bool IsValidUtf8Text(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The bytes left, counting the lead byte, must exceed extra: a text that ends in a lone C3
        // has 1 left and needs 2. This keeps the reads below inside the buffer.
        if (bytes.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(bytes[i + k]);
            if ((n & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (n & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above 0x10FFFF. Two-byte forms need no
        // check, since lead bytes from C2 up cannot give less than 0x80.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// Both sides of a name comparison go through this. Beyond ASCII, towlower depends on the C locale
// in force.
std::wstring FoldedArchiveName(std::wstring name)
{
    for (wchar_t& c : name)
        c = wchar_t(std::towlower(wint_t(c)));
    return name;
}

// Index of the item named name without regard to case; -1 when there is none.
zip_int64_t FindArchiveItem(zip_t* archive, const std::wstring& name)
{
    const std::wstring wanted = FoldedArchiveName(name);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // When names differ only in case, the first one in the archive wins. An entry whose name
    // cannot be read is passed over.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entry = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (entry && FoldedArchiveName(Unicode::FromUtf8(entry)) == wanted)
            return i;
    }
    return -1;
}

// CDATA sections holding text; a "]]>" inside it is split across two sections.
std::wstring CdataOf(const std::wstring& text)
{
    std::wstring out = L"<![CDATA[";
    size_t start = 0;
    // The cut falls after the two brackets, so no section contains the full terminator. "a]]>b"
    // becomes one section with "a]]" and one with ">b", and a reader joins them to the original
    // text.
    for (size_t at; (at = text.find(L"]]>", start)) != std::wstring::npos; start = at + 2)
        out += text.substr(start, at + 2 - start) + L"]]><![CDATA[";
    out += text.substr(start) + L"]]>";
    return out;
}

// A missing member, a value that is not a string and a root that is not an object all give an
// empty text, so a diagram without a title gets an empty label.
std::wstring JsonTextMember(const JsonValue& object, const wchar_t* name)
{
    const JsonValue* v = object.IsObject() ? JsonUtil::FindValueByPath(object, name) : nullptr;
    return v && v->IsString() ? std::wstring(v->GetString(), v->GetStringLength()) : std::wstring();
}

// Both items are read and the metadata parsed before the first element is opened, so a failure
// leaves no half-written diagram in the XML.
void WriteArchiveDiagram(zip_t* archive, const std::wstring& archivePath, const JsonValue& element, CXmlWriter& writer,
                         std::wstring& errorText)
{
    if (!errorText.empty())
        return; // an earlier item failed: no later diagram is written
    // An id that is not a string becomes empty; the lookup of "diagrams//diagram.svg" then
    // normally fails and ends the conversion with an error.
    const std::wstring id = element.IsString() ? std::wstring(element.GetString(), element.GetStringLength()) : L"";
    const std::wstring svg = ReadArchiveItem(archive, L"diagrams/" + id + L"/diagram.svg", archivePath, errorText);
    if (!errorText.empty())
        return;
    const std::wstring metadata = ReadArchiveItem(archive, L"diagrams/" + id + L"/metadata.json", archivePath, errorText);
    JsonDocument meta;
    if (!errorText.empty() || !JsonUtil::ParseJson(metadata, meta))
        return;
    writer.StartElem(L"diagram");
    writer.Elem(L"label", JsonTextMember(meta, L"Title"));
    writer.Elem(L"description", JsonTextMember(meta, L"Description"));
    writer.StartElem(L"diagramSvg");
    writer.Markup(CdataOf(svg));
    writer.EndElem();
    writer.EndElem();
}

struct ZipCloser {
    // The archive is only read, so it is discarded rather than closed with a write. unique_ptr
    // does not call this for a null archive.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

// Callers must test errorText and not the result: an item that starts with a zero byte gives an
// empty text without an error. An errorText set earlier is not cleared here.
std::wstring ReadArchiveItem(zip_t* archive, const std::wstring& name, const std::wstring& archivePath,
                             std::wstring& errorText)
{
    const zip_int64_t index = FindArchiveItem(archive, name);
    if (index < 0) {
        errorText = L"Failed to locate in archive: " + name;
        return {};
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        errorText = L"Unable to process file; " + archivePath;
        return {};
    }
    if (st.size == 0) {
        errorText = L"Empty item: " + name;
        return {};
    }
    // The claimed size is checked before memory is reserved for it, so a damaged directory entry
    // cannot ask for an arbitrary amount.
    if (st.size > kCaseArchiveItemLimit) {
        errorText = L"Failure occurred allocating memory for document decompression: " + name;
        return {};
    }
    std::string bytes;
    try {
        bytes.resize(size_t(st.size));
    } catch (const std::bad_alloc&) {
        errorText = L"Failure occurred allocating memory for document decompression: " + name;
        return {};
    }
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    zip_int64_t got = 0;
    if (file) {
        // Read to the end: an item shorter than it claims is damaged.
        for (zip_int64_t n; got < zip_int64_t(bytes.size()) &&
                            (n = zip_fread(file, bytes.data() + got, zip_uint64_t(bytes.size()) - zip_uint64_t(got))) > 0;)
            got += n;
        char extra;
        // One more read must report the end. A further byte or an error means that the item does
        // not match its claimed size or is damaged; -1 can never equal the size, so the check
        // below fails.
        if (got == zip_int64_t(bytes.size()) && zip_fread(file, &extra, 1) != 0)
            got = -1;
        if (zip_fclose(file) != 0)
            got = -1;
    }
    if (!file || got != zip_int64_t(bytes.size())) {
        errorText = L"Unable to process file; " + archivePath;
        return {};
    }
    // Cut before the encoding is chosen, so bytes behind the zero byte have no influence on it.
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    return IsValidUtf8Text(bytes) ? Unicode::FromUtf8(bytes) : Unicode::FromWindows1252(bytes);
}

void ConvertCaseArchive(CXmlWriter& writer, const std::wstring& archivePath, std::wstring& xmlPath,
                        std::wstring& errorText)
{
    errorText.clear();
    int openError = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(Unicode::ToUtf8(archivePath).c_str(), ZIP_RDONLY, &openError));
    if (!archive) {
        errorText = L"Unable to open document file " + archivePath;
        return;
    }
    try {
        const std::wstring manifestText = ReadArchiveItem(archive.get(), L"manifest.json", archivePath, errorText);
        JsonDocument manifest;
        // Unreadable and unparsable manifests part ways here: the first has set errorText, the
        // second leaves it empty and gets its message from the final check.
        const bool parsed = errorText.empty() && JsonUtil::ParseJson(manifestText, manifest);
        if (parsed) {
            const JsonValue* version = JsonUtil::FindValueByPath(manifest, L"SchemaVersion");
            // The version must be a JSON number of at least 1; 0, -2 and the string "1" are all
            // refused before the XML file is opened.
            if (!version || !version->IsNumber() || version->GetDouble() < 1) {
                errorText = L"Dossek is not compatible: " + archivePath;
                return;
            }
            if (!writer.Open(xmlPath)) {
                errorText = L"Unable to open xml for .vmrz: " + archivePath;
                return;
            }
            writer.StartElem(L"Workbook");
            writer.Attrib(L"xmlns:xsi", L"http://www.w3.org/2001/XMLSchema-instance");
            writer.StartElem(L"diagramList");
            if (const JsonValue* diagrams = JsonUtil::FindValueByPath(manifest, L"Diagrams"))
                JsonUtil::ForEachArrayElement(*diagrams, [&](const JsonValue& element) {
                    WriteArchiveDiagram(archive.get(), archivePath, element, writer, errorText);
                });
            writer.EndElem();
            writer.EndElem();
            // Close comes first in the condition so that it also runs after a failed diagram,
            // whose message is then kept.
            if (!writer.Close() && errorText.empty())
                errorText = L"Unable to open xml for .vmrz: " + archivePath;
        }
        if (errorText.empty()) {
            CXmlReader reader;
            // With parsed false nothing was written, so xmlPath is not opened at all.
            bool valid = parsed && reader.Open(xmlPath) && reader.Doc().IsWellFormed();
            if (valid) {
                XmlCursor& doc = reader.Doc();
                doc.ResetPos();
                // Demands at least one diagram with its SVG, so an archive with an empty list, or
                // one whose diagrams were all left out, ends in an error.
                valid = doc.FindElem(L"Workbook") && doc.IntoElem() && doc.FindElem(L"diagramList") &&
                        doc.IntoElem() && doc.FindElem(L"diagram") && doc.FindChildElem(L"diagramSvg");
            }
            if (!valid)
                errorText = L"Unable to create a valid xml for Dossek: " + archivePath;
        }
    } catch (const std::exception&) {
        errorText = L"Unable to process file; " + archivePath;
    }
}
