/*
 * Checks how workbooks find the scenes their form items show, label and rename scenes, append
 * other workbooks, and validate or create attachment metadata forms. The workbooks are built in
 * memory: helpers add typed scenes and items made by class name, and lambdas take the place of the
 * form hooks. Hooks, shape makers and the scenebook loader are shared by the whole process, so a
 * test that installs them puts the former state back or clears it before the next one runs.
 * Renames are observed through a shape that logs the broadcasts it hears, and changes through a
 * document that counts its modified marks.
 */
#include <gtest/gtest.h>

#include "drawing/drawing.h"
#include "drawing/drawing_test_kinds.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "shapes/broadcast.h"
#include "shapes/events.h"

// Stands for the image family's class, found by name.
class kImage : public tBox {
    // Together with IMPLEMENT_SERIAL this gives the class a runtime name, which the metadata code
    // compares with "kImage" to find the picture.
    DECLARE_SERIAL(kImage)
public:
    using tBox::tBox;
};
IMPLEMENT_SERIAL(kImage, tBox, 1)

namespace {

// Counts the marks instead of keeping a flag, so a test can tell that a second pass made no
// further change.
class CaseDoc : public kDocumentServices {
public:
    int modified = 0;
    void MarkModified() override { ++modified; }
};

// Installs hooks that read LinkScene (54) and give each view the label "Fig " + its Name.
class FormHooksScope {
public:
    // Type 7 is the one RefreshSceneLabels works on; any other number makes it return at once. The
    // former hooks are copied before the new ones go in, and the destructor restores them even
    // when an ASSERT leaves the test early.
    explicit FormHooksScope(int docType = 7)
    {
        old = kDrawing::FormHooks();
        kFormHooks h;
        h.linkedScene = [](kShape& item, const kParentResources& r, bool) -> kDrawing* {
            // Gives null if the resources carry no workbook of this kind, and the item then counts
            // as unlinked.
            auto* wb = dynamic_cast<kWrkBk*>(r.workbook);
            return wb && IsKindOfNamed(item, "formItem") ? wb->FindSceneByName(item.GetProperty(54)) : nullptr;
        };
        h.diagramLabel = [](kShape& item, const kParentResources&, std::wstring& label) {
            label = L"Fig " + item.GetProperty(17);
            return IsKindOfNamed(item, "fiDrView");
        };
        // Captured by value, because the hook is called long after the constructor has returned.
        h.documentType = [docType](kDocumentServices*) { return docType; };
        kDrawing::SetFormHooks(std::move(h));
    }
    ~FormHooksScope() { kDrawing::SetFormHooks(old); }
    kFormHooks old;
};

// The class must be registered under this name and derive from kShape, as the cast is not checked.
// Property 17 is the item's name and 54 the name of the scene it links to.
kShape* NewItem(const char* cls, const std::wstring& name, const std::wstring& scene)
{
    auto* item = static_cast<kShape*>(CRuntimeClass::FromName(cls)->CreateObject());
    item->SetProperty(17, name);
    item->SetProperty(54, scene);
    return item;
}

// Property 82 holds the scene type as text. In these tests type 1 makes a form, and the other
// numbers make scenes that are not forms.
kDrawing* AddScene(kWrkBk& wb, const std::wstring& name, int type)
{
    auto* d = new kDrawing(name, DgmScale());
    d->SetProperty(82, std::to_wstring(type));
    wb.Scenes().AddTail(d);
    return d;
}

// Records the scene renames every scene hears.
class RenameLog : public tBox {
public:
    // Not owned. It has to be set before the first broadcast, which writes through it untested,
    // and the vector must outlive the scene.
    std::vector<std::wstring>* log = nullptr;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& arg, kBroadcastResources&) override
    {
        if (code == BroadcastCode::ScnmChange)
            log->push_back(arg);
    }
    // The copy writes to the same log, so a scene that is cloned goes on reporting what it hears.
    kShape* Clone() const override
    {
        auto* copy = new RenameLog();
        copy->log = log;
        return copy;
    }
};

} // namespace

