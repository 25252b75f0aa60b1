// Packs the starter symbol library's drawings into its compound symbol data file: one
// stream per symbol (named by its file name) holding a small symbol document whose
// "Symbol" layer carries the outline, the symbol's class (and a command symbol's command and sub-command
// words) and whose icon is the symbol's BMP. An "inline" outline makes a line symbol (an axis and a box
// on it); a "unit" outline a body with its front, placed as one symbol; a "station_line" or
// "reference_point" outline the field-measurement shape itself.
// Each line of symbols.txt: file, outline, width, height, dc mode, class ("-": none), then the
// command words.
// Usage: pack_symbol_library <icons folder with symbols.txt> <SymbolData.cfa>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "lines/ln_wrap.h"
#include "platform/archive/archive.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"

namespace {

namespace fs = std::filesystem;

struct PackedSymbol {
    std::string file, outline, dcMode, symbolClass, command, subCommand;
    int width = 0, height = 0;
};

std::vector<uint8_t> ReadPackedBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> PackedDocument(const PackedSymbol& s, const std::vector<uint8_t>& bmp)
{
    CDossekDoc doc;
    auto* scene = new kDrawing(Unicode::FromUtf8(s.file), DgmScale());
    kLayer* layer = scene->AddLayer(L"Symbol");
    layer->SetProperty(3, Unicode::FromUtf8(s.dcMode));
    if (s.symbolClass != "-")
        layer->SetProperty(21, Unicode::FromUtf8(s.symbolClass));
    if (!s.command.empty())
        layer->SetProperty(1, Unicode::FromUtf8(s.command));
    if (!s.subCommand.empty())
        layer->SetProperty(2, Unicode::FromUtf8(s.subCommand));
    kCfWrap* shape = nullptr;
    if (s.outline == "station_line") {
        // Along x from its zero point: width ahead, height behind.
        auto* line = new kStationLn;
        line->Angle = 0;
        line->LengthPlus = s.width;
        line->LengthMinus = s.height;
        layer->AddShape(line, false);
    } else if (s.outline == "reference_point") {
        layer->AddShape(new kRefPt(SPoint(0, 0)), false);
    } else if (s.outline == "inline") {
        shape = new kCfWrap();
        // A line symbol: its axis along x, and a box over the middle half that rides on
        // the line it is placed along.
        auto* axis = new kLnWrap(new olLn(SPoint(-s.width / 2, 0), SPoint(s.width / 2, 0)));
        axis->Flags |= LnWrapFlag::LnSymbAxis;
        layer->AddShape(axis, false);
        shape->SetFigure(new cfRect(SPoint(0, 0), s.width / 2, s.height, 0));
    } else if (s.outline == "crosswalk") {
        shape = new kCfWrap();
        // Along x, as wide as the height; it snaps to the street it is dropped across.
        shape->SetFigure(new cfCrossWalk(olLn(SPoint(-s.width / 2, 0), SPoint(s.width / 2, 0)), s.height));
        shape->GetStyle().SetLineWeight(80);
        shape->Exec_FlagSet(CfWrapFlag::kGroup, CfWrapFlag::SnapToStreetBdr, true);
        shape->FlagWord |= 0x4;  // aligns to the street it is dropped on
    } else if (s.outline == "unit") {
        shape = new kCfWrap();
        // The body, and its front: a box across the front tenth.
        layer->AddShape(new kCfWrap(new cfRect(SPoint(0, 0), s.width, s.height, 0)), false);
        shape->SetFigure(new cfRect(SPoint(s.width * 2 / 5, 0), s.width / 10, s.height * 2 / 3, 0));
    } else {
        shape = new kCfWrap();
        if (s.outline == "rect")
            shape->SetFigure(new cfRect(SPoint(0, 0), s.width, s.height, 0));
        else
            shape->SetFigure(new cfCirc(SPoint(0, 0), std::max(s.width, s.height) / 2));
    }
    if (shape)
        layer->AddShape(shape, false);
    if (!bmp.empty())
        scene->SetIconShape(std::make_unique<kBM>(WorldRect{0, 10, 10, 0}, bmp));
    doc.GetWorkbook()->Scenes().AddTail(scene);
    CArchive ar;
    doc.StoreArchive(ar, L"");
    return ar.TakeStoredBytes();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack_symbol_library <icons folder> <SymbolData.cfa>\n");
        return 2;
    }
    const fs::path icons(argv[1]), out(argv[2]);
    std::ifstream list(icons / "symbols.txt");
    std::vector<PackedSymbol> symbols;
    for (std::string line; std::getline(list, line);) {
        std::istringstream row(line);
        PackedSymbol s;
        if (row >> s.file >> s.outline >> s.width >> s.height >> s.dcMode >> s.symbolClass) {
            row >> s.command >> s.subCommand;
            symbols.push_back(s);
        }
    }
    if (symbols.empty()) {
        std::fprintf(stderr, "pack_symbol_library: no symbols listed in %s\n", (icons / "symbols.txt").c_str());
        return 1;
    }
    fs::create_directories(out.parent_path());
    const fs::path temp = out.string() + ".new";
    StoragePtr root;
    if (FAILED(StgCreateDocfile(temp, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)) || !root)
        return 1;
    for (const PackedSymbol& s : symbols) {
        const std::vector<uint8_t> bytes = PackedDocument(s, ReadPackedBytes(icons / (s.file + ".bmp")));
        StreamPtr stream;
        if (FAILED(root->CreateStream(Unicode::FromUtf8(s.file), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                      stream)) ||
            FAILED(stream->WriteAll(bytes.data(), bytes.size())))
            return 1;
    }
    if (root->Commit() != S_OK)
        return 1;
    root.reset();
    fs::rename(temp, out);
    return 0;
}
