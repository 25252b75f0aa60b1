// ombrel_make_fixture <folder>: writes the fixture of the library's end-to-end test
// through the model and the legacy document writer, so no binary fixture is in the tree.
//   families.kmw    a legacy document whose one diagram (an incident scene) holds every
//                   family the library converts from these classes, one layer each
//   families.block  that diagram archived alone with its class (convertSingleDiagram)
//   families.json   per layer: its name and the model's bounds of its shapes
//   photo.jpg       the bytes of the unturned photograph as stored
// Exits 0 when everything was written, else 1 with the reason on stderr.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "capture/image/is_image.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/offset_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly.h"
#include "lines/artic.h"
#include "lines/free_stripe.h"
#include "lines/image.h"
#include "lines/link_symb.h"
#include "lines/ln_symb.h"
#include "lines/ln_wrap.h"
#include "lines/multi_fig_wrap.h"
#include "lines/r_symb.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "platform/win32/unicode.h"
#include "shapes/text_style.h"
#include "streets/street.h"
#include "streets/street_components.h"
#include "structures/countertop.h"
#include "structures/structure.h"
#include "structures/wall.h"
#include "structures/wall_elements.h"

namespace {

// The conversion's own scale (762 units a foot), so the library rescales nothing and
// the bounds below are those of the written SVG.
DgmScale FixtureScale() { return DgmScale(2, 2, 20.0, 762); }

void FixtureText(kShape& shape, const std::wstring& text, int32_t height)
{
    LOGFONTW font{};
    font.lfHeight = -height;
    font.SetFaceName(L"Arial");
    shape.GetStyle().FindOrAddText(font, 1, 1)->TheText = text;
}

kCfWrap* FixtureBox(int32_t x, int32_t y, int32_t w, int32_t h, double turn = 0.0)
{
    auto* box = new kCfWrap(new cfRect(SPoint(x, y), w, h, turn));
    box->GetStyle().SetLineWeight(120);
    return box;
}

Matrix FixturePlacement(double turn, const SPoint& at)
{
    Matrix r;
    r.MakeRotationAbout(turn, SPoint(0, 0));
    Matrix t(3, 3);
    t.MakeTranslation(at.x, at.y);
    return r * t;
}

// ---- the families, each on its own layer in its own part of the sheet ------------------

// A placed symbol of two boxes turned by 0.6 about (7000, 94000), with a text.
void AddPlacedSymbol(kLayer& layer)
{
    std::vector<kShape*> parts{FixtureBox(0, 0, 8000, 3000), FixtureBox(2500, 0, 2000, 6000)};
    auto* symbol = new kRSymb(parts);
    symbol->SymbolMatrix = FixturePlacement(0.6, SPoint(7000, 94000));
    symbol->Rebuild();
    FixtureText(*symbol, L"Bed", 120);
    layer.GetShapes().AddTail(symbol);
}

// A linked symbol standing for a photograph of the case (a camera symbol).
void AddLinkedSymbol(kLayer& layer)
{
    std::vector<kShape*> parts{FixtureBox(0, 0, 6000, 4000), FixtureBox(0, 0, 2000, 2000)};
    kRSymb source(parts);
    source.SymbolMatrix = FixturePlacement(0.0, SPoint(27000, 94000));
    source.Rebuild();
    auto* link = new kLinkSymb(source, L"{E2E-PHOTO-1}");
    link->SetProperty(32, L"C:\\Symbols\\Camera.sym");
    layer.GetShapes().AddTail(link);
}

// A symbol line along (40000, 92000)-(55000, 96000): a repeated unit, a band and a text.
void AddSymbolLine(kLayer& layer)
{
    const olLn path(SPoint(40000, 92000), SPoint(55000, 96000));
    auto* line = new kLnSymb();
    line->SetOutline(new olLn(path));
    const cfRect unit(SPoint(0, 0), 600, 1500, 0.0);
    line->Parts.AddTail(new kMultiFigWrap(unit, path, 1500, 0, 150));
    line->Parts.AddTail(new kMultiFigWrap(cfRect(SPoint(0, 0), 300, 600, 0.0), path, 1000, 1200, -1));
    line->GetStyle().SetLineWeight(120);
    FixtureText(*line, L"Fence", 120);
    line->Recalc();
    layer.GetShapes().AddTail(line);
}

// A tractor with a bar in front and a trailer behind, turned by 0.5 about the hitch,
// placed at (68000, 94000) turned by 0.4. The trailer's handle joint names no part.
void AddVehicle(kLayer& layer)
{
    auto* vehicle = new kArtic();
    vehicle->parts.AddTail(FixtureBox(2000, 0, 4000, 2000));
    vehicle->parts.AddTail(FixtureBox(-1500, 0, 3000, 1800));
    vehicle->parts.AddTail(FixtureBox(4500, 0, 1000, 400));
    vehicle->primaryPartId = 1;
    vehicle->joints.push_back(std::make_unique<kArticConn>(1, 2, SPoint(0, 0)));
    vehicle->joints.push_back(std::make_unique<kArticConn>(2, 0, SPoint(-3000, 0)));
    vehicle->joints.push_back(std::make_unique<kArticConn>(1, 3, SPoint(4000, 0)));
    vehicle->IndexJoints();
    vehicle->poseEvents.push_back(std::make_unique<kArticEvCR>(2, 0.5));
    vehicle->placement = FixturePlacement(0.4, SPoint(68000, 94000));
    vehicle->ComputeModelBounds();
    vehicle->RebuildPose();
    layer.GetShapes().AddTail(vehicle);
}

std::vector<uint8_t> FixturePicture(uint32_t w, uint32_t h, uint32_t format)
{
    CISImageEx image;
    image.Allocate(w, h, 24);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            p[0] = uint8_t(x * 255 / w);
            p[1] = 60;
            p[2] = uint8_t(y * 255 / h);
        }
    std::vector<uint8_t> bytes;
    image.EncodeToMemory(bytes, format);
    return bytes;
}