// Two forms show two diagrams: F1 links D1 by a plain item and D2 by two views, F2 shows D1 by one
// view. The same links are then asked for from the diagram, from the workbook and from one form.
TEST(FormLinks, ViewingFormAndLinkedScenes)
{
    FormHooksScope hooks;
    kWrkBk wb;
    kDrawing* d1 = AddScene(wb, L"D1", 3);
    kDrawing* d2 = AddScene(wb, L"D2", 2);
    kDrawing* f1 = AddScene(wb, L"F1", 1);
    kDrawing* f2 = AddScene(wb, L"F2", 1);
    kLayer* e1 = f1->AddLayer(L"Form Entry");
    e1->AddShape(NewItem("formItem", L"Plain", L"D1"), false);  // no view: linked, not viewing
    e1->AddShape(NewItem("fiDrView", L"ViewA", L"D2"), false);
    e1->AddShape(NewItem("fiDrView", L"ViewB", L"D2"), false);
    f2->AddLayer(L"Form Entry")->AddShape(NewItem("fiDrView", L"ViewC", L"D1"), false);

    std::wstring form, item;
    // Both ViewA and ViewB show D2; the first in the layer is reported.
    EXPECT_TRUE(d2->FindViewingForm(wb, form, item));
    EXPECT_EQ(form, L"F1");
    EXPECT_EQ(item, L"ViewA");
    form.clear(), item.clear();
    // F1 is searched first, but its link to D1 is no view, so the answer comes from F2.
    EXPECT_TRUE(d1->FindViewingForm(wb, form, item));
    EXPECT_EQ(form, L"F2");
    EXPECT_EQ(item, L"ViewC");
    // A given item name stops the search; a diagram nothing shows is not found.
    form.clear();
    EXPECT_FALSE(d1->FindViewingForm(wb, form, item));
    EXPECT_TRUE(form.empty());
    item.clear();
    EXPECT_FALSE(f1->FindViewingForm(wb, form, item));

    std::vector<int> all;
    wb.GetAllLinkedSceneIds(nullptr, all);
    // Plain mentions D1 first and ViewA then D2; the repeats by ViewB and ViewC add nothing.
    EXPECT_EQ(all, (std::vector<int>{d1->GetId(), d2->GetId()}));
    std::vector<uint32_t> ofF1, none;
    wb.GetLinkedSceneIds(L"F1", nullptr, ofF1);
    // D1 is missing because its item is no view, and D2 stands twice because two views show it.
    EXPECT_EQ(ofF1, (std::vector<uint32_t>{uint32_t(d2->GetId()), uint32_t(d2->GetId())}));
    // Neither a form name in the wrong case nor the name of a diagram yields ids.
    wb.GetLinkedSceneIds(L"f1", nullptr, none);
    wb.GetLinkedSceneIds(L"D1", nullptr, none);
    EXPECT_TRUE(none.empty());
}

