/*
 * Turns a list of history entries into bytes and back, and moves those bytes in and out of one
 * stream of a storage. EditHistoryLoad reads the stream whole and hands it to EditHistoryRead;
 * EditHistoryStore goes the other way through EditHistoryWrite. Writer and reader share a fixed
 * field order with no version or tag in the bytes, so a change to one has to be made in the other.
 * Adding an entry or noting a save changes the list in memory alone, and it reaches the storage
 * when EditHistoryStore is called.
 */
#include "document/edit_history.h"

#include <unistd.h>

#include "core/text_util.h"
#include "document/dossek_storage.h"
#include "platform/archive/archive.h"

namespace {

constexpr size_t kMaxNameChars = 199;
// 256 shifted left by 20 bits is 268,435,456 bytes.
constexpr uint64_t kMaxHistoryBytes = uint64_t(256) << 20;

std::wstring StreamMessage(const wchar_t* what, IStorage* storage)
{
    return std::wstring(what) + kEditHistoryStreamName + L" in parent storage " +
           DossekStorage::GetStorageName(storage);
}

} // namespace

std::vector<uint8_t> EditHistoryWrite(const kEditHistory& list)
{
    if (list.empty())
        return {};
    CArchive ar;
    ar << int32_t(list.size());
    for (const kEditHistoryEntry& e : list) {
        ar << e.action;
        ar.WriteString(e.time);
        ar.WriteString(e.detail);
        ar.WriteString(e.userName);
        ar.WriteString(e.computerName);
    }
    return ar.TakeStoredBytes();
}

bool EditHistoryRead(std::span<const uint8_t> bytes, kEditHistory& list)
{
    if (bytes.empty())
        return true;
    try {
        CArchive ar(bytes);
        const int32_t count = ar.ReadValue<int32_t>();
        // The count is signed, so a top byte of 0x80 or more makes it negative; it is refused
        // before the list is touched.
        if (count < 0)
            return false;
        // no reservation from the count: each entry is read from the bytes that are there
        for (int32_t i = 0; i < count; ++i) {
            // The entry is filled completely before it is appended. A read that throws halfway
            // through its fields therefore leaves no half-filled entry in the list.
            kEditHistoryEntry e;
            ar >> e.action;
            e.time = ar.ReadString();
            e.detail = ar.ReadString();
            e.userName = ar.ReadString();
            e.computerName = ar.ReadString();
            list.push_back(std::move(e));
        }
        return true;
    } catch (const ArchiveException&) {
        return false;
    }
}

bool EditHistoryLoad(IStorage* storage, kEditHistory& list, std::wstring& errorText)
{
    StreamPtr stream;
    if (!storage || FAILED(storage->OpenStream(kEditHistoryStreamName, STGM_SHARE_EXCLUSIVE | STGM_READ, stream)))
        return true;
    std::vector<uint8_t> bytes;
    const HRESULT hr = DossekStorage::ReadStreamBytes(*stream, bytes, kMaxHistoryBytes);
    if (FAILED(hr) || !EditHistoryRead(bytes, list)) {
        errorText = StreamMessage(L"An error occurred reading from stream ", storage);
        return false;
    }
    return true;
}

bool EditHistoryStore(IStorage* storage, const kEditHistory& list, std::wstring& errorText)
{
    StreamPtr stream;
    if (!storage || FAILED(storage->CreateStream(kEditHistoryStreamName,
                                                 STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, stream))) {
        errorText = StreamMessage(L"Unable to create stream ", storage);
        return false;
    }
    // An empty list gives zero bytes, so the stream just created stays empty and the earlier
    // history is gone.
    const std::vector<uint8_t> bytes = EditHistoryWrite(list);
    if (FAILED(stream->WriteAll(bytes.data(), bytes.size()))) {
        errorText = StreamMessage(L"An error occurred writing to stream ", storage);
        return false;
    }
    return true;
}

void EditHistoryAdd(int32_t action, const std::wstring& detail, const std::wstring& userName,
                    const std::wstring& computerName, kEditHistory& list)
{
    list.push_back({action, GlobalUtil::GetUtcTimeText(), detail, userName, computerName});
}

void EditHistoryNoteSave(kEditHistory& list, const std::wstring& userName, const std::wstring& computerName)
{
    // Saves in a row share one entry: a history of actions 1, 2 keeps its length, while 2, 4
    // becomes 2, 4, 2. The shared entry keeps the user and computer name of its first save.
    if (list.empty() || list.back().action != kEditActionSaved) {
        EditHistoryAdd(kEditActionSaved, L"", userName, computerName, list);
        return;
    }
    std::wstring time = GlobalUtil::GetUtcTimeText();
    // Index 10 is the blank right after the ten characters of "YYYY-MM-DD". The length test keeps
    // the index inside the text.
    if (time.size() > 10 && time[10] == L' ')
        time[10] = L'T';
    list.back().time = time;
}

std::wstring EditHistoryUserName() { return GlobalUtil::GetUserNameEx().substr(0, kMaxNameChars); }

std::wstring EditHistoryComputerName()
{
    char host[256] = {};
    // One byte less than the buffer is offered, and the buffer starts zeroed, so the name ends in
    // a zero even when it was cut short.
    if (::gethostname(host, sizeof host - 1) != 0)
        return {};
    return GlobalUtil::FromUtf8(host).substr(0, kMaxNameChars);
}