// Two photographs: a JPEG as stored at (80000..88000, 90000..95000) and one turned a
// quarter at about (95000, 94000).
bool AddPhotos(kLayer& layer, std::vector<uint8_t>& stored)
{
    stored = FixturePicture(160, 100, 1);
    std::vector<uint8_t> copy = FixturePicture(160, 100, 1);
    if (stored.empty() || copy.empty())
        return false;
    auto* plain = new kImage(std::vector<uint8_t>(stored), WorldRect{80000, 95000, 88000, 90000});
    plain->FormatCode = 1;
    layer.GetShapes().AddTail(plain);
    auto* turned = new kImage(std::move(copy), WorldRect{91000, 96000, 99000, 91000});
    turned->FormatCode = 1;
    turned->SetFigure(new cfRect(SPoint(95000, 93500), 8000, 5000, std::numbers::pi / 2));
    layer.GetShapes().AddTail(turned);
    return true;
}

// A house of four walls (1000..29000, 46000..64000) with a doorway, a door of every kind
// and two windows, and a text.
void AddStructure(kLayer& layer)
{
    const SPoint corners[4] = {{1000, 46000}, {29000, 46000}, {29000, 64000}, {1000, 64000}};
    std::vector<kShape*> walls;
    for (int i = 0; i < 4; ++i)
        walls.push_back(new seWall(corners[i], corners[(i + 1) % 4]));
    auto* structure = new scStructure(walls);
    structure->GetStyle().SetLineWeight(300);
    std::vector<kShape*> wallShapes(structure->Walls.Shapes().begin(), structure->Walls.Shapes().end());
    struct Placed {
        int wall;
        double position;
        seWallElement* element;
    };
    const auto line = [&](int wall) { return olLn(corners[wall], corners[(wall + 1) % 4]); };
    std::vector<Placed> elements = {
        {0, 0.15, new seDoor(0, line(0), 0.15, 2400)},
        {0, 0.45, new seDoor(0, line(0), 0.45, 2400)},
        {0, 0.8, new seFrenchDoor(0, line(0), 0.8, 3600)},
        {1, 0.5, new seGarageDoor(0, line(1), 0.5, 6000)},
        {2, 0.3, new sePocketDoor(0, line(2), 0.3, 2400)},
        {2, 0.75, new seSlidingDoor(0, line(2), 0.75, 3600)},
        {3, 0.35, new seWin(0, line(3), 0.35, 3000)},
        {3, 0.75, new seWin(0, line(3), 0.75, 2000)},
    };
    auto* hinged = static_cast<seDoor*>(elements[1].element);  // the first is a doorway
    hinged->style = 2;
    hinged->angle2 = -90;
    for (Placed& p : elements) {
        p.element->lineId = uint32_t(wallShapes[size_t(p.wall)]->GetId());
        p.element->lineCopy = line(p.wall);
        structure->Walls.AddTail(p.element);
    }
    structure->PropagateStyle();
    FixtureText(*structure, L"House", 160);
    layer.GetShapes().AddTail(structure);
}