// Runs the labelling three times over one diagram and seven forms: first with the diagram's view
// unlinked, then linked, then with nothing left to change.
TEST(FormLinks, SceneLabelsOfACase)
{
    kWrkBk wb;
    kDrawing* diagram = AddScene(wb, L"Sketch", 3);
    std::vector<std::wstring> renames;
    auto* listener = new RenameLog();
    listener->log = &renames;
    diagram->AddLayer(L"Symbols")->AddShape(listener, false);
    // Each row gives the scene name, properties 1015, 77, 78 and 1024, and the label wanted
    // afterwards. Group V has ids 4 and 9, which must become 1 and 2. Loose has a group but the id
    // 0, so it is treated like an ungrouped form.
    struct Form {
        const wchar_t *name, *pattern, *group, *gid, *parent, *expected;
    } forms[] = {
        {L"Veh", L"Vehicle #", L"V", L"4", L"", L"Vehicle 1"},
        {L"Veh2", L"Vehicle #", L"V", L"9", L"", L"Vehicle 2"},
        {L"Pers", L"Person", L"P", L"2", L"", L"Person 1"},
        {L"Pers2", L"Person", L"P", L"5", L"Parent", L"Person"},  // a child form keeps the pattern
        {L"Wit", L"Witness #", L"W", L"1", L"", L"Witness"},       // one instance: no number
        {L"Main", L"", L"", L"", L"", L"Kept"},                  // ungrouped: the label stays
        {L"Loose", L"Loose #", L"L", L"0", L"", L"Kept"},
    };
    std::vector<kDrawing*> made;
    for (const Form& f : forms) {
        kDrawing* d = AddScene(wb, f.name, 1);
        d->SetProperty(1015, f.pattern);
        d->SetProperty(77, f.group);
        d->SetProperty(78, f.gid);
        d->SetProperty(1024, f.parent);
        d->SetProperty(1003, f.name);
        // A start value that differs from every computed label, so a form that was skipped can be
        // told from one that was written.
        d->SetProperty(18, L"Kept");
        made.push_back(d);
    }
    // The item's name is what the label hook puts behind "Fig ", hence "Fig 7" further down.
    made[0]->AddLayer(L"Form Entry")->AddShape(NewItem("fiDrView", L"7", L"Sketch"), false);
    kLayer* lines = made[1]->AddLayer(L"Form Lines");
    auto* nav = new tBox(0, 10, 10, 0);
    nav->SetProperty(17, L"NAVLABEL");
    lines->AddShape(nav, false);

    CaseDoc doc;
    {
        // With document type 1 nothing may happen, neither a rename nor a modified mark. The inner
        // block takes these hooks out again before the real ones are installed.
        FormHooksScope notACase(1);
        wb.RefreshSceneLabels(&doc);
        EXPECT_EQ(doc.modified, 0);
        EXPECT_EQ(made[0]->GetName(), L"Veh");
    }
    FormHooksScope hooks;
    // The diagram's name changes first, so the views find it by its new name.
    made[0]->GetLayers()[0]->GetShapes().Shapes().front()->SetProperty(54, L"");
    wb.RefreshSceneLabels(&doc);
    for (kDrawing* d : wb.GetScenes()) {
        EXPECT_TRUE(kDrawing::IsGuidName(d->GetName()));
        EXPECT_TRUE(d->DrawingFlags & kDrawing::kGuidNameFlag);
    }
    // One broadcast for each of the eight scenes, and the listener in the diagram hears them all,
    // its own scene's first.
    ASSERT_EQ(renames.size(), wb.GetSceneCount());
    EXPECT_EQ(renames[0], L"Sketch=" + diagram->GetName());
    for (size_t i = 0; i < std::size(forms); ++i)
        EXPECT_EQ(made[i]->GetProperty(18), forms[i].expected) << forms[i].name;
    // The caption on the form's lines follows the label of its own form, the second in group V.
    EXPECT_EQ(nav->GetText(), L"Vehicle 2");
    // Eight renames alone would give eight marks; the five changed form labels and the caption
    // come on top.
    EXPECT_GT(doc.modified, int(wb.GetSceneCount()));

    // Linked again: the view labels its diagram; a second pass changes nothing.
    made[0]->GetLayers()[0]->GetShapes().Shapes().front()->SetProperty(54, diagram->GetName());
    // All scenes carry the GUID flag by now, so this pass renames nothing and only writes the
    // diagram's label.
    wb.RefreshSceneLabels(&doc);
    EXPECT_EQ(diagram->GetProperty(18), L"Fig 7");
    const int before = doc.modified;
    const size_t heard = renames.size();
    wb.RefreshSceneLabels(&doc);
    // The same input again must leave both the document and the listeners quiet.
    EXPECT_EQ(doc.modified, before);
    EXPECT_EQ(renames.size(), heard);
}

// The name and flag are set by hand as if the case had been labelled before. No rename is due, and
// without a group the pattern "Main Form" must not replace the old label, so not a single mark is
// allowed.
TEST(FormLinks, OpeningACaseLeavesUngroupedFormsUnmodified)
{
    kWrkBk wb;
    kDrawing* form = AddScene(wb, L"Main", 1);
    form->SetName(L"0F8FAD5B-D9CB-469F-A165-70867728950E");
    form->DrawingFlags |= kDrawing::kGuidNameFlag;
    form->SetProperty(1015, L"Main Form");
    form->SetProperty(18, L"Label of an old case");
    CaseDoc doc;
    FormHooksScope hooks;
    wb.RefreshSceneLabels(&doc);
    EXPECT_EQ(form->GetProperty(18), L"Label of an old case");
    EXPECT_EQ(doc.modified, 0);
}

