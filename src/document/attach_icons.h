#pragma once
// The attachment icons of a case: a stale icon of an attachment's first scene is made
// again from its "Image" layer at save time, a bitmap icon is written into the
// attachment's "Thumbnail" stream (its workbook then archives no bytes of it) and read
// back from there when the case opens.
#include "document/attach_storage.h"

class kAttachmentIcons : public IAttachmentIcons {
public:
    void RefreshIcon(kDrawing& scene, CDossekDoc* document) override;
    void StoreThumbnail(kWrkBk& workbook, IStorage& subStorage) override;
    void LoadThumbnail(kWrkBk& workbook, IStorage& subStorage) override;
};

// Installs kAttachmentIcons for every case of the process.
void InstallAttachmentIcons();

// Serves kLayer's link icons: the icon scene of that name from "links.qlms" in the
// program's system folder; null when the file or the scene is missing.
void InstallLinkIconScenes();
