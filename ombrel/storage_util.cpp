/*
 * Finds out which form a document has and passes it to one of two legacy readers, one for storages
 * and one for archive bytes. The file and text entry points choose by content first and by
 * extension or prefix after that. Compound forms meet in LoadFromStorage, encoded archives in
 * StorageLoadArchiveBytes, and an SVG goes straight into the first scene of a new workbook.
 * Failures carry a string id and the line of the branch that gave up, which helpers take as a
 * parameter so that the caller's line is reported.
 */
#include "ombrel/storage_util.h"

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/k_result.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "ombrel/merrowind_doc.h"
#include "platform/storage/compound_file.h"
#include "platform/storage/lock_bytes.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"
#include "core/fs_path.h"

namespace {

// Compared with the start of the still encoded text, so the form is known before anything is
// decoded.
constexpr std::string_view kCompoundBase64Marker = "0M8R4KGxGu";

// The source file every result of the loaders names in its location.
constexpr const char* kStorageSource = "utilityStorage";

ombrel::kResult StorageSuccess() { return ombrel::kResult(1, 0, kStorageSource, __LINE__); }

ombrel::kResult StorageFailure(uint32_t id, int line) { return ombrel::kResult(0, int(id), kStorageSource, line); }

// Appends a sentence when there is one: the text itself to an empty message, else
// ". " and the text.
void StorageAppendSentence(ombrel::kResult& r, const std::wstring& text)
{
    if (!text.empty())
        r.AppendMessage(text);
}

// The string's message, replaced by the loader's own message when it has one.
ombrel::kResult StorageFailureWithMessage(uint32_t id, const std::wstring& loaderMessage, int line)
{
    ombrel::kResult r = StorageFailure(id, line);
    if (!loaderMessage.empty())
        r.message = loaderMessage;
    return r;
}

std::wstring StorageExtension(const std::wstring& path)
{
    // The extension comes with its dot: "Plan.SVG" gives ".SVG" and then "svg". A name without one
    // gives an empty text, which sends LoadDocumentFromFile to the archive loader.
    std::wstring ext = FileUtil::FromFsPath(FileUtil::FsPathOf(path).extension());
    while (!ext.empty() && ext.front() == L'.')
        ext.erase(ext.begin());
    for (wchar_t& c : ext)
        c = wchar_t(std::towlower(c));
    return ext;
}

bool StorageReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, int& error)
{
    std::ifstream in(FileUtil::FsPathOf(path), std::ios::binary);
    if (!in) {
        error = errno;
        return false;
    }
    std::error_code ec;
    // On POSIX systems opening a directory for reading can succeed, so the kind is checked after
    // the open. EISDIR then becomes cause 5 in StorageOpenCause.
    if (std::filesystem::is_directory(FileUtil::FsPathOf(path), ec)) {
        error = EISDIR;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The cause number a failed file open reports for an error number (not found 2, bad
// path 3, too many open files 4, access denied 5, device error 10, else generic 1).
int StorageOpenCause(int error)
{
    switch (error) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    case EIO: return 10;
    default: return 1;
    }
}

ombrel::kResult StorageOpenFailure(const std::wstring& path, int error, int line)
{
    ombrel::kResult r = StorageFailure(5195, line);
    r.AddArg(std::to_wstring(StorageOpenCause(error)));
    r.AddIntArg(error);
    const std::string text = std::strerror(error);
    // The path is added after both placeholders are filled, so a "%1" inside a file name stays as
    // it is. The system's text is cut to 255 characters.
    r.message += L" (" + path + L") " + std::wstring(text.begin(), text.end()).substr(0, 255);
    return r;
}

ombrel::kResult StorageLoadArchiveBytes(CMerrowindDoc& doc, const std::vector<uint8_t>& bytes, const std::wstring& path,
                                int line)
{
    std::wstring message;
    if (LoadLegacyDocumentFromFile(doc, bytes, path, message))
        return StorageSuccess();
    return StorageFailureWithMessage(7914, message, line);
}

// A text the Base64 decoder refuses: 7911 with the decoder's error (invalid data).
ombrel::kResult StorageDecodeFailure(int line)
{
    ombrel::kResult r = StorageFailure(7911, line);
    StorageAppendSentence(r, StorageUtil::LastErrorText(L"Decode", EINVAL));
    return r;
}

} // namespace

namespace StorageUtil {

std::wstring LastErrorText(const std::wstring& location, int error)
{
    char buffer[256];
    const char* known = strerror_r(error, buffer, sizeof buffer);
    std::string system = known ? known : "";
    // The GNU library words a number it does not know as "Unknown error N". That counts as no
    // message, and StorageAppendSentence adds nothing for the empty text.
    if (system.rfind("Unknown error", 0) == 0)
        return {};
    const std::wstring text(system.begin(), system.end());
    if (location.empty())
        return text;
    kResult r = StorageFailure(7913, __LINE__);
    r.AddArg(location);
    r.AddIntArg(error);
    return r.message + L". " + text;
}

std::vector<uint8_t> DecodeLetterPairs(std::string_view text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    // The second letter of a pair is the high half: "BC" gives 2 * 16 + 1 = 33. The bound is
    // written as i + 1 < size because size - 1 would wrap around for an empty text.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(uint8_t((uint8_t(text[i + 1]) - 'A') * 16 + (uint8_t(text[i]) - 'A')));
    return out;
}

std::string EncodeDataUrl(const uint8_t* data, size_t size, std::string_view mime)
{
    std::string b64 = Base64::Encode(data, size);
    if (mime.empty())
        return b64;
    return "data:" + std::string(mime) + ";base64," + b64;
}

kResult LoadDocumentFromFile(CMerrowindDoc& doc, const std::wstring& path)
{
    // Content is tested before the name, so a compound file called "a.txt" or "a.svg" is still
    // opened as a storage.
    if (StgIsStorageFile(FileUtil::FsPathOf(path)) == S_OK)
        return LoadCompoundFile(doc, path);
    const std::wstring ext = StorageExtension(path);
    if (ext == L"svg")
        return LoadSvgFile(doc, path);
    if (ext == L"txt")
        return LoadTextFile(doc, path);
    return LoadArchiveFile(doc, path);
}

kResult LoadCompoundFile(CMerrowindDoc& doc, const std::wstring& path)
{
    StoragePtr storage;
    const HRESULT hr = StgOpenStorage(FileUtil::FsPathOf(path), STGM_READ | STGM_SHARE_EXCLUSIVE, storage);
    if (FAILED(hr) || !storage) {
        kResult r = StorageFailure(7917, __LINE__);
        r.AddArg(path);
        r.AddArg2(::kResult::StorageErrorText(hr));
        return r;
    }
    return LoadFromStorage(doc, *storage);
}

kResult LoadFromStorage(CMerrowindDoc& doc, IStorage& storage)
{
    std::wstring message;
    if (LoadLegacyDocumentFromStorage(doc, storage, LoadResString(5888), message))
        return StorageSuccess();
    return StorageFailureWithMessage(7906, message, __LINE__);
}

kResult LoadArchiveFile(CMerrowindDoc& doc, const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!StorageReadWholeFile(path, bytes, error))
        return StorageOpenFailure(path, error, __LINE__);
    std::wstring message;
    if (LoadLegacyDocumentFromFile(doc, bytes, path, message))
        return StorageSuccess();
    kResult r = StorageFailure(7914, __LINE__);
    StorageAppendSentence(r, message);
    return r;
}

kResult LoadTextFile(CMerrowindDoc& doc, const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!StorageReadWholeFile(path, bytes, error))
        return StorageOpenFailure(path, error, __LINE__);
    // An empty file is refused here; passed on, it would match no prefix and reach the letter-pair
    // loader with no bytes.
    if (bytes.empty())
        return StorageFailure(7914, __LINE__);
    return LoadDocumentFromText(doc, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

kResult LoadSvgFile(CMerrowindDoc& doc, const std::wstring& path)
{
    // The default workbook comes first because it supplies the scene that receives the SVG. It is
    // therefore already in the document when the file cannot be parsed.
    doc.CreateDefaultWorkbook();
    XmlCursor xml;
    if (!xml.Load(path)) {
        kResult r = StorageFailure(7914, __LINE__);
        StorageAppendSentence(r, xml.GetResult());
        return r;
    }
    if (kDrawing* first = doc.GetWorkbook()->GetSceneAt(0))
        first->SetDiagramSvg(xml.GetDoc());
    return StorageSuccess();
}

kResult LoadDocumentFromText(CMerrowindDoc& doc, std::string_view text)
{
    bool base64 = false;
    if (text.size() >= 5) {
        std::string head(text.substr(0, 5));
        for (char& c : head)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = text.find(";base64,");
        if (head == "data:" && at != std::string_view::npos) {
            // The mark ";base64," is 8 characters long: in "data:;base64,AAAA" it starts at 5, so
            // the payload starts at 13. The case of "data:" does not matter, that of the mark
            // does.
            text = text.substr(at + 8);
            base64 = true;
        }
    }
    // The marker is tested after the prefix is cut, so a compound file is recognised with or
    // without a data URL. Other Base64 counts as an archive through its prefix alone; the
    // remaining texts are read as letter pairs.
    if (text.substr(0, kCompoundBase64Marker.size()) == kCompoundBase64Marker)
        return LoadCompoundBase64(doc, text);
    if (base64)
        return LoadArchiveBase64(doc, text);
    return LoadLetterPairText(doc, text);
}

kResult LoadCompoundBase64(CMerrowindDoc& doc, std::string_view text)
{
    std::vector<uint8_t> bytes;
    if (!Base64::Decode(text, bytes))
        return StorageDecodeFailure(__LINE__);
    // The lock bytes object is shared through the handle, which lets the storage be opened from
    // memory without a temporary file.
    auto lockBytes = std::make_shared<cfb::MemoryLockBytes>();
    lockBytes->Swap(bytes);
    LockBytesPtr handle = lockBytes;
    const HRESULT test = StgIsStorageILockBytes(handle);
    if (FAILED(test))
        return StorageFailure(7914, __LINE__);
    StoragePtr storage;
    const HRESULT hr = StgOpenStorageOnILockBytes(handle, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage);
    if (FAILED(hr) || !storage) {
        kResult r = StorageFailure(7914, __LINE__);
        StorageAppendSentence(r, ::kResult::StorageErrorText(hr));
        return r;
    }
    return LoadFromStorage(doc, *storage);
}

kResult LoadArchiveBase64(CMerrowindDoc& doc, std::string_view text)
{
    std::vector<uint8_t> bytes;
    if (!Base64::Decode(text, bytes))
        return StorageDecodeFailure(__LINE__);
    return StorageLoadArchiveBytes(doc, bytes, L"", __LINE__);
}

kResult LoadLetterPairText(CMerrowindDoc& doc, std::string_view text)
{
    return StorageLoadArchiveBytes(doc, DecodeLetterPairs(text), L"", __LINE__);
}

} // namespace StorageUtil