// Also shows that a null answer is not remembered: the same drawing gets its helper once the hook
// is there.
TEST(FormLinks, FormHelperIsMadeOnceAndNotCopied)
{
    kDrawing form(L"F", DgmScale());
    EXPECT_EQ(form.GetFormHelper(), nullptr);  // no forms library
    kFormHooks old = kDrawing::FormHooks();
    int made = 0;
    kFormHooks h;
    // Any object stands in: the drawing only owns it.
    h.makeFormHelper = [&](kDrawing&) {
        ++made;
        // An int poses as the helper, and nothing may be called on it. The custom deleter casts
        // back so that the delete matches the new.
        return std::shared_ptr<kFormHelper>(reinterpret_cast<kFormHelper*>(new int(1)),
                                            [](kFormHelper* p) { delete reinterpret_cast<int*>(p); });
    };
    kDrawing::SetFormHooks(h);
    kFormHelper* first = form.GetFormHelper();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(form.GetFormHelper(), first);
    std::unique_ptr<kShape> copy(form.Clone());
    // The first helper is still alive in the original, so a different address proves that the copy
    // made its own, which is the second call counted below.
    EXPECT_NE(static_cast<kDrawing*>(copy.get())->GetFormHelper(), first);
    EXPECT_EQ(made, 2);
    kDrawing::SetFormHooks(old);
}

// Two workbooks with one listener in each scene show who hears which rename, first within one
// workbook and then when the other is appended.
TEST(FormLinks, RenamesReachEverySceneAndAppendedScenesHearTheirRenames)
{
    std::vector<std::wstring> logs[4];
    auto listen = [&](kDrawing* scene, int i) {
        auto* listener = new RenameLog();
        listener->log = &logs[i];
        scene->AddLayer(L"Symbols")->AddShape(listener, false);
    };
    kWrkBk wb, other;
    listen(AddScene(wb, L"Vehicle", 3), 0);
    listen(AddScene(wb, L"Person", 3), 1);
    listen(AddScene(other, L"Car", 3), 2);
    listen(AddScene(other, L"Truck", 3), 3);

    // Renaming a scene to its present name succeeds but sends nothing.
    EXPECT_TRUE(wb.SceneRename(0, L"Vehicle").Succeeded());
    EXPECT_TRUE(logs[0].empty() && logs[1].empty());
    // Blanks and line breaks around the name are trimmed, so listeners hear plain "Car". The
    // rename also sets up the name clash for the append below.
    EXPECT_TRUE(wb.SceneRename(0, L" Car\n").Succeeded());
    const std::vector<std::wstring> renamed{L"Vehicle=Car"};
    EXPECT_EQ(logs[0], renamed);
    EXPECT_EQ(logs[1], renamed);

    wb.AppendScenesFrom(other);
    ASSERT_EQ(wb.GetSceneCount(), 4u);
    // The appended "Car" meets the scene just renamed to "Car" and gets a number, while "Truck" is
    // free and stays.
    EXPECT_EQ(wb.GetSceneAt(2)->GetName(), L"Car 2");
    EXPECT_EQ(wb.GetSceneAt(3)->GetName(), L"Truck");
    EXPECT_EQ(wb.GetSceneAt(3)->GetProperty(1003), L"Truck");
    // Only the appended scenes hear the renames of the append.
    EXPECT_EQ(logs[0], renamed);
    EXPECT_EQ(logs[1], renamed);
    EXPECT_EQ(logs[2], (std::vector<std::wstring>{L"Car=Car 2"}));
    // Truck was not renamed itself, yet hears about Car because both arrived in the same append.
    EXPECT_EQ(logs[3], (std::vector<std::wstring>{L"Car=Car 2"}));
}

