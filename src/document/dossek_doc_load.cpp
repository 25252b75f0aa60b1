// Reading case documents from disk: the saved case file as the transacted root
// storage, its "Contents" stream, plain archive files and their two encoded forms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/formset_master.h"
#include "document/marquee_scope.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"

namespace {

// Pause in milliseconds after a failed open attempt, shared by SavedDocfileOpen and
// PendingDocfileReopen. There is one value for the process, so SetOpenRetryWait affects every
// document.
std::atomic<int> g_retryWaitMs{500};

// Gives an empty name for a null storage or a failed Stat, so the error texts of
// LoadContentsStream can call it without checking first.
std::wstring StorageName(IStorage* storage)
{
    STATSTG st;
    return storage && SUCCEEDED(storage->Stat(st)) ? st.pwcsName : std::wstring();
}

std::filesystem::path NativePath(const std::wstring& path) { return std::filesystem::path(Unicode::ToUtf8(path)); }

std::wstring AppName() { return GetDossekDocHost().GetProductName(); }

} // namespace

const STGOPTIONS& CDossekDoc::StorageOptions()
{
    // Structure version 1, 4096-byte sectors and no template file. The object is static because
    // callers pass its address to the open calls.
    static const STGOPTIONS options{1, 0, 4096, nullptr};
    return options;
}

void CDossekDoc::SetOpenRetryWait(int milliseconds) { g_retryWaitMs = milliseconds; }

// Opens the case file as the document's transacted root storage, trying up to five times. The root
// members and path name change only on success; after a failure the document keeps its former root
// and errorText describes the last attempt.
bool CDossekDoc::SavedDocfileOpen(const std::wstring& path, std::wstring& errorText)
{
    LOG_INF(L"Document MoveFrom filepath: " + path);
    DossekDocHost& host = GetDossekDocHost();
    StoragePtr root;
    // Whatever the error, a failed attempt is followed by the pause, the last one included: with
    // the default of 500 ms, a path that cannot be opened takes about 2.5 seconds to give up.
    for (int attempt = 0; attempt < 5 && !root; ++attempt) {
        if (host.HasUserInterface())
            host.TickBusy();
        HRESULT hr = StgOpenStorageEx(NativePath(path), STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                      STGFMT_DOCFILE, 0, &StorageOptions(), root);
        if (SUCCEEDED(hr))
            break;
        // A file that may not be written, or one on a read-only file system, opens read-only.
        if (hr == STG_E_ACCESSDENIED || hr == STG_E_DISKISWRITEPROTECTED) {
            // Without STGM_READWRITE the mode means read access. The result replaces hr, so if
            // this open fails as well, the message below reports its error and not the first
            // refusal.
            hr = StgOpenStorageEx(NativePath(path), STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                  &StorageOptions(), root);
            if (SUCCEEDED(hr))
                break;
        }
        root.reset();
        kResult res = KRESULT(0);
        res.AddMessage(7917).ReplaceArg(path).AddStorageError(hr, path, L"StgOpenStorageEx");
        res.AddMessageText(DossekStorage::StorageFailureReason(hr, path, AppName()));
        res.Log(Log::ERR);
        errorText = res.GetMessageText();
        std::this_thread::sleep_for(std::chrono::milliseconds(g_retryWaitMs.load()));
    }
    if (!root)
        return false;
    // An earlier attempt may have left its message here although a later one succeeded.
    errorText.clear();
    // The document holds the exclusive root from here on, and because it is transacted, changes
    // reach the file only when the root is committed.
    m_rootStorage = std::move(root);
    m_rootStoragePath = path;
    SetPathName(path, true);
    return true;
}

