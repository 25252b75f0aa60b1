// Supplemental print pages: a copy of the master's form with the master form's extent,
// or null for a form the master lacks and for text that is no XML.
#include "interchange/case_xml_fixture.h"
#include "interchange/supplemental_page.h"

using namespace doc_test;

namespace {

using SupplementalPageTest = CaseTest;

TEST_F(SupplementalPageTest, PagesComeFromTheMastersFormsOnly)
{
    CDossekDoc master;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    kDrawing* crash = case_xml_test::MakeCrashForm(L"Crash");
    master.GetWorkbook()->Scenes().AddTail(crash);
    host.masterForm = [](const std::wstring& name) -> std::unique_ptr<kDrawing> {
        return name == L"Crash" ? std::unique_ptr<kDrawing>(case_xml_test::MakeCrashForm(name)) : nullptr;
    };
    auto doc = NewCase();
    WorldRect extent{1, 2, 3, 4};

    EXPECT_EQ(ComposeSupplementalPrintPage(*doc, nullptr, L"Crash", L"<Crash/>", extent), nullptr);
    EXPECT_EQ(ComposeSupplementalPrintPage(*doc, &master, L"Towing", L"<Towing/>", extent), nullptr);
    EXPECT_EQ(ComposeSupplementalPrintPage(*doc, &master, L"Crash", L"<Crash><Vehicle>", extent), nullptr);
    EXPECT_EQ(extent, (WorldRect{1, 2, 3, 4}));

    std::unique_ptr<kDrawing> page = ComposeSupplementalPrintPage(*doc, &master, L"Crash", L"<Crash/>", extent);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page.get(), crash);
    EXPECT_EQ(page->GetName(), L"Crash");
    EXPECT_EQ(extent, crash->GetBounds());
    EXPECT_FALSE(extent.IsEmpty());
}

} // namespace
