// The validation of a case's forms and attachments, and the save it refuses.
#include "document/case_test_fixture.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "forms/fi_text.h"

// Builds cases in memory and checks which required text items CollectValidationItems reports, in
// what order, and with what form id and path. The fixture helpers add forms with text items whose
// labels and rules the tests choose, and the attachment helper does the same for metadata scenes.
// Each test then runs the collector and compares the messages as a whole list, so a wrong order
// fails as much as a missing item. The collector appends to the list it is given, so tests that
// collect again clear the list or take a new one unless they mean to see it grow.
void InstallDrawingFormHooks();

using namespace doc_test;

namespace {

// GoogleTest constructs a new fixture for each test, so the hooks are installed before any test
// body creates a form.
struct ValidateTest : CaseTest {
    ValidateTest() { InstallDrawingFormHooks(); }

    // A form of the case whose layer holds required text items (name, ValidationRule).
    static kDrawing* AddForm(CDossekDoc& doc, const std::wstring& name, const std::wstring& layer,
                             std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> items)
    {
        auto* form = new kDrawing(name, DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        kLayer* l = form->AddLayer(layer);
        int32_t top = 0;
        for (const auto& [item, rule] : items) {
            // Items are stacked without overlap: the first spans -100 to -900, the second -1100 to
            // -1900. Name and label are the same text here, so an expected message can be read
            // straight from the item table.
            auto* t = new fiText(WorldRect{100, top - 100, 4000, top - 900}, item);
            t->SetProperty(ItemProp::Label, item);
            t->SetProperty(ItemProp::ValidationRule, rule);
            l->AddShape(t, false);
            top -= 1000;
        }
        doc.GetWorkbook()->Scenes().AddTail(form);
        return form;
    }
    static std::vector<std::wstring> Messages(const std::vector<kValidationItem>& items)
    {
        std::vector<std::wstring> out;
        for (const kValidationItem& v : items)
            out.push_back(v.message);
        return out;
    }
};

// Each form but the first and last fails a different condition of the collector: the hide flag is
// set, the layer name differs in case, or the layer is not an entry layer at all. Their items
// carry rule 100, so the rule filter cannot be what keeps them out.
TEST_F(ValidateTest, FiltersAndSkipsFollowTheFormsAndTheirLayers)
{
    auto doc = NewCase();
    // The rules lie on both sides of 64. An empty rule and "x9" both read as 0, the latter because
    // std::stoi throws and the catch returns 0. With filter 64, the values 0 and 63 are dropped
    // before the item is even validated, while 64 and 100 go on.
    kDrawing* report = AddForm(*doc, L"Report", L"Form Entry",
                               {{L"Empty", L""}, {L"Zero", L"0"}, {L"Nearly", L"63"}, {L"Essential", L"64"},
                                {L"Strict", L"100"}, {L"Junk", L"x9"}});
    AddForm(*doc, L"Hidden", L"Form Entry", {{L"Secret", L"100"}})->Exec_FlagSet(1, ItemShapeFlag::HideInFrmEditor, true);
    AddForm(*doc, L"Cased", L"form entry", {{L"Lower", L"100"}});
    AddForm(*doc, L"Lines", L"Form Lines", {{L"Drawn", L"100"}});
    kDrawing* second = AddForm(*doc, L"Second", L"Form Entry", {{L"Later", L"64"}});

    std::vector<kValidationItem> essential, all;
    doc->CollectValidationItems(64, essential);
    // With a filter other than 64 the collector does not compare rules, so ValidateValue alone
    // decides what is reported.
    doc->CollectValidationItems(32, all);
    EXPECT_EQ(Messages(essential), (std::vector<std::wstring>{L"Essential is required.", L"Strict is required.",
                                                              L"Later is required."}));
    // items without a rule are never required, so only the rule 63 item joins
    EXPECT_EQ(Messages(all), (std::vector<std::wstring>{L"Nearly is required.", L"Essential is required.",
                                                        L"Strict is required.", L"Later is required."}));
    // An ASSERT rather than an EXPECT, because the lines below index the list up to element 2.
    ASSERT_EQ(essential.size(), 3u);
    kLayer* entry = report->FindLayer(L"Form Entry");
    EXPECT_EQ(essential[0].formId, report->GetId());
    // The path runs from the outside in: the layer's id, then the item's id.
    EXPECT_EQ(essential[0].path,
              (std::vector<uint32_t>{uint32_t(entry->GetId()), uint32_t(entry->FindShapeByName(L"Essential")->GetId())}));
    EXPECT_EQ(essential[2].formId, second->GetId());

    // appended after what the list already holds
    doc->CollectValidationItems(64, essential);
    // Three items from the first call plus the same three again; the collector neither clears the
    // list nor removes duplicates.
    EXPECT_EQ(essential.size(), 6u);

    // values entered: nothing left
    for (const wchar_t* name : {L"Essential", L"Strict"})
        entry->Exec_TextSet(report, name, L"filled");
    second->FindLayer(L"Form Entry")->Exec_TextSet(second, L"Later", L"filled");
    std::vector<kValidationItem> none;
    doc->CollectValidationItems(64, none);
    EXPECT_TRUE(none.empty());
}

// Row 0 is checked even when empty, since the skipping starts at index 1. That way a form with no
// rows filled in still reports its required items.
TEST_F(ValidateTest, EmptyDynamicRowsAfterTheFirstAreNotChecked)
{
    auto doc = NewCase();
    kDrawing* form = AddForm(*doc, L"Vehicles", L"Form Entry", {});
    form->AddLayer(L"Form Rows");
    std::vector<fiText*> makes;
    for (int i = 0; i < 3; ++i) {
        const int32_t top = -1000 * (i + 1);
        // A band has to give the layer non-empty bounds and must not be a kFormLayout, or no row
        // is skipped. For i = 0 it spans -1000 to -2000, and the text item below lies inside it at
        // -1100 to -1900.
        auto* band = new kCfWrap(WorldRect{0, top, 10000, top - 1000});
        band->SetProperty(ItemProp::Name, L"DYNROWCONTENT");
        form->FindLayer(L"Form Rows")->AddShape(band, false);
        auto* t = new fiText(WorldRect{100, top - 100, 4000, top - 900}, L"Make" + std::to_wstring(i));
        // The label differs from the name by a space ("Make 0" against "Make0"), which shows that
        // the message uses the label.
        t->SetProperty(ItemProp::Label, L"Make " + std::to_wstring(i));
        t->SetPropertyInt(ItemProp::ValidationRule, 64);
        form->FindLayer(L"Form Entry")->AddShape(t, false);
        makes.push_back(t);
    }
    std::vector<kValidationItem> items;
    doc->CollectValidationItems(64, items);
    EXPECT_EQ(Messages(items), std::vector<std::wstring>{L"Make 0 is required."});
    // a row with a value is checked as any other
    makes[2]->SetText(nullptr, {}, L"Ford");
    items.clear();
    doc->CollectValidationItems(64, items);
    // The same result for another reason: row 2 is no longer skipped but its value passes, while
    // row 1 is still empty and skipped.
    EXPECT_EQ(Messages(items), std::vector<std::wstring>{L"Make 0 is required."});
}

TEST_F(ValidateTest, AttachmentMetadataFollowsTheFormsWithoutAPath)
{
    auto doc = NewCase();
    AddForm(*doc, L"Report", L"Form Entry", {{L"Officer", L"64"}});
    auto* book = new kWrkBk();
    book->SetProperty(82, L"10");
    book->SetProperty(60, L"img");
    book->SetProperty(92, L"1");
    auto* meta = new kDrawing(L"Image Metadata", DgmScale());
    auto* where = new fiText(WorldRect{100, -100, 4000, -900}, L"Where");
    where->SetProperty(ItemProp::Label, L"Where");
    where->SetPropertyInt(ItemProp::ValidationRule, 64);
    meta->AddLayer(L"Form Entry")->AddShape(where, false);
    book->Scenes().AddTail(meta);
    doc->Attachments().InsertAt(book, 0);
    std::vector<kValidationItem> items;
    doc->CollectValidationItems(64, items);
    // Forms are collected first and attachments last, so the officer item precedes the metadata
    // item.
    ASSERT_EQ(Messages(items), (std::vector<std::wstring>{L"Officer is required.", L"Where is required."}));
    // Form id 0 with an empty path tells an attachment's item from one on a form.
    EXPECT_EQ(items[1].formId, 0);
    EXPECT_TRUE(items[1].path.empty());
}

} // namespace

namespace {

// An attachment of the given scene type whose one scene holds required text items.
void AddAttachment(CDossekDoc& doc, int sceneType, const wchar_t* guid, const wchar_t* sceneName,
                   std::initializer_list<std::pair<const wchar_t*, int>> items)
{
    auto* book = new kWrkBk();
    book->SetProperty(82, std::to_wstring(sceneType));
    book->SetProperty(60, guid);
    auto* meta = new kDrawing(sceneName, DgmScale());
    kLayer* entry = meta->AddLayer(L"Form Entry");
    int32_t top = 0;
    for (const auto& [name, rule] : items) {
        auto* t = new fiText(WorldRect{100, top - 100, 4000, top - 900}, name);
        t->SetProperty(ItemProp::Label, name);
        t->SetPropertyInt(ItemProp::ValidationRule, rule);
        entry->AddShape(t, false);
        top -= 1000;
    }
    book->Scenes().AddTail(meta);
    // Inserting at the current count appends, so attachments keep the order of the calls.
    doc.Attachments().InsertAt(book, int(doc.Attachments().Workbooks().size()));
}

// The type 11 attachment is inserted before the type 10 one, yet the type 10 message is expected
// first, so the order comes from the collector and not from the list.
TEST_F(ValidateTest, ImageMetadataComesBeforeOtherAttachmentsWhateverTheirOrder)
{
    auto doc = NewCase();
    AddAttachment(*doc, 11, L"file", L"Attachment Metadata", {{L"Filename", 64}, {L"Notes", 63}});
    AddAttachment(*doc, 10, L"img", L"Image Metadata", {{L"Where", 100}});
    // an other-file attachment is checked through its own metadata form only
    AddAttachment(*doc, 11, L"odd", L"Image Metadata", {{L"Stray", 100}});
    struct Case {
        int filter;
        std::vector<std::wstring> messages;
    };
    // Lowering the filter from 64 to 32 adds only the rule 63 item; the stray item stays out under
    // both, although its rule is 100.
    for (const Case& c : {Case{64, {L"Where is required.", L"Filename is required."}},
                          Case{32, {L"Where is required.", L"Filename is required.", L"Notes is required."}}}) {
        std::vector<kValidationItem> items;
        doc->CollectValidationItems(c.filter, items);
        EXPECT_EQ(Messages(items), c.messages) << "filter " << c.filter;
        for (const kValidationItem& v : items)
            EXPECT_TRUE(v.formId == 0 && v.path.empty());
    }
}

} // namespace