// Reopens the pending docfile at path. Unlike SavedDocfileOpen it retries only while another user
// holds the file, and it logs and builds the message once, after the last attempt.
bool CDossekDoc::PendingDocfileReopen(const std::wstring& path, std::wstring& errorText)
{
    LOG_INF(L"Document MoveFrom filepath: " + path);
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < 5; ++attempt) {
        hr = m_pendingDocfile.Reopen(path);
        if (SUCCEEDED(hr))
            return true;
        // Waiting can only help against a sharing or lock conflict; any other error ends the loop
        // at once.
        if (hr != STG_E_SHAREVIOLATION && hr != STG_E_LOCKVIOLATION)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(g_retryWaitMs.load()));
    }
    kResult res = KRESULT(0);
    res.AddMessage(7917).ReplaceArg(path).AddStorageError(hr, path, L"StgOpenStorageEx");
    res.Log(Log::ERR);
    errorText = res.GetMessageText();
    return false;
}

// Reads the whole "Contents" stream into memory and then parses it into this document. If the
// stream cannot be opened the document stays untouched; if reading or parsing fails it is emptied.
// The caller keeps ownership of the storage.
bool CDossekDoc::LoadContentsStream(IStorage* storage, std::wstring& errorText)
{
    StreamPtr stream;
    if (!storage || FAILED(storage->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream))) {
        errorText = L"Unable to open the workbook contents stream (" + StorageName(storage) + L")";
        return false;
    }
    try {
        std::vector<uint8_t> bytes;
        if (FAILED(stream->ReadAll(bytes)))
            throw ArchiveException(ArchiveException::fileError, "Contents stream");
        // All bytes are in memory now. Releasing the exclusive stream before parsing means nothing
        // that runs during ContentsArchive finds "Contents" still held.
        stream.reset();
        CArchive ar(std::move(bytes));
        ar.m_pDocument = this;
        ContentsArchive(ar);
    } catch (const std::exception& e) {
        // A stream that fails half-way leaves no partly read case behind.
        DeleteContents();
        // The exception's own text goes to the log only; the caller gets the general message with
        // the storage's name.
        LOG_ERR(L"Contents stream: " + Unicode::FromUtf8(e.what()));
        errorText = L"Failed to read from the workbook contents stream (" + StorageName(storage) + L")";
        return false;
    }
    return true;
}

// Returns the root of a case file opened for reading and writing, but only after its header has
// passed the readability check. Each failure yields null, with the reason in the log only. The
// root is not transacted, so what a caller writes to it is not held back for a commit.
StoragePtr CDossekDoc::GetStgRoot(const std::wstring& path)
{
    constexpr const char* kScope = "CDossekDoc::GetStgRoot";
    if (!FileUtil::FileExists(path)) {
        LOG_SCOPE(Log::ERR, kScope, L"File does not exist: " + path);
        return nullptr;
    }
    if (StgIsStorageFile(NativePath(path)) != S_OK) {
        LOG_SCOPE(Log::WRN, kScope, L"File is not a storage file: " + path);
        return nullptr;
    }
    StoragePtr root;
    if (FAILED(StgOpenStorageEx(NativePath(path), STGM_SHARE_EXCLUSIVE | STGM_READWRITE, STGFMT_DOCFILE, 0,
                                &StorageOptions(), root))) {
        LOG_SCOPE(Log::ERR, kScope, L"Error opening storage file: " + path);
        return nullptr;
    }
    StreamPtr stream;
    if (FAILED(root->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream))) {
        root.reset();
        LOG_SCOPE(Log::ERR, kScope, L"Storage file is missing stream: Contents");
        LOG_SCOPE(Log::ERR, kScope, L"Error Message: ");
        return nullptr;
    }
    CDossekDocHdr header;
    const FileReadability code = header.CheckFileReadable(*stream, path);
    const std::wstring message = CDossekDocHdr::FormatReadabilityMessage(code, path, header);
    // The stream was opened exclusively, so it must be released before the root is handed out, or
    // the caller could not open "Contents" itself.
    stream.reset();
    if (code == FR_Readable)
        return root;
    root.reset();
    LOG_SCOPE(Log::ERR, kScope, L"Storage file is not a readable DossekDoc: " + path);
    LOG_SCOPE(Log::ERR, kScope, L"Error Message: " + message);
    return nullptr;
}

