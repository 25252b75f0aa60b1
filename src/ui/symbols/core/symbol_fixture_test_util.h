#pragma once
// The fixture symbol library of the symbol windows' tests: the catalogue's test library
// with a compound symbol data file whose streams are symbol documents written by our own
// writer (a "Symbol" layer with a circle and the layer properties a test asks for, and a
// 24-bit BMP as the drawing's icon).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/archive/archive.h"
#include "platform/storage/compound_file.h"
#include "symbols/symbols_test_util.h"

namespace symfixture {

// A 24-bit bottom-up BMP file of w x h pixels whose pixel (x, y) is colour(x, y).
template <class F>
std::vector<uint8_t> MakeBmp(int w, int h, F colour)
{
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(stride * h);
    std::vector<uint8_t> b(size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, uint32_t(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            const size_t at = 54 + size_t(h - 1 - y) * size_t(stride) + size_t(x) * 3;
            b[at] = uint8_t(c);
            b[at + 1] = uint8_t(c >> 8);
            b[at + 2] = uint8_t(c >> 16);
        }
    return b;
}

// The icon of a fixture symbol: black left half, a colour of its own on the right.
inline uint32_t FixtureIconColour(int index, int x, int y, int w)
{
    (void)y;
    return x < w / 2 ? 0x000000u : 0x102030u * uint32_t(index + 1) + 0x400000u;
}

struct FixtureSymbol {
    std::wstring file;                             // stream name (the symbol's Filename)
    std::map<int, std::wstring> layerProperties;   // of the "Symbol" layer
    int iconWidth = 56, iconHeight = 32;
    bool icon = true;
    bool damaged = false;                          // the stream holds no document
    bool noScene = false;                          // the document's workbook is empty
};

// The archive bytes of a symbol document.
inline std::vector<uint8_t> SymbolDocumentBytes(const FixtureSymbol& s, int index)
{
    CDossekDoc doc;
    if (s.noScene) {
        doc.GetWorkbook();
        CArchive ar;
        doc.StoreArchive(ar, L"");
        return ar.TakeStoredBytes();
    }
    auto* scene = new kDrawing(s.file, DgmScale());
    kLayer* layer = scene->AddLayer(L"Symbol");
    for (const auto& [id, value] : s.layerProperties)
        layer->SetProperty(id, value);
    auto* circle = new kCfWrap();
    circle->SetFigure(new cfCirc(SPoint(0, 0), 200));
    layer->AddShape(circle, false);
    if (s.icon) {
        const int w = s.iconWidth, h = s.iconHeight;
        std::vector<uint8_t> bmp = MakeBmp(w, h, [&](int x, int y) { return FixtureIconColour(index, x, y, w); });
        scene->SetIconShape(std::make_unique<kBM>(WorldRect{0, 10, 10, 0}, bmp));
    }
    doc.GetWorkbook()->Scenes().AddTail(scene);
    CArchive ar;
    doc.StoreArchive(ar, L"");
    return ar.TakeStoredBytes();
}

// Writes SymbolData.cfa with one stream per symbol.
inline bool WriteSymbolData(const std::filesystem::path& cfa, const std::vector<FixtureSymbol>& symbols)
{
    std::filesystem::create_directories(cfa.parent_path());
    StoragePtr root;
    if (FAILED(StgCreateDocfile(cfa, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)) || !root)
        return false;
    int index = 0;
    for (const FixtureSymbol& s : symbols) {
        StreamPtr stream;
        if (FAILED(root->CreateStream(s.file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)))
            return false;
        std::vector<uint8_t> bytes = s.damaged ? std::vector<uint8_t>{1, 2, 3} : SymbolDocumentBytes(s, index);
        if (FAILED(stream->WriteAll(bytes.data(), bytes.size())))
            return false;
        ++index;
    }
    return root->Commit() == S_OK;
}

// The symbols of the catalogue's test library, each painted by a double-click (the
// stripe pattern paints a street's stripe).
inline std::vector<FixtureSymbol> DefaultFixtureSymbols()
{
    std::vector<FixtureSymbol> out;
    for (const wchar_t* f : {L"sedan", L"pickup_truck", L"arrow_north", L"arrow_east", L"arrow_west",
                             L"stripe_dash", L"evidence_marker", L"fire_hydrant"}) {
        FixtureSymbol s;
        s.file = f;
        s.layerProperties[3] = L"SPaint";
        if (s.file == L"stripe_dash") {
            // A pattern symbol: double-clicked, it paints dashes onto a street's stripe.
            s.layerProperties[1] = L"SETPATTERN";
            s.layerProperties[2] = L"DASH";
        }
        if (s.file == L"evidence_marker") {
            // A numbered tag: each one placed takes the scene's next label number.
            s.layerProperties[21] = L"TAG";
            s.layerProperties[22] = L"AREA";
        }
        out.push_back(s);
    }
    return out;
}

// The test library with its compound symbol data file.
class FixtureLibrary : public symtest::SymbolLibrary {
public:
    explicit FixtureLibrary(const std::vector<FixtureSymbol>& symbols = DefaultFixtureSymbols())
    {
        ok = WriteSymbolData(Symbols() / "Data" / "Compound" / "SymbolData.cfa", symbols);
    }
    bool ok = false;
};

} // namespace symfixture