// Appending by path depends on an installed loader: without one, or when it returns null, the call
// fails and adds no scene.
TEST(FormLinks, ScenebookAppendLoadsThroughTheDocument)
{
    kWrkBk wb;
    AddScene(wb, L"Vehicle", 5);
    kResult r = wb.ScenebookAppend(L"/cases/a.zkd");  // no loader installed
    EXPECT_TRUE(r.Failed());
    kWrkBk::SetScenebookLoader([](const std::wstring& path) -> std::unique_ptr<kWrkBk> {
        if (path != L"/cases/b.zkd")
            return nullptr;
        auto other = std::make_unique<kWrkBk>();
        AddScene(*other, L"Vehicle", 5);
        AddScene(*other, L"Person", 2);
        return other;
    });
    EXPECT_TRUE(wb.ScenebookAppend(L"/cases/a.zkd").Failed());
    EXPECT_EQ(wb.GetSceneCount(), 1u);
    EXPECT_TRUE(wb.ScenebookAppend(L"/cases/b.zkd").Succeeded());
    ASSERT_EQ(wb.GetSceneCount(), 3u);
    // The first workbook already has a "Vehicle", so the loaded one is numbered, while its
    // property 1003 keeps the name it came with.
    EXPECT_EQ(wb.GetSceneAt(1)->GetName(), L"Vehicle 2");
    EXPECT_EQ(wb.GetSceneAt(1)->GetProperty(1003), L"Vehicle");
    // The loader is shared by the whole process and would otherwise stay active for later tests.
    kWrkBk::SetScenebookLoader(nullptr);
}

// Four attachments are inserted out of order, so the expected lists also prove the sorting by type
// and index.
TEST(FormLinks, AttachmentMetadataValidation)
{
    kAttachColl coll;
    // Builds one attachment workbook with its guid (60), type (82) and index (92), and one form
    // scene whose items carry their rule in property 1114.
    auto attach = [&](const wchar_t* guid, int type, const wchar_t* index, const wchar_t* scene,
                      std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> items) {
        auto* w = new kWrkBk();
        w->SetProperty(60, guid);
        w->SetProperty(82, std::to_wstring(type));
        w->SetProperty(92, index);
        kDrawing* d = AddScene(*w, scene, 1);
        kLayer* entry = d->AddLayer(L"Form Entry");
        for (auto [name, rule] : items) {
            kShape* item = NewItem("formItem", name, L"");
            item->SetProperty(1114, rule);
            entry->AddShape(item, false);
        }
        // The position 99 is past the end each time, so the order of the results must come from
        // the index in property 92.
        coll.InsertAt(w, 99);
    };
    attach(L"doc", 11, L"1", L"Attachment Metadata", {{L"Author", L"64"}});
    attach(L"img2", 10, L"2", L"Image Metadata", {{L"Where", L"64"}, {L"Note", L""}});
    attach(L"img1", 10, L"1", L"Image Metadata", {{L"When", L"80"}});
    attach(L"other", 11, L"2", L"Metadata", {{L"Lost", L"64"}});  // not the metadata scene

    kFormHooks old = kDrawing::FormHooks();
    kFormHooks h;
    // Refuses every item, so each one that passes the filter shows up, and the message tells which
    // attachment it came from.
    h.validateItem = [](kShape& item, const kParentResources& r, std::wstring& message) {
        auto* wb = dynamic_cast<kWrkBk*>(r.workbook);
        message = item.GetProperty(17) + L" of " + (wb ? wb->GetProperty(60) : L"?");
        return false;
    };
    kDrawing::SetFormHooks(h);
    std::vector<kValidationItem> allItems, strictItems;
    coll.CollectValidationItems(nullptr, 32, allItems);
    // Passing 64 drops Note, whose empty rule reads as 0, and keeps the rules 64 and 80.
    coll.CollectValidationItems(nullptr, 64, strictItems);
    kDrawing::SetFormHooks(old);
    std::vector<std::wstring> all, strict;
    for (const kValidationItem& v : allItems) {
        EXPECT_EQ(v.formId, 0);
        EXPECT_TRUE(v.path.empty());
        all.push_back(v.message);
    }
    for (const kValidationItem& v : strictItems)
        strict.push_back(v.message);
    // Images come before the document although it was attached first, and img1 precedes img2 by
    // its index. Lost never appears because its scene bears another name.
    EXPECT_EQ(all, (std::vector<std::wstring>{L"When of img1", L"Where of img2", L"Note of img2", L"Author of doc"}));
    EXPECT_EQ(strict, (std::vector<std::wstring>{L"When of img1", L"Where of img2", L"Author of doc"}));
}

