// Archives of diagram view, evidence-link and button items: round trips, the old
// diagram view schema that named its diagram by its text, and the seeds the figure
// archive fuzz target starts from (written again with VISTREL_WRITE_SEEDS=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>

#include "forms/fi_btn.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_evid_link.h"
#include "tests/support/archive_fixtures.h"

using namespace archive_fixtures;

namespace {

std::unique_ptr<kShape> Kind(const char* which)
{
    const WorldRect r{0, 1000, 4000, 0};
    std::unique_ptr<formItem> item;
    if (std::string_view(which) == "drview") {
        item = std::make_unique<fiDrView>(r, L"View");
        item->SetProperty(ItemProp::LinkScene, L"Diagram 1");
        item->SetProperty(DrViewProp::ViewKey, L"3");
    } else if (std::string_view(which) == "evidlink") {
        item = std::make_unique<fiEvidLink>(r, L"Photo");
        item->SetProperty(ItemProp::LinkEvidGuid, L"{0A1B}");
        item->SetProperty(EvidProp::CustomImageTag, L"Sketch");
    } else {
        item = std::make_unique<fiBtn>(r, L"Pick");
        item->SetPropertyInt(BtnProp::Action, 11);
        item->SetProperty(BtnProp::LastSelected, L"20240705T231500.0");
        item->SetProperty(BtnProp::DestDateFull, L"Full (gmt)");
    }
    return item;
}

// The old schema: the schema byte 1, then after the item an integer and a string.
std::vector<uint8_t> OldDrView(const std::wstring& text)
{
    fiDrView v(WorldRect{0, 1000, 4000, 0}, L"Old");
    v.SetText(nullptr, {}, text);
    std::vector<uint8_t> bytes = Store(v);
    const std::string name = "fiDrView";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    EXPECT_NE(at, bytes.end());
    *(at + std::ptrdiff_t(name.size())) = 1;
    for (int b : {7, 0, 0, 0, 2, int('o'), int('k')})
        bytes.push_back(uint8_t(b));
    return bytes;
}

} // namespace

TEST(ViewFieldArchives, RoundTripsAndOldDiagramViews)
{
    for (const char* which : {"drview", "evidlink", "btn"}) {
        SCOPED_TRACE(which);
        std::unique_ptr<kShape> item = Kind(which);
        const std::vector<uint8_t> bytes = Store(*item);
        std::unique_ptr<kShape> back = Load(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetRuntimeClass(), item->GetRuntimeClass());
        // A load fills in the validation rule; from then on the bytes stay the same.
        const std::vector<uint8_t> loaded = Store(*back);
        EXPECT_EQ(Store(*Load(loaded)), loaded);
        for (uint16_t id : {ItemProp::LinkScene, ItemProp::LinkEvidGuid, BtnProp::LastSelected})
            EXPECT_EQ(back->GetProperty(id), item->GetProperty(id));

        const std::string seed =
            (std::string(VISTREL_TEST_DATA_DIR) + "/fuzz/fuzz_figure_archive/form_") + which + ".bin";
        if (std::getenv("VISTREL_WRITE_SEEDS"))
            std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        std::streamsize(bytes.size()));
        EXPECT_EQ(ReadAll(seed), bytes) << seed;
    }

    std::unique_ptr<kShape> old = Load(OldDrView(L"Site plan"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->GetProperty(ItemProp::LinkScene), L"Site plan");
    EXPECT_EQ(old->GetText(), L"");
    if (std::getenv("VISTREL_WRITE_SEEDS")) {
        const std::vector<uint8_t> bytes = OldDrView(L"Site plan");
        std::ofstream(std::string(VISTREL_TEST_DATA_DIR) + "/fuzz/fuzz_figure_archive/form_drview_s1.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}
