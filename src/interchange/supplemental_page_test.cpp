// Supplemental print pages: a copy of the master's form with the master form's extent,
// or null for a form the master lacks and for text that is no XML.
#include "interchange/case_xml_fixture.h"
#include "interchange/supplemental_page.h"

#include "document/doc_storage_test_util.h"

#include <functional>
#include <optional>

#include "capture/image/is_image.h"
#include "forms/fi_evid_link.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"

using namespace doc_test;

namespace {

using SupplementalPageTest = CaseTest;

// What value gives for the items of the page's "Form Entry" it answers for, top to
// bottom.
std::vector<std::wstring> TopDown(kDrawing& page, const std::function<std::optional<std::wstring>(kShape*)>& value)
{
    std::vector<std::pair<int32_t, std::wstring>> found;
    for (kShape* s : page.FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (std::optional<std::wstring> v = value(s))
            found.emplace_back(-s->GetBounds().top, *v);
    std::sort(found.begin(), found.end());
    std::vector<std::wstring> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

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

    // Each refusal logs its one line; a missing master none.
    struct Refused {
        CDossekDoc* master;
        const wchar_t* form;
        const wchar_t* xml;
        const char* logged;
    } refused[] = {
        {nullptr, L"Crash", L"<Crash/>", nullptr},
        {&master, L"Towing", L"<Towing/>", "Failed to create print page for form: Towing"},
        {&master, L"crash", L"<Crash/>", "Failed to create print page for form: crash"},
        {&master, L"Crash", L"<Crash><Vehicle>", "Failed to save implicit XML temp file: "},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(Unicode::ToUtf8(r.form));
        LogCapture log;
        EXPECT_EQ(ComposeSupplementalPrintPage(*doc, r.master, r.form, r.xml, extent), nullptr);
        EXPECT_EQ(log.Has("Failed to"), r.logged != nullptr);
        if (r.logged) {
            EXPECT_TRUE(log.Has(r.logged));
        }
    }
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
    const std::vector<std::wstring> texts = TopDown(*page, [](kShape* s) -> std::optional<std::wstring> {
        if (auto* item = dynamic_cast<fiText*>(s))
            return item->GetDataText();
        return std::nullopt;
    });
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a.pdf", L"b.doc", L"c.txt"}));
    EXPECT_EQ(index->FindLayer(L"Form Entry")->GetShapes().Shapes().size(), 3u);
    // The extent stays the template's, however many occurrences the page grew.
    EXPECT_EQ(extent, index->GetBounds());
}

// The photo form: the row "ImageBody" holding the repeating row "Image" with the picture
// link "Thumbnail".
kDrawing* MakePhotosForm(const std::wstring& name)
{
    auto* form = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->AddLayer(L"Form Lines");
    form->AddLayer(L"Form Entry");
    row_test::AddRow(*form, L"0", L"ImageBody", 0, 0);
    row_test::AddRow(*form, L"0.0", L"Image", 0, 10);
    auto* link = new fiEvidLink(WorldRect{100, -100, 4000, -900}, L"Thumbnail");
    link->SetProperty(RowProp::RowKey, L"0.0");
    link->SetProperty(ItemProp::XmlPath, L"Thumbnail");
    form->FindLayer(L"Form Entry")->AddShape(link, false);
    link->SaveFormsetValues();
    row_test::AddLine(*form, L"0.0", -row_test::kRowHeight);
    return form;
}

// The images the form's picture links show, top to bottom.
std::vector<std::wstring> ShownImages(kDrawing& form)
{
    return TopDown(form, [](kShape* s) -> std::optional<std::wstring> {
        if (dynamic_cast<fiEvidLink*>(s) && !s->GetProperty(ItemProp::LinkEvidGuid).empty())
            return s->GetProperty(ItemProp::LinkEvidGuid);
        return std::nullopt;
    });
}

// The case's photo form follows the case's images, one occurrence an image in attachment
// order, also after an image is removed; it is found by Name in Formset ignoring case.
// Without a photo form named by the master, or without that form in the case, nothing
// changes.
TEST_F(SupplementalPageTest, PhotoFormFollowsTheCasesImages)
{
    CDossekDoc master;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.GetWorkbook()->Scenes().AddTail(MakePhotosForm(L"Photos"));
    auto doc = NewCase();
    kWrkBk& book = *doc->GetWorkbook();
    std::wstring first, second, neighbour;
    for (auto [name, guid] : {std::pair{"a.jpg", &first}, std::pair{"b.jpg", &second}}) {
        CISImageEx image;
        ASSERT_EQ(image.Allocate(8, 8, 24), 0u);
        ASSERT_EQ(image.WriteFile(dir.File(name), CISImageEx::FormatFromExtension(dir.File(name))), 0u);
        ASSERT_EQ(doc->Attachments_AddSingleItem(dir.File(name), *guid, -1, false), 1) << name;
    }
    EXPECT_EQ(UpdateCasePhotoForm(*doc, nullptr, book), L"");
    EXPECT_EQ(UpdateCasePhotoForm(*doc, &master, book), L"");
    master.SetDocProperty(18, L"Photos");
    EXPECT_EQ(UpdateCasePhotoForm(*doc, &master, book), L"");

    kDrawing* form = MakePhotosForm(L"Case photos");
    form->SetProperty(ItemProp::NameInFormset, L"PHOTOS");
    book.Scenes().AddTail(form);
    // The reloaded form starts a fresh undo history: older steps name shapes that are gone.
    auto edit = std::make_unique<kCmdMachine>(form);
    edit->AddCommand(new kCmdMorphShape(form, {uint32_t(form->FindLayer(L"Form Entry")->GetId())}, nullptr, L""));
    form->History().Add(std::move(edit));
    ASSERT_EQ(form->History().Count(), 1u);
    EXPECT_EQ(UpdateCasePhotoForm(*doc, &master, book), L"Case photos");
    EXPECT_EQ(ShownImages(*form), (std::vector<std::wstring>{first, second}));
    EXPECT_EQ(form->History().Count(), 0u);

    ASSERT_EQ(doc->Attachments_Remove(first, neighbour), 1);
    EXPECT_EQ(UpdateCasePhotoForm(*doc, &master, book), L"Case photos");
    EXPECT_EQ(ShownImages(*form), (std::vector<std::wstring>{second}));
}

} // namespace