// Last stage for plain archives and for both encoded forms, once their bytes are decoded. A
// rejected header returns false with the reason in the log and errorText unchanged; only a failure
// while parsing sets errorText. The header check works on the span, so the archive still starts at
// the first byte.
bool CDossekDoc::LoadFromFile(std::span<const uint8_t> bytes, const std::wstring& path, std::wstring& errorText)
{
    constexpr const char* kScope = "CDossekDoc::LoadFromFile";
    LOG_SCOPE(Log::INF, kScope, L"Loading from file: " + path);
    CDossekDocHdr header;
    const FileReadability code = header.CheckFileReadable(bytes, path);
    if (code != FR_Readable) {
        LOG_SCOPE(Log::ERR, kScope,
                  L"Error loading file: " + CDossekDocHdr::FormatReadabilityMessage(code, path, header));
        return false;
    }
    CArchive ar(bytes);
    ar.m_pDocument = this;
    ar.SetFilePath(NativePath(path));
    const bool ok = LoadFromArchive(ar);
    if (!ok) {
        errorText = GlobalUtil::FormatPlaceholders(LoadResString(5883), {AppName(), path});
        LOG_SCOPE(Log::ERR, kScope, errorText);
    }
    return ok;
}

// Turns exceptions thrown by Serialize into a false result. The document is emptied in that case,
// so callers must not expect its earlier contents to survive a failed load.
bool CDossekDoc::LoadFromArchive(CArchive& ar)
{
    try {
        Serialize(ar);
    } catch (const std::exception& e) {
        LOG_SCOPE(Log::ERR, "CDossekDoc::LoadFromArchive", L"Exception caught!");
        LOG_SCOPE(Log::ERR, "CDossekDoc::LoadFromArchive", Unicode::FromUtf8(e.what()));
        // Nothing of a damaged archive stays in the document.
        DeleteContents();
        return false;
    }
    return true;
}