// An L-shaped countertop from (36000, 48000) with a rounded corner.
void AddCountertop(kLayer& layer)
{
    auto* top = new kCtrTop;
    top->origin = SPoint(36000, 48000);
    top->AddSection(10000, 1800, 0);
    top->AddSection(8000, 1800, std::numbers::pi / 2);
    top->RebuildOutline();
    top->SetCorner(1, 400);
    top->GetStyle().SetLineWeight(120);
    layer.GetShapes().AddTail(top);
}

// A station line from (56000, 50000) along 0.3 radians with two stations.
void AddStationLine(kLayer& layer)
{
    auto* line = new kStationLn;
    line->Origin = SPoint(56000, 50000);
    line->Angle = 0.3;
    line->LengthPlus = 16000;
    line->LengthMinus = 2000;
    line->Stations.push_back(std::make_unique<kStationPt>(6000, 2500, L"1", L"debris"));
    line->Stations.push_back(std::make_unique<kStationPt>(11000, -2000, L"2", L"tyre mark"));
    line->GetStyle().SetLineWeight(120);
    layer.GetShapes().AddTail(line);
}

// Two reference points 8000 apart at (82000..90000, 50000) and two markers measured
// from them (2500 units a metre).
void AddTriangulation(kLayer& layer)
{
    auto* net = new kTriangNet;
    net->UnitsPerMetre = 2500;
    auto* a = new kRefPt(SPoint(82000, 50000));
    a->Label = L"A";
    auto* b = new kRefPt(SPoint(90000, 50000));
    b->Label = L"B";
    const int32_t ia = net->Refs.AddTail(a), ib = net->Refs.AddTail(b);
    const double distances[2][2] = {{2.5, 2.5}, {3.0, 2.0}};
    for (int i = 0; i < 2; ++i) {
        auto* m = new kMarkerTrPt;
        m->Reference1 = ia;
        m->Reference2 = ib;
        m->Distance1 = distances[i][0];
        m->Distance2 = distances[i][1];
        m->Identifier = L"M" + std::to_wstring(i + 1);
        net->Markers.AddTail(m);
    }
    net->GetStyle().SetLineWeight(120);
    layer.GetShapes().AddTail(net);
}

kStrpPtrn FixturePattern(uint16_t kind, double position, double dash, double gap, uint16_t width)
{
    kStrpPtrn p = olStrp::DefaultPattern();
    p.kind = kind;
    p.position = position;
    p.dash = p.firstDash = dash;
    p.gap = gap;
    p.firstGap = 0;
    p.innerGap = width;
    return p;
}

kFrStrp* FixtureFreeStripe(outlineFigure* figure, std::initializer_list<kStrpPtrn> patterns, uint16_t lineWidth)
{
    auto* shape = new kFrStrp(figure);
    shape->Stripe().Patterns.RemoveAll();
    for (const kStrpPtrn& p : patterns)
        shape->Stripe().Patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
    shape->Stripe().RecalcEdges();
    shape->GetStyle().SetLineWeight(lineWidth);
    return shape;
}

// Free stripes of every pattern kind, one a row from y = 68000 up, x 1000..45000.
void AddStripes(kLayer& layer)
{
    for (uint16_t kind = 0; kind <= 9; ++kind) {
        const int32_t y = 68000 + 1600 * kind;
        layer.GetShapes().AddTail(FixtureFreeStripe(new olLn(SPoint(1000, y), SPoint(45000, y)),
                                                    {FixturePattern(1, 0, 0, 0, 0), FixturePattern(kind, 0.2, 2400, 1600, 400)},
                                                    200));
    }
}

// Offset arcs: a lane shift (a free stripe on an offset arc) and a line shifted by one
// (x 52000..99000, y 68000..84000).
void AddOffsetArcs(kLayer& layer)
{
    layer.GetShapes().AddTail(FixtureFreeStripe(
        new olOffsetArc(olArc(SPoint(52000, 70000), SPoint(98000, 70000)), 3000, 1.33, 0.5),
        {FixturePattern(2, 0, 2400, 1600, 0)}, 200));
    auto* line = new kLnWrap(new olOffsetArc(olArc(SPoint(52000, 78000), SPoint(98000, 78000)), -3000, 1.33, 0.4));
    line->GetStyle().SetLineWeight(200);
    layer.GetShapes().AddTail(line);
}

