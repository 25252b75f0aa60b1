// Scenes made ready when they enter a workbook, and the layer and scale upgrade of
// diagrams.
#include <cmath>
#include <cstdlib>

#include "core/model_build.h"
#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "shapes/broadcast.h"
#include "shapes/cmd_machine.h"
#include "shapes/style.h"
#include "shapes/text_style.h"

namespace {

constexpr uint16_t kPrepIconLabelProp = 30;
constexpr uint16_t kPrepSceneTypeProp = 82;
// The same DrawingFlags bit as kTextCalcPending in drawing_render.cpp: PrepareScene sets it here
// and ApplyTextHeightProperty tests and clears it there, so the two constants have to change
// together.
constexpr uint32_t kPrepTextCalcPending = 0x1;  // flag group 2

int PrepSetting(const wchar_t* section, const wchar_t* key, int def)
{
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    return store ? store->GetProfileIntW(section, key, def) : def;
}

// The text height a prepared scene takes: [Fonts] ImageTextHeight for an image page,
// else TextHeight; the rendering library reads no settings.
std::wstring PrepTextHeight(bool imagePage)
{
    const std::wstring fallback = L"10 pts";
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    if (ModelBuild::IsRenderingLibrary() || !store)
        return fallback;
    // An entry stored as an empty string gives the fallback too, so the caller gets a height text
    // in either case.
    const std::wstring v = store->GetProfileStringW(L"Fonts", imagePage ? L"ImageTextHeight" : L"TextHeight", fallback);
    return v.empty() ? fallback : v;
}

} // namespace

// The order matters after the type is settled: the upgrade can replace m_scale, so the font height
// is set against the scale that results, and centring comes before the rotation.
void kDrawing::PrepareScene(const std::wstring& name, int16_t rotationDegrees)
{
    SetName(name);
    SetProperty(kPrepIconLabelProp, L"");
    if (GetProperty(kPrepSceneTypeProp).empty()) {
        const wchar_t* type = L"3";
        // The order of this table decides, not the order of the drawing's layers: with both Form
        // Entry and Person present the type is 1. A scene with none of these layers gets 3, and a
        // type already stored is kept.
        static const std::pair<const wchar_t*, const wchar_t*> kByLayer[] = {
            {L"Form Entry", L"1"}, {L"Person", L"2"}, {L"Circuit", L"4"}, {L"Vehicle", L"5"}, {L"Milveh", L"5"}};
        for (const auto& [layer, code] : kByLayer)
            if (FindLayer(layer)) {
                type = code;
                break;
            }
        SetProperty(kPrepSceneTypeProp, type);
    }
    if (GetSceneType() == 1) {
        if (FormHooks().prepareRows)
            FormHooks().prepareRows(*this);
        // Forms end here, so they get no layer or scale upgrade, no centring, no rotation and no
        // stripe broadcast.
        return;
    }
    UpgradeDiagram();
    ApplyPendingLaneWidth();
    SetFontHeight(PrepTextHeight(GetSceneType() == 10), m_scale);
    DrawingFlags |= kPrepTextCalcPending;
    MoveCenterTo(SPoint{0, 0});
    if (rotationDegrees != 0) {
        // The sums are widened to 64 bits, because left plus right can pass the 32-bit range for
        // far coordinates.
        const WorldRect b = GetBounds();
        RotateAbout(rotationDegrees * 3.141592653589793 / 180,
                    SPoint{int32_t((int64_t(b.left) + b.right) / 2), int32_t((int64_t(b.top) + b.bottom) / 2)});
    }
    kBroadcastResources record;
    Ntfy_Broadcast(std::wstring(BroadcastCode::ConformStripes), L"", record);
}

void kDrawing::UpgradeDiagram()
{
    UpgradeDiagramLayers();
    UpgradeDiagramScale();
}

void kDrawing::UpgradeDiagramLayers()
{
    const bool useFm = PrepSetting(L"DrawingLayers", L"UseFieldMeasurements", 1) != 0;
    // Only drawings with a Streets layer are touched. The setting adds a missing Field
    // Measurements layer, and switching it off removes the layer only while its bounds are empty,
    // so drawn content is not lost.
    if (FindLayer(L"Streets")) {
        kLayer* fm = FindLayer(L"Field Measurements");
        if (!useFm && fm && fm->GetBounds().IsEmpty()) {
            DeleteLayer(L"Field Measurements");
        } else if (useFm && !fm) {
            kLayer* layer = AddLayer(L"Field Measurements");
            kStyle& style = layer->GetStyle();
            style.SetLineColorRGB(0xFF0000, 0);
            style.SetLinePattern(0);
            style.SetLineWeight(0);
            style.SetFillColorRGB(0xFFFFFF, 1, 0);
            // Black text in the drawing's own font (the default font when it sets none).
            LOGFONTW font;
            const ksText* inForce = GetEffectiveTextStyle({});
            if (inForce && (inForce->IncludeBits & 16))
                font = inForce->Font;
            else
                InitDefaultLogFont(font);
            auto text = std::make_unique<ksText>();
            text->SetTextColor(viColor(0, 0));
            text->SetFont(font);
            style.InsertAfter(std::move(text));
            // Colour and font are in place before this call, which supplies what the layer has not
            // set itself, such as the text alignment.
            style.InheritFrom(GetStyle());
        }
        if (kLayer* sat = FindLayer(L"Sat Image"))
            sat->SetName(L"Map");
    }
}

void kDrawing::UpgradeDiagramScale()
{
    const DgmScale old = GetScale();
    DgmScale upgraded = old;
    const int luPerFoot = PrepSetting(L"GDI", L"LuPerFoot", 762), luPerMeter = PrepSetting(L"GDI", L"LuPerMeter", 2500);
    // Scales are only raised, and only when both units are 2 or both are 3. With the default of
    // 762, 100 units become 762 and 1000 stay. The first case also sets the ratio to 20, while the
    // second keeps its own; the cap of 32767 keeps the cast to int16_t in range.
    if (old.paperUnit == 2 && old.worldUnit == 2 && old.unitsPerUnit < luPerFoot)
        upgraded = DgmScale(2, 2, 20.0, int16_t(std::min(luPerFoot, 32767)));
    else if (old.paperUnit == 3 && old.worldUnit == 3 && old.unitsPerUnit < luPerMeter)
        upgraded = DgmScale(3, 3, old.ratio, int16_t(std::min(luPerMeter, 32767)));
    if (upgraded == old)
        return;
    const double ratio = DgmScale::ConversionRatio(old, upgraded);
    const double limit = CmdSettings().coordinateMax / 2.0;
    const WorldRect b = GetBounds();
    // If one edge would reach half the coordinate limit after conversion, the whole upgrade is
    // dropped and the drawing keeps its old scale and coordinates.
    for (int32_t c : {b.left, b.top, b.right, b.bottom})
        if (std::fabs(c * ratio) >= limit)
            return;
    RescaleTo(upgraded);
}
