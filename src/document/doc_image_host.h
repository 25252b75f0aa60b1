#pragma once
// The case document's part of the image shape's host: a picture attached to a case
// reads its bytes from the attachment's sub-storage (saved case file or pending
// docfile). The application's image host derives from it and adds the windows.
#include "lines/image_host.h"

class kDocImageHost : public kImageHost {
public:
    bool ReadAttachmentStream(CDossekDoc* document, const std::wstring& guid, const std::wstring& stream,
                              std::vector<uint8_t>& out, std::wstring& error) override;
    bool IsReadOnly(const CDossekDoc* document) const override;
};
