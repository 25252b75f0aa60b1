// Writes the install's signal palette file: one drawing per signal layout ("TRSIG_LAYOUT"
// with the layout letter and lamp count) and per lamp type ("TRSIG_BALLTYPE" with the
// type number), each with its "Symbol" layer naming the command and an icon drawn in
// pixels. The form view builds the palette's icon scene from it.
// Usage: make_ltseq_icons <ltseq.qlms>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "lines/r_symb.h"
#include "platform/win32/unicode.h"

void InstallSceneShapeMakers();

namespace {

constexpr COLORREF kHousing = 0x303030, kRed = 0x0000FF, kYellow = 0x00CCFF, kGreen = 0x00FF00, kLine = 0;
constexpr int32_t kLamp = 12, kGap = 3;

kShape* Filled(kShape* shape, COLORREF fill)
{
    shape->GetStyle().SetLineColorRGB(kLine, 0);
    shape->GetStyle().SetFillColorRGB(fill, 1, 0);
    return shape;
}

kShape* Lamp(const SPoint& centre, COLORREF fill) { return Filled(new kCfWrap(new cfCirc(centre, kLamp / 2)), fill); }

// A signal head: the housing with its lamps at the given centres, red first, yellow, then
// green for the rest.
std::vector<kShape*> Head(int32_t width, int32_t height, const std::vector<SPoint>& lamps)
{
    std::vector<kShape*> parts{Filled(new kCfWrap(new cfRect(SPoint(0, 0), width, height, 0)), kHousing)};
    for (size_t i = 0; i < lamps.size(); ++i)
        parts.push_back(Lamp(lamps[i], i == 0 ? kRed : i == 1 ? kYellow : kGreen));
    return parts;
}

std::vector<kShape*> Column(int n, bool vertical)
{
    const int32_t length = n * kLamp + (n + 1) * kGap, across = kLamp + 2 * kGap;
    std::vector<SPoint> lamps;
    for (int i = 0; i < n; ++i) {
        const int32_t at = length / 2 - kGap - kLamp / 2 - i * (kLamp + kGap);
        lamps.push_back(vertical ? SPoint(0, at) : SPoint(-at, 0));
    }
    return vertical ? Head(across, length, lamps) : Head(length, across, lamps);
}

std::vector<kShape*> Doghouse()
{
    const int32_t step = kLamp + kGap;
    return Head(2 * kLamp + 3 * kGap, 3 * kLamp + 4 * kGap,
                {SPoint(0, step), SPoint(-step / 2, 0), SPoint(-step / 2, -step), SPoint(step / 2, 0),
                 SPoint(step / 2, -step)});
}

// A lamp of a type: a ball, or a green arrow turned as the field turns it.
std::vector<kShape*> LampType(int type)
{
    std::vector<kShape*> parts{Filled(new kCfWrap(new cfRect(SPoint(0, 0), 24, 24, 0)), kHousing)};
    if (type == 0) {
        parts.push_back(Lamp(SPoint(0, 0), kGreen));
        return parts;
    }
    const double angle = type == 1 ? M_PI / 2 : type == 2 ? M_PI / 4 : type == 4 ? -M_PI / 4 : type == 5 ? -M_PI / 2 : 0;
    static const double kOutline[][2] = {{0, 9}, {-6, 3}, {-3, 3}, {-3, -9}, {3, -9}, {3, 3}, {6, 3}};
    std::vector<SPoint> points;
    for (const auto& p : kOutline)
        points.emplace_back(int32_t(std::lround(p[0] * std::cos(angle) - p[1] * std::sin(angle))),
                            int32_t(std::lround(p[0] * std::sin(angle) + p[1] * std::cos(angle))));
    parts.push_back(Filled(new kCfWrap(new cfPolyg(points)), kGreen));
    return parts;
}

void AddScene(CDossekDoc& doc, const std::wstring& name, const std::wstring& command, const std::wstring& value,
              std::vector<kShape*> parts)
{
    auto* scene = new kDrawing(name, DgmScale(1, 1, 1.0, 1));
    kLayer* symbol = scene->AddLayer(L"Symbol");
    symbol->SetProperty(1, command);
    symbol->SetProperty(2, value);
    // The form view takes command drags that show the camera cursor.
    symbol->SetProperty(25, L"CAMERA");
    auto icon = std::make_unique<kRSymb>(parts);
    icon->Rebuild();
    scene->SetIconShape(std::move(icon));
    doc.GetWorkbook()->Scenes().AddTail(scene);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ltseq_icons <ltseq.qlms>\n");
        return 2;
    }
    InstallSceneShapeMakers();
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    CDossekDoc doc;
    for (int n : {3, 4, 5})
        AddScene(doc, L"V" + std::to_wstring(n), L"TRSIG_LAYOUT", L"V" + std::to_wstring(n), Column(n, true));
    for (int n : {3, 4})
        AddScene(doc, L"H" + std::to_wstring(n), L"TRSIG_LAYOUT", L"H" + std::to_wstring(n), Column(n, false));
    AddScene(doc, L"D5", L"TRSIG_LAYOUT", L"D5", Doghouse());
    for (int type = 0; type <= 5; ++type)
        AddScene(doc, L"T" + std::to_wstring(type), L"TRSIG_BALLTYPE", std::to_wstring(type), LampType(type));
    if (!doc.StoreToFile(Unicode::FromUtf8(out.string()))) {
        std::fprintf(stderr, "make_ltseq_icons: cannot write %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