// Chooses the reader by extension first (.txt, .ole) and by content after that: a compound file
// goes to OnOpenDocument, anything else is read as a plain archive. Some failures return false
// with an empty errorText, so callers must test the result and not the text.
bool CDossekDoc::LoadFromFile(const std::wstring& path, std::wstring& errorText)
{
    constexpr const char* kScope = "CDossekDoc::LoadFromFile";
    LOG_SCOPE(Log::INF, kScope, L"Document filepath: " + path);
    errorText.clear();
    std::vector<uint8_t> bytes;
    int readError = 0;

    if (GlobalUtil::EndsWithNoCase(path, L".txt")) {
        if (!DossekStorage::ReadWholeFile(path, bytes, readError)) {
            errorText = GlobalUtil::FormatPlaceholders(LoadResString(6787), {path}) + L"\n" +
                        FileUtil::FileErrorReason(readError);
            return false;
        }
        if (bytes.empty())
            return false;
        // Two letters make one byte, low half first, with 'A' for 0 up to 'P' for 15. "DK" gives
        // (10 << 4) + 3 = 163. An odd last character, such as a single trailing line feed, is
        // dropped by the division.
        std::vector<uint8_t> decoded(bytes.size() / 2);
        for (size_t i = 0; i < decoded.size(); ++i)
            decoded[i] = uint8_t(((bytes[2 * i + 1] - 'A') << 4) + (bytes[2 * i] - 'A'));
        return LoadFromFile(decoded, path, errorText);
    }

    if (GlobalUtil::EndsWithNoCase(path, L".ole")) {
        if (!DossekStorage::ReadWholeFile(path, bytes, readError))
            return false;
        // The signature that begins a compound file. Here it may be preceded by other bytes, so
        // its position has to be searched for.
        static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        const size_t head = std::min<size_t>(bytes.size(), 1024);
        size_t at = SIZE_MAX;
        // The first condition keeps the comparison inside the data and makes the loop skip files
        // shorter than 8 bytes. The second makes 1015 the last offset tried.
        for (size_t i = 0; i + 8 <= head && i <= 1015; ++i)
            if (std::memcmp(bytes.data() + i, kSignature, 8) == 0) {
                at = i;
                break;
            }
        if (at == SIZE_MAX) {
            errorText = GlobalUtil::FormatPlaceholders(LoadResString(7024), {path});
            return false;
        }
        // Everything before the signature is left out: with the signature at offset 100 of a
        // 5000-byte file, 4900 bytes are copied. The storage is then opened on that memory copy,
        // so the file on disk is not changed.
        const size_t size = bytes.size() - at;
        LockBytesPtr lockBytes;
        if (FAILED(CreateILockBytesOnMemory(lockBytes)) || !lockBytes) {
            errorText = LoadResString(7020);
            return false;
        }
        if (FAILED(lockBytes->SetSize(size)) || FAILED(lockBytes->WriteAt(0, bytes.data() + at, size))) {
            errorText = GlobalUtil::FormatPlaceholders(LoadResString(7021), {GlobalUtil::IntToString((long long)size)});
            return false;
        }
        StoragePtr storage;
        if (FAILED(StgOpenStorageOnILockBytes(lockBytes, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, storage))) {
            errorText = GlobalUtil::FormatPlaceholders(LoadResString(7022), {GlobalUtil::IntToString((long long)size)});
            return false;
        }
        StreamPtr stream;
        std::vector<uint8_t> contents;
        if (FAILED(storage->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream)) ||
            FAILED(stream->ReadAll(contents)))
            return false;
        // The decoded contents take the same path as a plain archive, so the document does not get
        // a root storage from the embedded compound file.
        return LoadFromFile(contents, path, errorText);
    }

    if (StgIsStorageFile(NativePath(path)) == S_OK) {
        StoragePtr root;
        // This read-only open serves just to check the header; OnOpenDocument opens the file again
        // for the real load.
        HRESULT hr = StgOpenStorageEx(NativePath(path), STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0, &StorageOptions(),
                                      root);
        // A file in use elsewhere gets a message of its own and is not retried here; other errors
        // are logged with the storage details.
        if (hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION) {
            errorText = GlobalUtil::FormatPlaceholders(LoadResString(6534), {path});
            return false;
        }
        if (FAILED(hr)) {
            kResult res = KRESULT(0);
            res.AddMessage(6795).ReplaceArg(L"StgOpenStorage", 1).ReplaceArg(path, 2);
            res.AddStorageError(hr, path, L"StgOpenStorage");
            res.Log(Log::ERR);
            errorText = res.GetMessageText();
            return false;
        }
        // Starting from FR_Unknown means a compound file without a "Contents" stream is refused
        // like one with a foreign header.
        FileReadability code = FR_Unknown;
        StreamPtr stream;
        if (SUCCEEDED(root->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream))) {
            CDossekDocHdr header;
            code = header.CheckFileReadable(*stream, path);
        }
        stream.reset();
        // The exclusive root must be closed before OnOpenDocument runs, otherwise that second open
        // would collide with this one.
        root.reset();
        if (code != FR_Readable)
            return false;
        return OnOpenDocument(path);
    }

    if (!DossekStorage::ReadWholeFile(path, bytes, readError)) {
        kResult res = KRESULT(0);
        res.AppendToLastMessage(L" (" + path + L") ");
        res.AddException(FileUtil::FileErrorReason(readError));
        errorText = res.GetMessageText();
        return false;
    }
    const bool ok = LoadFromFile(bytes, path, errorText);
    // Reached only by plain archives, since the other forms have returned by now. A failed load
    // keeps the pending docfile.
    if (ok)
        PendingDocfileDelete();
    return ok;
}

