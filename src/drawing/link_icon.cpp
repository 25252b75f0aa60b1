// Attachment link icons: small symbols standing for an attachment of the case.
#include <algorithm>

#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "shapes/drawing_context.h"
#include "shapes/text_style.h"

namespace {
// Builds the shape that stands for an attachment on a target drawing. The installed source gives
// the icon's scene, which is brought to the target's scale, sized against the drawing's content
// for scene types 4 and 5, and made into a symbol that the installed maker turns into a link. The
// result is null when a hook is missing or a step yields nothing.
kLayer::LinkSceneSource& LinkSceneSourceSlot()
{
    static kLayer::LinkSceneSource source;
    return source;
}
kLayer::LinkSymbolMaker& Maker()
{
    static kLayer::LinkSymbolMaker maker;
    return maker;
}
} // namespace

void kLayer::SetLinkSceneSource(LinkSceneSource source) { LinkSceneSourceSlot() = std::move(source); }
void kLayer::SetLinkSymbolMaker(LinkSymbolMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<kShape> kLayer::CreateLinkIcon(kDrawing& target, const std::wstring& iconName,
                                               const std::wstring& linkText)
{
    if (!LinkSceneSourceSlot() || !Maker())
        return nullptr;
    const int32_t type = target.GetSceneType();
    // CAMERA becomes CAMERA_P for types 2 and 5 and CAMERA_C for type 4. There is no fallback to
    // the plain name when a variant is missing.
    std::wstring name = iconName;
    if (type == 2 || type == 5)
        name += L"_P";
    else if (type == 4)
        name += L"_C";
    std::unique_ptr<kDrawing> scene = LinkSceneSourceSlot()(name);
    if (!scene)
        return nullptr;
    scene->SetProperty(8, L"links.qlms");
    scene->RescaleTo(target.GetScale());
    if (type == 4 || type == 5) {
        // Link icons are left out, so icons placed earlier do not affect the size of new ones. If
        // nothing else is on the first layer, the whole drawing is measured.
        WorldRect ref{};
        const std::vector<kLayer*> layers = target.GetLayers();
        if (!layers.empty())
            for (kShape* s : layers.front()->GetShapes().Shapes())
                if (!IsKindOfNamed(*s, "kLinkSymb"))
                    RectUnion(ref, s->GetBounds());
        if (layers.empty() || (ref.right - ref.left == 0 && ref.top - ref.bottom == 0))
            ref = target.GetBounds();
        CSettingsMgr* store = DgmScale::Environment().userSettings;
        const int divisor = store ? store->GetProfileIntW(L"Symbols", L"CameraIconSizingDivisor", 20) : 20;
        const WorldRect ib = scene->GetBounds();
        const int32_t iconW = ib.right - ib.left;
        const int32_t refW = ref.right - ref.left, refH = ref.top - ref.bottom;
        // For content 8000 by 4000 and divisor 20 the icon should be 400 wide, so one of 100 is
        // scaled by 4. A divisor of 0 or less turns the sizing off.
        if (iconW > 0 && divisor > 0 && (refW > 0 || refH > 0))
            scene->Scale(double(std::max(refW, refH) / divisor) / double(iconW));
    }
    std::unique_ptr<kShape> symbol(scene->CreateSymbolShape(target.GetScale()));
    scene.reset();
    if (!symbol)
        return nullptr;
    std::unique_ptr<kShape> link = Maker()(*symbol, linkText);
    if (!link)
        return nullptr;
    if (!link->GetStyle().FindText()) {
        LOGFONTW font;
        InitDefaultLogFont(font);
        font.lfHeight = -240;
        font.lfCharSet = 1;
        uint8_t h = 1, v = 1;
        // The style in force replaces only those defaults that its IncludeBits mark as set.
        if (const ksText* inForce = target.GetEffectiveTextStyle({uint32_t(GetId())})) {
            if (inForce->IncludeBits & 4)
                h = inForce->AlignHorz;
            if (inForce->IncludeBits & 8)
                v = inForce->AlignVert;
            if (inForce->IncludeBits & 16)
                font = inForce->Font;
        }
        link->GetStyle().FindOrAddText(font, h, v);
    }
    return link;
}
