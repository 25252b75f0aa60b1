#pragma once
// The edit history of a case: who created, saved, uploaded or downloaded it and when,
// kept in the "EditHistory" stream of a case file's root storage: an int32 entry count,
// then per entry an int32 action and four archive strings (time, detail, user name,
// computer name). An empty list is an empty stream, and an empty stream reads as an
// empty list.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class IStorage;

enum kEditAction : int32_t {
    kEditActionCreated = 1,          // case created from a formset
    kEditActionSaved = 2,            // case saved on a computer
    kEditActionUploadPrepared = 3,   // case file prepared for upload
    kEditActionDownloaded = 4,       // case file downloaded
    kEditActionCreatedFromXml = 5,   // case created from XML
};

struct kEditHistoryEntry {
    int32_t action = 0;
    std::wstring time;  // UTC "YYYY-MM-DD HH:MM:SS" (a noted save: "YYYY-MM-DDTHH:MM:SS")
    std::wstring detail;
    std::wstring userName;
    std::wstring computerName;
    friend bool operator==(const kEditHistoryEntry&, const kEditHistoryEntry&) = default;
};
using kEditHistory = std::vector<kEditHistoryEntry>;

inline constexpr wchar_t kEditHistoryStreamName[] = L"EditHistory";

// Appends the entries of the storage's "EditHistory" stream. No stream: true, nothing
// appended. A damaged stream: false, the entries read before the damage appended, and
// errorText names the stream and the storage.
bool EditHistoryLoad(IStorage* storage, kEditHistory& list, std::wstring& errorText);
// Replaces the storage's "EditHistory" stream by the list. False with errorText when the
// stream cannot be created or written.
bool EditHistoryStore(IStorage* storage, const kEditHistory& list, std::wstring& errorText);
// Appends an entry timed now (UTC).
void EditHistoryAdd(int32_t action, const std::wstring& detail, const std::wstring& userName,
                    const std::wstring& computerName, kEditHistory& list);
// Records a save: a new action-2 entry, or, when the last entry already is one, its
// time set to now in the extended ISO form.
void EditHistoryNoteSave(kEditHistory& list, const std::wstring& userName, const std::wstring& computerName);

// The stream's bytes and back. EditHistoryRead appends entries and returns false at
// the first damage (the entries before it stay appended).
std::vector<uint8_t> EditHistoryWrite(const kEditHistory& list);
bool EditHistoryRead(std::span<const uint8_t> bytes, kEditHistory& list);

// Login name and host name of this computer, at most 199 characters each.
std::wstring EditHistoryUserName();
std::wstring EditHistoryComputerName();
