// Attachment streams for image shapes.
#include "document/doc_image_host.h"

#include <sstream>

#include "document/dossek_doc.h"

bool kDocImageHost::ReadAttachmentStream(CDossekDoc* document, const std::wstring& guid, const std::wstring& stream,
                                         std::vector<uint8_t>& out, std::wstring& error)
{
    // Emptied first, so a failed read cannot leave the bytes of an earlier picture with the
    // caller.
    out.clear();
    if (!document)
        return kImageHost::ReadAttachmentStream(document, guid, stream, out, error);
    std::ostringstream bytes;
    if (!document->OpenLinkedAttachmentStream(guid, stream, bytes, error)) {
        // An empty error text selects the base host's answer for no document; with a text, the
        // failure goes straight back to the caller.
        if (error.empty()) // a case never saved has no attachment storages
            return kImageHost::ReadAttachmentStream(nullptr, guid, stream, out, error);
        return false;
    }
    const std::string s = std::move(bytes).str();
    out.assign(s.begin(), s.end());
    return true;
}

bool kDocImageHost::IsReadOnly(const CDossekDoc* document) const
{
    // No document counts as writable.
    return document && document->IsReadOnly();
}
