#pragma once
// The "Attachments" storage of a case file or pending docfile: one sub-storage per
// attachment (found by its class id, the attachment's GUID) holding "Contents",
// "WorkBk" and optionally "Thumbnail", and the ".Directory" stream, one archived wide
// string holding the directory XML:
//   <AttachmentList><Attachment Name Type ID CmdIndc Order/>...</AttachmentList>
// Loading rebuilds the attachments collection from the storage; saving writes the
// directory and the workbooks that changed; copying moves sub-storages between roots.
// An entry whose workbook cannot be read is skipped, logged and carried unchanged into
// the next directory, so that no save drops or destroys it.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CObject;
class CDossekDoc;
class IStorage;
class kAttachColl;
class kDrawing;
class kWrkBk;

inline constexpr wchar_t kAttachmentsStorageName[] = L"Attachments";
inline constexpr wchar_t kAttachDirectoryStreamName[] = L".Directory";

// The three stream operations: 1 done, 0 failed with errorText naming the stream and
// the storage. ReadStringStream empties text first and fails without an error text
// when the stream cannot be opened.
int WriteStringStream(IStorage* storage, std::wstring_view streamName, const std::wstring& text,
                      std::wstring& errorText);
int ReadStringStream(IStorage* storage, std::wstring_view streamName, std::wstring& text, std::wstring& errorText);
// Writes object with WriteObject through an archive whose document is document.
int WriteObjectStream(IStorage* storage, std::wstring_view streamName, const CObject* object, void* document,
                      std::wstring& errorText);

// One Attachment element of the directory.
struct kAttachDirEntry {
    std::wstring name, type, id, cmdIndc, order;
    friend bool operator==(const kAttachDirEntry&, const kAttachDirEntry&) = default;
};
// The Attachment elements of a directory text in document order; false when the text
// is not a well-formed directory (entries then holds what was found).
bool ParseAttachmentDirectory(const std::wstring& xml, std::vector<kAttachDirEntry>& entries);
std::wstring BuildAttachmentDirectory(const std::vector<kAttachDirEntry>& entries);

// An entry that could not be loaded, carried into the next directory in front of the
// workbook that was at its position.
struct kCarriedAttachment {
    kAttachDirEntry entry;
    size_t position = 0;
    std::wstring reason;
};

// What the document keeps beside its attachments collection.
struct kAttachmentState {
    // GUID texts of sub-storages that no longer belong to the case.
    std::vector<std::wstring> deleted;
    std::vector<kCarriedAttachment> carried;
};

// Icons and thumbnails of attachment workbooks (the program installs kAttachmentIcons,
// attach_icons.h); without a handler none are refreshed, stored or read.
class IAttachmentIcons {
public:
    virtual ~IAttachmentIcons() = default;
    // Makes the icon of the scene again when it is older than the scene.
    virtual void RefreshIcon(kDrawing& scene, CDossekDoc* document) = 0;
    // The icon's bytes into a "Thumbnail" stream of the attachment's sub-storage.
    virtual void StoreThumbnail(kWrkBk& workbook, IStorage& subStorage) = 0;
    // The icon's bytes from its thumbnail stream.
    virtual void LoadThumbnail(kWrkBk& workbook, IStorage& subStorage) = 0;
};
void SetAttachmentIcons(std::shared_ptr<IAttachmentIcons> handler);

// Empties the collection and the carried entries and rebuilds them from root's
// "Attachments"; sub-storages the directory does not name are appended to the deleted
// list. Without a directory that reads, nothing is loaded and every sub-storage is
// carried. Always 1. docPath names the case in log lines; document becomes the archives' document.
int AttachmentWorkbooksLoad(IStorage* root, kAttachColl& attachments, kAttachmentState& state,
                            const std::wstring& docPath, bool loadThumbnails, std::wstring& errorText,
                            void* document = nullptr);
// Writes the directory and every changed workbook into root's "Attachments" (created
// when missing). 1 done, 0 failed with errorText (no directory written then). A
// workbook without a sub-storage is logged at ERR and named in warningText.
int AttachmentWorkbooksSave(IStorage* root, kAttachColl& attachments, kAttachmentState& state,
                            std::wstring& errorText, std::wstring& warningText, void* document = nullptr);
// Copies the attachment sub-storages of from's "Attachments" into to's, leaving out
// those on the deleted list; with copyDirectory also the directory. 1 done, 0 failed.
// A sub-storage that does not read whole is carried with what reads of it (or left out
// when it cannot be opened at all), logged at WRN and named in warningText; only a
// target that cannot be written fails.
int CopyAttachments(IStorage* from, IStorage* to, bool copyDirectory, const std::vector<std::wstring>& deleted,
                    std::wstring& errorText, std::wstring& warningText);
