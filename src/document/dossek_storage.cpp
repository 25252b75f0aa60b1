/*
 * Opens, creates, lists and copies sub-storages of compound files, reads their streams, and
 * manages the scratch file that holds pending attachments. The modes used here are exclusive, so a
 * sub-storage that is still held cannot be opened a second time, and callers drop their own
 * handles before a copy. Failed opens and creates are logged and put into errorText, while a null
 * parent just gives null or false. A linked stream is found by class id under "Attachments", first
 * in the saved root and then in the pending one. kPendingDocfile ties its file to its own life:
 * preparing, reopening or destroying the object deletes the file it held.
 */
#include "document/dossek_storage.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <ostream>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"

namespace DossekStorage {
namespace {

constexpr uint32_t kStgActivityFailed = 6795;  // %1 activity, %2 storage object
constexpr uint32_t kStgFileOpenFailed = 7917;  // %1 the path

// Replaces errorText rather than adding to it, so after several failures the caller sees the last
// one; the earlier ones remain in the log.
void Report(const kResult& result, std::wstring& errorText)
{
    result.Log(Log::ERR);
    errorText = result.GetMessageText();
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit. The result must stay signed,
// because GuidFromText tests it for being below zero.
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace

// Prepare and Reopen both take their options from here, so a pending file is opened again with the
// same settings it was created with.
STGOPTIONS CaseFileOptions()
{
    STGOPTIONS options;
    options.usVersion = 1;
    options.reserved = 0;
    options.ulSectorSize = 4096;
    return options;
}

std::wstring GuidToText(const GUID& g)
{
    // The text takes 36 characters and a terminator, 37 in all, so 40 is enough.
    wchar_t text[40];
    std::swprintf(text, 40, L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(g.Data1), unsigned(g.Data2),
                  unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
    return text;
}

// Reads the digits into 16 bytes in text order, then assembles the fields from them. The caller's
// guid is written at the very end, so a refused text leaves it unchanged.
bool GuidFromText(std::wstring_view text, GUID& guid)
{
    // Both braces must be there: 38 characters become the inner 36. A text with one brace has 37
    // characters and fails the length test below.
    if (text.size() == 38 && text.front() == L'{' && text.back() == L'}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return false;
    uint8_t bytes[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        // The dashes stand at 8, 13, 18 and 23. The digit groups between them have even lengths
        // (8, 4, 4, 4, 12), so reading text[i + 1] never crosses a dash or runs past the end, and
        // exactly 16 bytes are stored.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != L'-')
                return false;
            continue;
        }
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[n++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    // The first three fields are numbers whose text starts with the highest digit, so the bytes
    // are joined by shifting and do not depend on the machine's byte order: 0A 1B 2C 3D gives
    // 0x0A1B2C3D. Data4 is a plain byte array and is copied in order.
    guid.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return true;
}

std::wstring GetStorageName(IStorage* storage)
{
    // STATFLAG_DEFAULT asks for the name as well; ReadStreamBytes passes STATFLAG_NONAME because
    // it needs just the size.
    STATSTG stat;
    if (!storage || FAILED(storage->Stat(stat, STATFLAG_DEFAULT)))
        return {};
    return stat.pwcsName;
}

bool SubStorageExists(IStorage* parent, std::wstring_view name)
{
    if (!parent)
        return false;
    // The probe handle is local and is let go on return, so a caller such as CopyStg can open the
    // same sub-storage right afterwards.
    StoragePtr sub;
    const HRESULT hr = parent->OpenStorage(name, kModeRead, sub);
    if (SUCCEEDED(hr))
        return true;
    if (hr == STG_E_FILENOTFOUND || hr == STG_E_INVALIDNAME)
        return false;
    // Not openable now (already open, for instance): look for the exact name.
    std::vector<std::wstring> names;
    ListSubStorages(parent, names);
    // This comparison is exact, unlike the open above, which follows the file format's own name
    // rules. For a sub-storage already held as "Attachments", asking for "attachments" therefore
    // gives false.
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A null parent returns null without touching errorText, so callers must test the returned pointer
// and not the text.
StoragePtr OpenStorage(IStorage* parent, std::wstring_view name, std::wstring& errorText, DWORD mode)
{
    if (!parent)
        return nullptr;
    StoragePtr out;
    const HRESULT hr = parent->OpenStorage(name, mode, out);
    if (FAILED(hr)) {
        kResult res = KRESULT(0);
        const std::wstring subject = std::wstring(name) + L" in " + GetStorageName(parent);
        res.AddMessage(kStgActivityFailed)
            .ReplaceArg(L"StgOpenStorage", 1)
            .ReplaceArg(subject, 2)
            .AddStorageError(hr, subject, L"CreateStorage");
        Report(res, errorText);
        return nullptr;
    }
    return out;
}

// Does not fall back to opening an existing element; CopyStg calls SubStorageExists first to
// choose between the two.
StoragePtr CreateStg(IStorage* parent, std::wstring_view name, std::wstring& errorText)
{
    if (!parent)
        return nullptr;
    StoragePtr out;
    const HRESULT hr = parent->CreateStorage(name, kModeReadWrite, out);
    if (FAILED(hr)) {
        kResult res = KRESULT(0);
        const std::wstring subject = std::wstring(name) + L" in " + GetStorageName(parent);
        res.AddMessage(kStgActivityFailed)
            .ReplaceArg(L"CreateStorage", 1)
            .ReplaceArg(subject, 2)
            .AddStorageError(hr, subject, L"CreateStorage");
        Report(res, errorText);
        return nullptr;
    }
    return out;
}

// Names already in the vector are kept, and a null storage or a failed enumeration adds nothing
// and is not reported.
void ListSubStorages(IStorage* storage, std::vector<std::wstring>& names)
{
    std::vector<STATSTG> elements;
    if (!storage || FAILED(storage->EnumElements(elements)))
        return;
    for (const STATSTG& e : elements)
        if (e.type == STGTY_STORAGE)
            names.push_back(e.pwcsName);
}

bool FindSubStorageByClsid(const GUID& guid, IStorage* storage, std::wstring& name)
{
    // Cleared before anything can fail, so a false result always comes with an empty name and not
    // one from an earlier search.
    name.clear();
    std::vector<STATSTG> elements;
    if (!storage || FAILED(storage->EnumElements(elements)))
        return false;
    for (const STATSTG& e : elements) {
        if (e.clsid == guid) {
            name = e.pwcsName;
            return true;
        }
    }
    return false;
}

bool CopyStg(IStorage* sourceParent, IStorage* targetParent, std::wstring_view name, std::wstring& errorText)
{
    // The source is opened exclusively, so this fails while the caller still holds that
    // sub-storage. It is opened before the target is touched, so a missing source does not leave
    // an empty sub-storage in the target.
    StoragePtr source = OpenStorage(sourceParent, name, errorText, kModeReadWrite);
    if (!source)
        return false;
    StoragePtr target;
    std::wstring activity;
    if (SubStorageExists(targetParent, name)) {
        activity = L"OpenStg";
        target = OpenStorage(targetParent, name, errorText, kModeReadWrite);
    } else {
        activity = L"CreateStg";
        target = CreateStg(targetParent, name, errorText);
    }
    if (!target)
        return false;
    // CopyTo adds to what the target already holds: elements that exist just in the target stay. A
    // failure part way does not undo what was copied before it.
    const HRESULT hr = source->CopyTo(*target);
    if (FAILED(hr)) {
        kResult res = KRESULT(0);
        const std::wstring subject = std::wstring(name) + L" : " + GetStorageName(sourceParent);
        res.AddMessage(kStgFileOpenFailed).ReplaceArg(subject, 1).AddStorageError(hr, subject, activity);
        Report(res, errorText);
        return false;
    }
    return true;
}

// Starts from the beginning wherever the stream stood, so the same stream can be read repeatedly.
// On failure bytes may hold a part of the data, and callers must go by the result.
HRESULT ReadStreamBytes(IStream& stream, std::vector<uint8_t>& bytes, uint64_t limit)
{
    bytes.clear();
    if (HRESULT hr = stream.Seek(0, STREAM_SEEK_SET); FAILED(hr))
        return hr;
    // The recorded size only sizes the first piece: damage cannot make us allocate
    // more than the bytes really read plus one piece.
    constexpr uint64_t kPiece = 64 * 1024;
    STATSTG stat;
    const uint64_t recorded = SUCCEEDED(stream.Stat(stat, STATFLAG_NONAME)) ? stat.cbSize : kPiece;
    // The extra byte lets a stream of correct size end in one pass: with 100 recorded, 101 are
    // asked for, 100 arrive, and the short read marks the end. A recorded size of 200000 is cut to
    // a first request of 65537.
    uint32_t want = uint32_t(std::min(recorded, kPiece) + 1);
    for (;;) {
        const size_t at = bytes.size();
        // Tested before the next piece is allocated, so the buffer passes the limit by at most one
        // piece. With a limit of 100000, the pieces of 65537 and 65536 bring it to 131073 and the
        // read stops here.
        if (at > limit)
            return STG_E_DOCFILETOOLARGE;
        bytes.resize(at + want);
        uint32_t read = 0;
        const HRESULT hr = stream.Read(bytes.data() + at, want, &read);
        // Trims the buffer to what really arrived, so the next round appends without a gap and the
        // final size is the true one.
        bytes.resize(at + read);
        if (FAILED(hr))
            return hr;
        if (read < want)
            return bytes.size() > limit ? STG_E_DOCFILETOOLARGE : S_OK;
        want = uint32_t(kPiece);
    }
}

// Begins at the stream's current position and does not seek. What was written to out before a
// failure stays there.
bool CopyStreamTo(IStream& stream, std::ostream& out)
{
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        uint32_t read = 0;
        if (FAILED(stream.Read(buffer.data(), uint32_t(buffer.size()), &read)))
            return false;
        out.write(buffer.data(), read);
        if (!out)
            return false;
        // A short read is the end. A stream of exactly 65536 bytes fills the buffer once, so a
        // second round reads 0 bytes and finishes.
        if (read < buffer.size())
            return true;
    }
}

namespace {

// 1 copied, 0 not there, -1 there but the stream failed (errorText says why).
int CopyLinkedStream(IStorage* root, const GUID& guid, std::wstring_view streamName, std::ostream& out,
                     std::wstring& errorText)
{
    StoragePtr attachments = OpenStorage(root, L"Attachments", errorText, kModeReadWrite);
    std::wstring name;
    // A null root, an "Attachments" that does not open and an unknown class id all count as not
    // there. In the second case errorText already holds the failed open.
    if (!attachments || !FindSubStorageByClsid(guid, attachments.get(), name))
        return 0;
    StoragePtr sub = OpenStorage(attachments.get(), name, errorText, kModeRead);
    if (!sub)
        return -1;
    StreamPtr stream;
    if (FAILED(sub->OpenStream(streamName, kModeRead, stream))) {
        errorText = L"Unable to open linked attachment stream for " + name;
        return -1;
    }
    if (!CopyStreamTo(*stream, out)) {
        errorText = L"Unable to read linked attachment stream for " + name;
        return -1;
    }
    return 1;
}

} // namespace

bool OpenLinkedAttachmentStream(IStorage* savedRoot, IStorage* pendingRoot, std::wstring_view guidText,
                                std::wstring_view streamName, std::ostream& out, std::wstring& errorText)
{
    GUID guid;
    if (!GuidFromText(guidText, guid))
        return false;
    // Both 0 and -1 lead on to the pending root. errorText may still hold a message from this
    // first attempt when the second succeeds, so the return value decides.
    if (CopyLinkedStream(savedRoot, guid, streamName, out, errorText) > 0)
        return true;
    return CopyLinkedStream(pendingRoot, guid, streamName, out, errorText) > 0;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, int& errorCode)
{
    std::string data;
    std::wstring reason;
    bytes.clear();
    // The size limit is set to the largest value, so length alone does not refuse a file. The
    // reason goes to the log and the caller gets the number in errorCode.
    if (!FileUtil::ReadSmallFile(path, data, reason, std::numeric_limits<int64_t>::max(), &errorCode)) {
        LOG_ERR(L"Unable to read " + path + L": " + reason);
        return false;
    }
    bytes.assign(data.begin(), data.end());
    return true;
}

std::wstring StorageFailureReason(HRESULT hr, const std::wstring& path, const std::wstring& productName)
{
    uint32_t id;
    switch (hr) {
    case STG_E_DOCFILECORRUPT:
    case STG_E_INVALIDHEADER:
    case STG_E_OLDFORMAT:
    // Damage returns at once because its text takes the product and the path. The other cases pick
    // an id for a text loaded without arguments, and the default makes sure that id is set.
    case STG_E_DOCFILETOOLARGE:
        // 5883: %1 the product, %2 the path.
        return GlobalUtil::FormatPlaceholders(LoadResString(5883), {productName, path});
    case STG_E_FILENOTFOUND:
    case STG_E_PATHNOTFOUND:
    case STG_E_INVALIDNAME: id = 7400; break;  // bad path
    case STG_E_TOOMANYOPENFILES: id = 7401; break;
    case STG_E_ACCESSDENIED:
    case STG_E_DISKISWRITEPROTECTED: id = 7402; break;  // access denied
    case STG_E_READFAULT:
    case STG_E_WRITEFAULT: id = 7408; break;  // hardware error
    case STG_E_SHAREVIOLATION: id = 7409; break;
    case STG_E_LOCKVIOLATION: id = 7410; break;
    case STG_E_MEDIUMFULL: id = 7411; break;  // disk full
    default: id = 7413; break;  // unknown error
    }
    return LoadResString(id);
}

bool LooksLikeDamagedCase(std::span<const uint8_t> bytes)
{
    static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Needed because all_of is true for an empty range: without this test an empty file would
    // count as all zeros.
    if (bytes.empty())
        return false;
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
        return true;
    // Compares no more than the file has: a file of just D0 CF 11 is checked on three bytes and
    // accepted, while a longer one is judged by its first eight.
    const size_t n = std::min<size_t>(bytes.size(), sizeof kSignature);
    return std::equal(bytes.begin(), bytes.begin() + long(n), kSignature);
}

} // namespace DossekStorage

bool kPendingDocfile::Prepare(std::wstring& errorText, int64_t lifetimeSeconds)
{
    // The old file goes first, so a failure further down leaves the object empty and not still
    // holding the previous file.
    Delete();
    std::wstring path;
    if (!kAppdataPath::MakeTempFilePath(path, L"vqs", lifetimeSeconds, errorText))
        return false;
    const STGOPTIONS options = DossekStorage::CaseFileOptions();
    StoragePtr root;
    const HRESULT hr = StgCreateStorageEx(std::filesystem::path(GlobalUtil::ToUtf8(path)), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                          STGFMT_DOCFILE, 0, &options, root);
    if (FAILED(hr)) {
        kResult res = KRESULT(0);
        res.AddMessage(6795).ReplaceArg(L"StgOpenStorage", 1).ReplaceArg(path, 2).AddStorageError(hr, L"Attachments",
                                                                                                  L"StgCreateDocfile");
        res.Log(Log::ERR);
        errorText = res.GetMessageText();
        return false;
    }
    // Root and path are set together, and just after the file was created. Delete relies on this,
    // since it takes an empty path to mean that there is nothing to remove.
    m_root = std::move(root);
    m_path = path;
    // A failure here is reported, but the pending docfile stands.
    DossekStorage::CreateStg(m_root.get(), L"Attachments", errorText);
    return true;
}

void kPendingDocfile::Delete()
{
    if (m_path.empty())
        return;
    // The root is dropped before the removal so that this object no longer holds the file open
    // when it is deleted.
    m_root.reset();
    FileUtil::Remove(m_path);
    m_path.clear();
}

HRESULT kPendingDocfile::Reopen(const std::wstring& path)
{
    // Deletes the file held so far, so path must not name that same file. After a successful open
    // the given file belongs to this object and is deleted with it, unless Release is called
    // first. A failed open leaves the object empty and that file in place.
    Delete();
    const STGOPTIONS options = DossekStorage::CaseFileOptions();
    StoragePtr root;
    const HRESULT hr = StgOpenStorageEx(std::filesystem::path(GlobalUtil::ToUtf8(path)),
                                        STGM_SHARE_EXCLUSIVE | STGM_READWRITE, STGFMT_DOCFILE, 0, &options, root);
    if (SUCCEEDED(hr)) {
        m_root = std::move(root);
        m_path = path;
    }
    return hr;
}
