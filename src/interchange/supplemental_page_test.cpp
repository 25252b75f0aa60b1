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

// The index of attached files composed into a template of nested rows: the plain row
// "AttachmentIndex" holding the repeating row "Item" (the file's name and type). Every
// Item of the XML fills an occurrence of its own, in order.
TEST_F(SupplementalPageTest, RepeatedElementsFillOccurrencesOfTheTemplatesNestedRows)
{
    CDossekDoc master;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    auto* index = new kDrawing(L"Other Attachments", DgmScale(2, 2, 48.0, 100));
    index->SetPropertyInt(82, 1);
    index->AddLayer(L"Form Lines");
    index->AddLayer(L"Form Entry");
    row_test::AddRow(*index, L"0", L"AttachmentIndex", 0, 0);
    row_test::AddRow(*index, L"0.0", L"Item", 0, 10);
    row_test::AddText(*index, L"0.0", L"FileName", 0);
    row_test::AddLine(*index, L"0.0", -row_test::kRowHeight);
    master.GetWorkbook()->Scenes().AddTail(index);
    auto doc = NewCase();
    WorldRect extent;
    const std::wstring xml = L"<AllForm><AttachmentIndex>"
                             L"<Item><FileName datatype=\"fiText\"><value>a.pdf</value></FileName></Item>"
                             L"<Item><FileName datatype=\"fiText\"><value>b.doc</value></FileName></Item>"
                             L"<Item><FileName datatype=\"fiText\"><value>c.txt</value></FileName></Item>"
                             L"</AttachmentIndex></AllForm>";

    std::unique_ptr<kDrawing> page = ComposeSupplementalPrintPage(*doc, &master, L"Other Attachments", xml, extent);
    ASSERT_NE(page, nullptr);
    std::vector<std::pair<int32_t, std::wstring>> names;
    for (kShape* s : page->FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (auto* item = dynamic_cast<fiText*>(s))
            names.emplace_back(-item->GetBounds().top, item->GetDataText());
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> texts;
    for (const auto& n : names)
        texts.push_back(n.second);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a.pdf", L"b.doc", L"c.txt"}));
    EXPECT_EQ(index->FindLayer(L"Form Entry")->GetShapes().Shapes().size(), 3u);
}

} // namespace
