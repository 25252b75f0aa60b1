// The icons that stand for scenes and the images shown while a symbol is dragged.
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/icon_layer.h"
#include "drawing/workbook.h"
#include "core/vi_color.h"
#include "shapes/style.h"
#include "shapes/text_style.h"

namespace {

// The set lives in a function-local static, built on first call, so the setter and the getter
// reach the same instance even from another static initialiser.
kSceneShapeMakers& Makers()
{
    static kSceneShapeMakers makers;
    return makers;
}

// Both extents must be zero or negative. A box of 10 by 0 is therefore not empty, while one
// collapsed to a point is.
bool Empty(const WorldRect& r) { return r.right - r.left <= 0 && r.top - r.bottom <= 0; }

// "\n" written out and "~" both break lines.
std::wstring LineBreaks(std::wstring text)
{
    // The next search starts one past the newline just put in, so replaced text is not scanned
    // again: "Common\ntip", written with a backslash and an n, loses one character and gains a
    // break.
    for (size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
        text.replace(at, 2, L"\n");
    for (wchar_t& c : text)
        if (c == L'~')
            c = L'\n';
    return text;
}

} // namespace

// Replaces the whole set at once. Passing an empty set takes the makers away, after which
// CreateSceneIcon returns null.
void kDrawing::SetSceneShapeMakers(kSceneShapeMakers makers) { Makers() = std::move(makers); }

const kSceneShapeMakers& kDrawing::SceneShapeMakers() { return Makers(); }

// The caller owns the result and must expect null: when the builder, the clone or the grouping
// gives nothing, or when no shape is left to group.
kShape* kDrawing::CreateDragImageShape(const DgmScale& targetScale)
{
    const kSceneShapeMakers& makers = Makers();
    kLayer* layer = FindLayer(L"Drag Image");
    std::unique_ptr<kShape> shape;
    bool fromSymbol = false;
    // A drag layer without extent counts as absent, so the symbol itself becomes the image.
    if (!layer || Empty(layer->GetBounds())) {
        shape.reset(CreateSymbolShape(targetScale));
        fromSymbol = true;
    } else {
        const auto& shapes = layer->GetShapes().Shapes();
        if (shapes.empty())
            return nullptr;
        if (shapes.size() == 1) {
            shape.reset(shapes.front()->Clone());
        } else {
            std::vector<kShape*> parts;
            // A non-empty property 12 keeps a shape out of the group. The filter applies to
            // several shapes; a lone shape is cloned whatever its property 12 says.
            for (kShape* s : shapes)
                if (s && s->GetProperty(12).empty())
                    if (kShape* c = s->Clone())
                        parts.push_back(c);
            if (parts.empty())
                return nullptr;
            // The clones belong to this function until makeSymbol receives them, so they are
            // deleted by hand before leaving.
            if (!makers.makeSymbol) {
                for (kShape* p : parts)
                    delete p;
                return nullptr;
            }
            shape.reset(makers.makeSymbol(parts));
        }
    }
    if (!shape)
        return nullptr;
    ApplyDefaultLaneWidthTo(*shape, targetScale);
    // Shapes taken from the drag layer keep their own fill; whitening is for the built symbol, and
    // property 21 equal to "ers" in any case exempts a kRSymb.
    if (fromSymbol) {
        if (IsKindOfNamed(*shape, "kRSymb")) {
            if (!GlobalUtil::EqualsNoCase(shape->GetProperty(21), L"ers") && makers.setSymbolFillWhite)
                makers.setSymbolFillWhite(*shape);
        } else if (IsKindOfNamed(*shape, "kArtic")) {
            viColor fill;
            // A missing fill stays missing and a fill of 0, black, stays black; other fills turn
            // white.
            if (shape->GetStyle().GetFillColor(fill) && fill.GetColor() != 0)
                shape->GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
        }
    }
    return shape.release();
}

// Strips line and fill so that nothing but the label shows, then appends a text style that the box
// owns.
void StyleIconLabelBox(kShape& box, const LOGFONTW& font, uint8_t horizontal, uint8_t vertical,
                       const std::wstring& label)
{
    box.GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    box.GetStyle().ClearFill();
    auto text = std::make_unique<ksText>(font, horizontal, vertical);
    text->SetText(label);
    text->IncludeBits |= 0x2;
    text->BkColor = viColor(-1, 0);
    text->MarginPts = 0;
    text->Constraints = 1;
    box.GetStyle().InsertAfter(std::move(text));
}

// Returns an icon owned by the caller, or null when makeIcon or makeRect is not set or a part
// cannot be made.
kShape* kDrawing::CreateSceneIcon(const std::wstring& label, const SIZE& size, const ksText& textStyle)
{
    const kSceneShapeMakers& makers = Makers();
    if (!makers.makeIcon || !makers.makeRect)
        return nullptr;
    LOGFONTW font;
    InitDefaultLogFont(font);  // the application's face, whole
    // IncludeBits tells which members of textStyle count: 0x10 the font, 0x4 the horizontal and
    // 0x8 the vertical alignment. Without its bit a member is ignored and the default here is
    // used.
    if (textStyle.IncludeBits & 0x10)
        font = textStyle.Font;
    const uint8_t horizontal = (textStyle.IncludeBits & 0x4) ? textStyle.AlignHorz : 1;
    const uint8_t vertical = (textStyle.IncludeBits & 0x8) ? textStyle.AlignVert : 0;

    std::vector<kShape*> parts;
    kShape* icon = nullptr;
    if (m_icon) {
        std::unique_ptr<kShape> copy(m_icon->Clone());
        if (!copy)
            return nullptr;
        // Set on the clone, so the scene's own icon shape stays unframed.
        copy->Exec_FlagSet(1, 0x1000, true);  // IconBorderDraw
        copy->MoveCenterTo(SPoint(0, 0));
        copy->AlignTop(0);
        const WorldRect b = copy->GetBounds();
        // Centre of the label box, one unit below the art. With a cell height of 60 and art 40
        // high: -30 - 40 - 1 = -71, so the box runs from -41 to -101 while the art ends at -40.
        const int64_t y = -(int64_t(size.cy) / 2) - (int64_t(b.top) - b.bottom) - 1;
        std::unique_ptr<kShape> box(makers.makeRect(SPoint(0, int32_t(y)), size.cx, size.cy));
        if (!box)
            return nullptr;
        StyleIconLabelBox(*box, font, horizontal, vertical, label);
        parts = {copy.release(), box.release()};
        icon = makers.makeIcon(parts);
        if (icon)
            icon->CopyPropertiesFrom(*m_icon);
    } else {
        // Centred on (28, 16), the box covers 0 to 56 across and 0 to 32 up. Label and cell size
        // play no part in this branch.
        std::unique_ptr<kShape> box(makers.makeRect(SPoint(28, 16), 56, 32));
        if (!box)
            return nullptr;
        kStyle& style = box->GetStyle();
        style.DeleteSuccessors();
        style.SetLineColorRGB(0xFF0000, 0);
        style.SetLinePattern(0);
        style.SetLineWeight(0);
        style.SetFillColorRGB(0xFFFFFF, 1, 0);
        parts = {box.release()};
        icon = makers.makeIcon(parts);
        if (icon)
            icon->CopyPropertiesFrom(*this);
    }
    // Relies on makeIcon emptying the vector when it takes the parts. A maker that kept them
    // listed would have its parts deleted here.
    for (kShape* p : parts)  // left over when no icon was made
        delete p;
    // Comes after CopyPropertiesFrom, so the drawing's name replaces any property 17 that was
    // copied.
    if (icon)
        icon->SetProperty(17, m_name);
    return icon;
}

std::unique_ptr<kDrawing> kWrkBk::BuildIconScene(const SIZE& iconCell, const ksText& captionStyle)
{
    auto scene = std::make_unique<kDrawing>(L"*Icons*", DgmScale(1, 1, 1.0, 1));
    // The default text style goes first, leaving captionStyle as the text style of the scene.
    scene->GetStyle().RemoveElement(RuntimeClassOf<ksText>());
    scene->GetStyle().InsertAfter(std::make_unique<ksText>(captionStyle));
    auto* layer = new kIconLayerEx(L"IconLayer1");
    layer->Workbook = this;
    layer->GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    layer->GetStyle().ClearFill();
    scene->Layers().AddTail(layer);

    for (kDrawing* s : GetScenes()) {
        // The label is the localized name for property 57 of the icon shape, else the scene's
        // property 19, else its name. The name also serves as default when the lookup finds
        // nothing.
        const std::wstring symbolId = s->GetIconShape() ? s->GetIconShape()->GetProperty(57) : std::wstring();
        std::wstring label;
        if (!symbolId.empty())
            label = LoadLocalizedString(L"SymbolName", symbolId, s->GetName());
        else if (!s->GetProperty(19).empty())
            label = s->GetProperty(19);
        else
            label = s->GetName();
        std::unique_ptr<kShape> icon(s->CreateSceneIcon(LineBreaks(label), iconCell, captionStyle));
        if (!icon)
            continue;
        icon->SetProperty(7, s->GetProperty(7));
        const std::wstring tipKey = icon->GetProperty(11);
        std::wstring tip;
        // A tip that starts with a digit is a key into the common tips, padded to four digits:
        // "42" is looked up as "0042".
        if (!tipKey.empty() && std::iswdigit(tipKey[0])) {
            wchar_t key[16];
            std::swprintf(key, 16, L"%04d", int(std::wcstol(tipKey.c_str(), nullptr, 10)));
            tip = LineBreaks(LoadLocalizedString(L"SymbolTipCommon", key, L""));
        }
        if (tip.empty() && !symbolId.empty())
            tip = LineBreaks(LoadLocalizedString(L"SymbolTip", symbolId, L""));
        // With no tip found, property 11 keeps what the icon was given, so a tip written out as
        // text survives.
        if (!tip.empty())
            icon->SetProperty(11, tip);
        // The first drawing's icon in front: icons count from the front when dragged
        // and are laid out front first.
        layer->AddShapeAtBack(icon.release(), false);
    }
    return scene;
}
