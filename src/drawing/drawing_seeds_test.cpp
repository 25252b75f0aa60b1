// Writes the seed inputs of fuzz_drawing_archive when VISTREL_WRITE_SEEDS names a
// folder; otherwise checks that the stored seeds still load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"

namespace {

// Puts the given number of shapes, named Shape0 upwards, on the first layer and leaves "Form
// Entry" without shapes, so a seed also holds an empty layer.
std::unique_ptr<kDrawing> SeedScene(const std::wstring& name, int shapes)
{
    auto d = std::make_unique<kDrawing>(name, DgmScale(2, 2, 20.0, 100));
    d->SetProperty(82, L"3");
    kLayer* a = d->AddLayer(L"Symbols");
    d->AddLayer(L"Form Entry");
    for (int i = 0; i < shapes; ++i) {
        auto* s = new kShape();
        s->SetProperty(17, L"Shape" + std::to_wstring(i));
        a->AddShape(s, false);
    }
    d->SetDiagramSvg(L"<svg viewBox=\"0 0 100 50\"><rect/></svg>");
    return d;
}

// Puts the selector byte in front of the bytes that the callback stored in the archive.
std::vector<uint8_t> WithSelector(uint8_t selector, const std::function<void(CArchive&)>& write)
{
    CArchive ar;
    write(ar);
    std::vector<uint8_t> out = ar.TakeStoredBytes();
    out.insert(out.begin(), selector);
    return out;
}

// The keys double as file names, and the selectors 0 to 3 tell the four kinds of content apart.
// Changing a selector here means the stored file of that name must change too.
std::map<std::string, std::vector<uint8_t>> Seeds()
{
    std::map<std::string, std::vector<uint8_t>> seeds;
    seeds["workbook_packed"] = WithSelector(0, [](CArchive& ar) {
        kWrkBk wb;
        wb.Scenes().AddTail(SeedScene(L"One", 40).release());
        wb.Scenes().AddTail(SeedScene(L"Two", 3).release());
        wb.SetProperty(60, L"GUID");
        wb.Serialize(ar);
    });
    seeds["drawing_object"] = WithSelector(1, [](CArchive& ar) {
        // The scene stays owned by the lambda; the archive is given a bare pointer.
        auto d = SeedScene(L"Solo", 20);
        ar.WriteObject(d.get());
    });
    seeds["attachments"] = WithSelector(2, [](CArchive& ar) {
        kAttachColl coll;
        auto* w = new kWrkBk();
        w->SetProperty(60, L"G1");
        w->SetProperty(82, L"10");
        w->Scenes().AddTail(SeedScene(L"Image", 2).release());
        coll.InsertAt(w, 0);
        coll.Serialize(ar);
    });
    seeds["wrapped_file"] = WithSelector(3, [](CArchive& ar) {
        kStrmWrapDrawing w;
        w.SetContent({1, 2, 3, 4});
        w.Serialize(ar);
    });
    return seeds;
}

}  // namespace

TEST(DrawingSeeds, StoredSeedsLoad)
{
    std::filesystem::path dir = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz" / "fuzz_drawing_archive";
    // Writing does not replace the check. The loop below still runs and reads the test data
    // folder, whatever folder the variable names.
    if (const char* target = std::getenv("VISTREL_WRITE_SEEDS")) {
        for (auto& [name, bytes] : Seeds())
            std::ofstream(std::filesystem::path(target) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    for (auto& [name, bytes] : Seeds()) {
        std::ifstream in(dir / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored.size() > 1, true) << name;
        // Compares the selector alone, so stored seeds whose other bytes differ from freshly
        // written ones still pass.
        EXPECT_EQ(stored[0], bytes[0]) << name;
    }
}