// Writes the document as a plain archive file without a compound storage around it. Trailing
// spaces are cut from the path, and the messages show the trimmed form.
bool CDossekDoc::StoreToLegacyFile(const std::wstring& path, std::wstring& errorText)
{
    LOG_SCOPE(Log::INF, "CDossekDoc::StoreToLegacyFile", L"Document filepath: " + path);
    const std::wstring trimmed = GlobalUtil::TrimRight(path, L" ");
    std::unique_ptr<CArchive> ar;
    try {
        ar = std::make_unique<CArchive>(NativePath(trimmed), CArchive::store);
    } catch (const ArchiveException&) {
        errorText = GlobalUtil::FormatPlaceholders(LoadResString(6791), {trimmed});
        return false;
    }
    ar->m_pDocument = this;
    bool written = SerializeGuarded(*this, *ar);
    if (written) {
        // Closing flushes what is still buffered, so a full disk may show up only here. The file
        // counts as written only when Close has succeeded too.
        try {
            ar->Close();
        } catch (const ArchiveException&) {
            written = false;
        }
    }
    if (!written) {
        ar->Abort();
        errorText = LoadResString(6790);
        // Keeps the failure from reaching the user without a text when the string resource is
        // missing or empty.
        if (errorText.empty())
            errorText = L"Unable to write " + trimmed;
        return false;
    }
    return true;
}

bool CDossekDoc::SubStorageExists(IStorage* storage, const std::wstring& name)
{
    return DossekStorage::SubStorageExists(storage, name);
}

// ---- storage utilities -----------------------------------------------------------------

kResult StgUtil::LoadDossekDocFromDocFile(CDossekDoc& doc, const std::wstring& path)
{
    StoragePtr root;
    // Opened read-only and released on return. The contents are completely in memory by then, and
    // the document's own root storage and path are not set. Errors are returned to the caller
    // without being logged here.
    HRESULT hr = StgOpenStorageEx(NativePath(path), STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                  &CDossekDoc::StorageOptions(), root);
    if (FAILED(hr)) {
        kResult res = KRESULT(0);
        res.AddMessage(7917).ReplaceArg(path).AddStorageError(hr, path, L"");
        return res;
    }
    return LoadFormsWorkbookFromStorage(doc, root.get());
}

// Wraps LoadContentsStream in a kResult: a default one for success, otherwise message 7906
// followed by the stream's error text. The storage is only borrowed.
kResult StgUtil::LoadFormsWorkbookFromStorage(CDossekDoc& doc, IStorage* storage)
{
    std::wstring errorText;
    if (doc.LoadContentsStream(storage, errorText))
        return kResult();
    kResult res = KRESULT(0);
    res.AddMessage(7906, true).AddMessageText(errorText, false);
    return res;
}

// Loads a case into a temporary document just to obtain its workbook. The caller owns the result;
// null means failure, with the reason in errorText, which is not touched on success.
std::unique_ptr<kWrkBk> StgUtil::LoadWorkbookFromDossek(const std::wstring& path, std::wstring& errorText)
{
    StoragePtr root;
    HRESULT hr = StgOpenStorageEx(NativePath(path), STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                  &CDossekDoc::StorageOptions(), root);
    if (FAILED(hr)) {
        kResult res = KRESULT(0);
        res.AddMessage(7908).AddStorageError(hr, path, L"");
        errorText = res.GetMessageText();
        return nullptr;
    }
    std::unique_ptr<CObject> object(RUNTIME_CLASS(CDossekDoc)->CreateObject());
    // The shared pointer takes over the new object, so the temporary document is destroyed on
    // every way out, also after a failed load.
    std::shared_ptr<CDossekDoc> doc(static_cast<CDossekDoc*>(object.release()));
    kResult res = LoadFormsWorkbookFromStorage(*doc, root.get());
    if (res.Failed()) {
        errorText = res.GetMessageText();
        return nullptr;
    }
    // The workbook has to be detached first, because the document goes away when this function
    // returns and the workbook must outlive it.
    return std::unique_ptr<kWrkBk>(doc->DetachWorkbook());
}