// Creates the form for a photo and for a plain document, then once with a hook that has no form to
// give.
TEST(FormLinks, AttachmentMetadataForm)
{
    kFormHooks old = kDrawing::FormHooks();
    // Two process-wide tables are changed here, the hooks and the shape makers, and both are put
    // back at the end.
    kSceneShapeMakers oldMakers = kDrawing::SceneShapeMakers();
    std::vector<bool> asked;
    kFormHooks h;
    // Refers to the local vector, so the hook must be replaced before the test returns.
    h.metadataForm = [&](kDocumentServices*, bool image) {
        asked.push_back(image);
        auto form = std::make_unique<kDrawing>(L"Master Photo Form", DgmScale());
        kLayer* entry = form->AddLayer(L"Form Entry");
        for (const wchar_t* name : {L"Description", L"Image_Latitude", L"Image_Longitude", L"Image_Altitude",
                                    L"Image_CameraDir", L"Attachment_MimeType", L"Attachment_FileExt"}) {
            auto* item = new tBox(0, 1, 1, 0);
            item->SetProperty(17, name);
            entry->AddShape(item, false);
        }
        return form;
    };
    h.systemTableText = [](kDocumentServices*, const std::wstring& table, const std::wstring& code) {
        // Knows only the lower-case code, so the MIME type is found only if the extension was
        // converted before the lookup.
        return table == L"MimeType" && code == L"jpg" ? std::wstring(L"image/jpeg") : std::wstring();
    };
    kDrawing::SetFormHooks(h);
    kSceneShapeMakers m;
    m.imageLocation = [](const kShape&, std::wstring (&values)[4]) {
        // The altitude at index 2 stays empty on purpose; its item must then be left without text.
        values[0] = L"N 47\u00b0 36.1", values[1] = L"W 122\u00b0 19.9", values[3] = L"90";
        return true;
    };
    kDrawing::SetSceneShapeMakers(m);

    kWrkBk photo;
    photo.SetProperty(82, L"10");
    photo.SetProperty(19, L"Front of the car");
    // The capitals and the trailing blank check that the extension is trimmed and lowered to
    // "jpg".
    photo.SetProperty(8, L"C:\\photos\\IMG_1.JPG ");
    AddScene(photo, L"Photo", 10)->AddLayer(L"Image")->AddShape(new kImage(0, 10, 10, 0), false);
    kDrawing* form = photo.CreateAttachmentMetadataForm(nullptr);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(photo.GetSceneAt(1), form);
    EXPECT_EQ(form->GetName(), L"Image Metadata");
    // The metadata form keeps its readable name, by which CollectValidationItems looks it up.
    EXPECT_FALSE(form->DrawingFlags & kDrawing::kGuidNameFlag);
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto text = [&](const wchar_t* name) { return entry->FindShapeByName(name)->GetText(); };
    EXPECT_EQ(text(L"Description"), L"Front of the car");
    EXPECT_EQ(text(L"Image_Latitude"), L"N 47\u00b0 36.1");
    EXPECT_EQ(text(L"Image_Altitude"), L"");
    EXPECT_EQ(text(L"Image_CameraDir"), L"90");
    EXPECT_EQ(text(L"Attachment_MimeType"), L"image/jpeg");
    EXPECT_EQ(text(L"Attachment_FileExt"), L"jpg");

    // Another attachment asks for its own form; no master form: nothing added.
    kWrkBk other;
    other.SetProperty(82, L"11");
    // No dot in the file name, so there is no extension and both file items stay empty.
    other.SetProperty(8, L"/docs/notes");
    AddScene(other, L"notes", 11);
    kDrawing* meta = other.CreateAttachmentMetadataForm(nullptr);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetName(), L"Attachment Metadata");
    EXPECT_EQ(meta->FindLayer(L"Form Entry")->FindShapeByName(L"Attachment_FileExt")->GetText(), L"");
    // Type 10 asked for the image form and type 11 for the other one.
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    h.metadataForm = [](kDocumentServices*, bool) { return std::unique_ptr<kDrawing>(); };
    kDrawing::SetFormHooks(h);
    EXPECT_EQ(other.CreateAttachmentMetadataForm(nullptr), nullptr);
    // The document's own scene and the one form added before; the failed request appended nothing.
    EXPECT_EQ(other.GetSceneCount(), 2u);
    kDrawing::SetFormHooks(old);
    kDrawing::SetSceneShapeMakers(oldMakers);
}