// A crossing: a named street along y = 20000 (x 0..100000) and one along x = 50000
// (y 0..40000), two lanes of 12 ft each; the conversion adds the curb returns.
void AddStreets(kLayer& layer)
{
    kStrt* across = new kStrt({0, 20000}, {100000, 20000}, nullptr, 2, 3000, 0, 0);
    across->components.SetNameComponent(new kSCName(L"First Avenue"));
    across->LayOutComponents();  // the name on its axis, as the program leaves it
    layer.GetShapes().AddTail(across);
    layer.GetShapes().AddTail(new kStrt({50000, 0}, {50000, 40000}, nullptr, 2, 3000, 0, 0));
    for (kShape* s : layer.GetShapes().Shapes())
        s->GetStyle().SetLineWeight(120);
}

std::string FixtureJsonString(const std::wstring& text)
{
    std::string out = "\"";
    for (char c : Unicode::ToUtf8(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool FixtureWrite(const std::filesystem::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (out)
        return true;
    std::fprintf(stderr, "ombrel_make_fixture: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ombrel_make_fixture <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    OmbrelGlobals::EnsureStarted();

    auto drawing = std::make_unique<kDrawing>(L"Families", FixtureScale());
    drawing->SetPropertyInt(82, 3);  // an incident scene: streets share surface groups
    std::vector<uint8_t> photo;
    AddPlacedSymbol(*drawing->AddLayer(L"Symbols"));
    AddLinkedSymbol(*drawing->AddLayer(L"Attachments"));
    AddSymbolLine(*drawing->AddLayer(L"SymbolLines"));
    AddVehicle(*drawing->AddLayer(L"Vehicles"));
    if (!AddPhotos(*drawing->AddLayer(L"Photos"), photo)) {
        std::fprintf(stderr, "ombrel_make_fixture: the photograph was not encoded\n");
        return 1;
    }
    AddStructure(*drawing->AddLayer(L"Plans"));
    AddCountertop(*drawing->AddLayer(L"Counters"));
    AddStationLine(*drawing->AddLayer(L"Stations"));
    AddTriangulation(*drawing->AddLayer(L"Triangulation"));
    AddStripes(*drawing->AddLayer(L"Stripes"));
    AddOffsetArcs(*drawing->AddLayer(L"Shifts"));
    AddStreets(*drawing->AddLayer(L"Streets"));

    std::string manifest = "[\n";
    bool first = true;
    for (kLayer* layer : drawing->GetLayers()) {
        WorldRect r{};
        bool any = false;
        for (kShape* s : layer->GetShapes().Shapes()) {
            const WorldRect b = s->GetBounds();
            if (!any) {
                r = b;
                any = true;
            } else {
                r.left = std::min(r.left, b.left);
                r.bottom = std::min(r.bottom, b.bottom);
                r.right = std::max(r.right, b.right);
                r.top = std::max(r.top, b.top);
            }
        }
        manifest += std::string(first ? "" : ",\n") + "  {\"layer\": " + FixtureJsonString(layer->GetName()) +
                    ", \"box\": [" + std::to_string(r.left) + ", " + std::to_string(r.bottom) + ", " +
                    std::to_string(r.right) + ", " + std::to_string(r.top) + "]}";
        first = false;
    }
    manifest += "\n]\n";

    const std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*drawing);
    if (!block || block->empty()) {
        std::fprintf(stderr, "ombrel_make_fixture: the diagram was not archived\n");
        return 1;
    }
    CMerrowindDoc doc;
    doc.GetWorkbook()->Scenes().AddTail(drawing.release());
    std::wstring message;
    if (!SaveLegacyDocumentToFile(doc, (folder / "families.kmw").wstring(), message)) {
        std::fprintf(stderr, "ombrel_make_fixture: cannot write the document: %s\n", Unicode::ToUtf8(message).c_str());
        return 1;
    }
    const bool ok = FixtureWrite(folder / "families.block", block->data(), block->size()) &&
                    FixtureWrite(folder / "families.json", manifest.data(), manifest.size()) &&
                    FixtureWrite(folder / "photo.jpg", photo.data(), photo.size());
    return ok ? 0 : 1;
}
