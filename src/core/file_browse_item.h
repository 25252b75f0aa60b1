#pragma once
// kFileBrowseItem: one file about to be added to a case as an attachment.
#include <cstdint>
#include <memory>
#include <string>

struct kFileBrowseItem {
    kFileBrowseItem() = default;
    kFileBrowseItem(std::wstring sourcePath, std::wstring displayName, std::wstring typeText, int64_t size)
        : sourcePath(std::move(sourcePath)), displayName(std::move(displayName)), typeText(std::move(typeText)),
          sizeBytes(size)
    {
    }
    virtual ~kFileBrowseItem() = default;

    std::wstring sourcePath;
    std::wstring displayName; // the name the attachment gets
    std::wstring typeText;    // the file type's description
    int64_t sizeBytes = 0;
    bool flag1 = false;
    bool flag2 = false;
    std::shared_ptr<void> data; // caller's companion object
    std::wstring attachmentKey; // receives the new attachment's GUID
};
using kFileBrowseItemPtr = std::shared_ptr<kFileBrowseItem>;
