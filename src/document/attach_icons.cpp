/*
 * Keeps the icon of an attachment's first scene outside the archived workbook, and supplies icon
 * scenes from a links file. On save, RefreshIcon has to run before StoreThumbnail so that the
 * stream gets the current picture. On load, the workbook is read first, because its icon names the
 * stream to fetch.
 */
#include "document/attach_icons.h"

#include <cwchar>

#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/dossek_storage.h"
#include "drawing/drawing.h"
#include "drawing/workbook_coll.h"
#include "figures/bitmap_shape.h"

namespace {

constexpr uint16_t kPropGuid = 60;
constexpr uint16_t kPropIconCount = 83;
constexpr uint16_t kPropThumbnailStream = 11201;
constexpr uint64_t kMaxThumbnailBytes = uint64_t(64) << 20;

// Null when there is no scene, no icon, or an icon that is not a bitmap; the callers then do
// nothing.
kBM* FirstSceneBitmapIcon(kWrkBk& workbook)
{
    kDrawing* first = workbook.GetSceneAt(0);
    return first ? dynamic_cast<kBM*>(first->GetIconShape()) : nullptr;
}

} // namespace

void kAttachmentIcons::RefreshIcon(kDrawing& scene, CDossekDoc* document)
{
    // The property is text, and wcstol reads an empty one as 0, so an icon without a count is
    // current only while the scene's counter is 0.
    if (scene.GetIconShape() &&
        std::wcstol(scene.GetProperty(kPropIconCount).c_str(), nullptr, 10) != scene.GetChangeCounter())
        scene.MakeIconFromImageLayer(document);
}

void kAttachmentIcons::StoreThumbnail(kWrkBk& workbook, IStorage& subStorage)
{
    if (kBM* icon = FirstSceneBitmapIcon(workbook))
        icon->SaveToStorage(subStorage, workbook.GetProperty(kPropGuid), L"Thumbnail");
}

void kAttachmentIcons::LoadThumbnail(kWrkBk& workbook, IStorage& subStorage)
{
    kBM* icon = FirstSceneBitmapIcon(workbook);
    if (!icon || icon->Path().empty())
        return;
    const std::wstring name = icon->GetProperty(kPropThumbnailStream);
    StreamPtr stream;
    if (name.empty() || FAILED(subStorage.OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream)) || !stream)
        return;
    std::vector<uint8_t> bytes;
    if (FAILED(DossekStorage::ReadStreamBytes(*stream, bytes, kMaxThumbnailBytes))) {
        LOG_ERR(L"Thumbnail " + name + L" of attachment " + icon->Path() + L" cannot be read");
        return;
    }
    icon->SetFileBytes(std::move(bytes));
}

void InstallAttachmentIcons() { SetAttachmentIcons(std::make_shared<kAttachmentIcons>()); }

void InstallLinkIconScenes()
{
    kLayer::SetLinkSceneSource([](const std::wstring& sceneName) -> std::unique_ptr<kDrawing> {
        const std::wstring path = FileUtil::JoinPath(ExpandFolderTokens(L"&SysFldr"), L"links.qlms");
        // Ownership is handed on in two steps: the workbook is detached before the document is
        // destroyed, then the scene before the workbook is. The file is read again on every call.
        std::unique_ptr<kWrkBk> book;
        {
            CDossekDoc doc;
            std::wstring error;
            if (!doc.LoadFromFile(path, error))
                return nullptr;
            book.reset(doc.DetachWorkbook());
        }
        return book ? std::unique_ptr<kDrawing>(book->DetachSceneByName(sceneName)) : nullptr;
    });
}
