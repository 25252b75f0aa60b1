// Evidence links of a new case replaced by the pictures of their attachments.
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"

namespace {
// Swaps each fiEvidLink shape of a layer for a copy of the picture its attachment holds.
// AttachmentPicture looks the picture up by the link's attachment name, the installed fitter sizes
// a clone of it, and the clone then takes the link's place in the list. A link for which one of
// these steps fails stays as it was.
kLayer::PictureFitter& Fitter()
{
    static kLayer::PictureFitter fitter;
    return fitter;
}

constexpr uint16_t kAttachmentItemName = 95;
constexpr uint32_t kHideInFrmEditor = 0x4000000;  // flag group 1

// The first picture of the attachment's first drawing's "Image" layer.
kShape* AttachmentPicture(const kAttachColl& attachments, const std::wstring& name)
{
    kWrkBk* book = nullptr;
    if (!attachments.FindByProperty(17, name, book) || !book)
        return nullptr;
    kDrawing* scene = book->GetSceneAt(0);
    if (!scene)
        return nullptr;
    scene->UnpackLayers();
    kLayer* images = scene->FindLayer(L"Image");
    // The name is compared again after the lookup, so only a layer spelt exactly "Image" is used.
    if (!images || images->GetName() != L"Image")
        return nullptr;
    for (kShape* s : images->GetShapes().Shapes())
        if (IsKindOfNamed(*s, "kImage"))
            return s;
    return nullptr;
}
} // namespace

void kLayer::SetPictureFitter(PictureFitter fitter) { Fitter() = std::move(fitter); }

void kLayer::ReplaceEvidenceLinksWithImages(const kAttachColl& attachments)
{
    // The links are gathered first because the loop below adds to and removes from the list walked
    // here.
    std::vector<kShape*> links;
    for (kShape* s : m_shapes.Shapes())
        if (IsKindOfNamed(*s, "fiEvidLink"))
            links.push_back(s);
    for (kShape* link : links) {
        const std::wstring name = link->GetProperty(kAttachmentItemName);
        if (name.empty())
            continue;
        const kShape* picture = AttachmentPicture(attachments, name);
        if (!picture || !Fitter())
            continue;
        std::unique_ptr<kShape> copy(picture->Clone());
        if (!copy)
            continue;
        WorldRect rect = link->GetBounds();
        RectFitAspect(rect, picture->GetBounds());
        if (!Fitter()(*copy, rect))
            continue;
        copy->ReleaseTransient();
        copy->Exec_FlagSet(1, kHideInFrmEditor, link->Qry_Flag(1, kHideInFrmEditor) != 0);
        // The id is read while the link still exists. The copy goes in after the link, which marks
        // the place, and only then is the link removed and freed.
        const int32_t linkId = link->GetId();
        m_shapes.AddAfterId(copy.release(), linkId);
        delete RemoveShape(linkId);
    }
}
