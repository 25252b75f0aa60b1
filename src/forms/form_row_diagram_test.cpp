// Rows whose diagram views show diagrams: new occurrences get copies of the master's
// diagrams; deleting a row deletes its diagrams and tells the frame; deleting a view
// body row removes only its view; every change fires the form's script event 9.
#include <gtest/gtest.h>

#include "forms/cmd_recalc_form_rows.h"
#include "forms/fi_dr_view.h"
#include "forms/form_row_fixture.h"
#include "platform/cmd/msg_target.h"

using row_test::AddRow;
using row_test::kRowHeight;

namespace {

// Records what the frame receives, sent or posted.
class FakeFrame : public CMsgTarget {
public:
    struct Msg {
        UINT msg;
        WPARAM w;
        LPARAM l;
        bool operator==(const Msg&) const = default;
    };
    std::vector<Msg> got;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload*) override
    {
        got.push_back({msg, w, l});
        return 1;
    }
};

// Counts the script events the document is asked to run.
class ScriptDocument : public form_test::FakeDocument {
public:
    std::vector<std::pair<int32_t, std::wstring>> events;
    std::vector<void*> windows;  // the window each event was given
    bool EnsureScriptReady() override { return true; }
    bool FireItemEvent(int32_t id, std::shared_ptr<kParentResources> record, kShape&,
                       const std::wstring& handler) override
    {
        events.emplace_back(id, handler);
        windows.push_back(record ? record->window : nullptr);
        return true;
    }
};

fiDrView* AddView(kDrawing& form, const std::wstring& key, const std::wstring& name, int32_t top,
                  const std::wstring& scene)
{
    auto* v = new fiDrView(WorldRect{100, top - 100, 4000, top - 900}, name);
    v->SetProperty(RowProp::RowKey, key);
    v->SetProperty(ItemProp::LinkScene, scene);
    form.FindLayer(L"Form Entry")->AddShape(v, false);
    v->SaveFormsetValues();
    return v;
}

// The form "Scene": a repeating row "Vehicle" (key 0) with a view of its own diagram.
void BuildSceneForm(kDrawing& form, const std::wstring& diagram)
{
    for (const wchar_t* l : {L"Form Entry", L"Form Lines"})
        if (!form.FindLayer(l))
            form.AddLayer(l);
    AddRow(form, L"0", L"Vehicle", 0, 10);
    AddView(form, L"0", L"Diagram", 0, diagram);
}

struct DiagramWorld : form_test::World {
    ScriptDocument scriptDoc;
    FakeFrame frame;
    kDrawing* form = nullptr;
    kToolContext ctx;

    DiagramWorld()
    {
        scriptDoc.main = &workbook;
        globals.masterForms[L"Scene"] = [] {
            auto d = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 48.0, 100));
            BuildSceneForm(*d, L"MasterDiagram");
            return d;
        };
        globals.masterScenes[L"MasterDiagram"] = [] {
            auto d = std::make_unique<kDrawing>(L"MasterDiagram", DgmScale(2, 2, 48.0, 100));
            d->SetProperty(1026, L"{\"views\":[]}");
            return d;
        };
        form = AddForm(L"Scene page", L"Scene");
        form->SetProperty(RowProp::FormGroupName, L"Crash");
        form->SetProperty(RowProp::FormGroupId, L"4");
        BuildSceneForm(*form, L"CaseDiagram");
        workbook.Scenes().AddTail(new kDrawing(L"CaseDiagram", DgmScale(2, 2, 48.0, 100)));
        form->ScriptEvents()[9] = L"OnRowsChanged";
        ctx.document = &scriptDoc;
        ctx.workbook = &workbook;
        FormRowCommands::SetFrameLookup([this](kToolContext*) { return &frame; });
        Link();
    }
    ~DiagramWorld()
    {
        FormRowCommands::SetFrameLookup({});
        FormRowCommands::SetDeleteConfirm({});
    }
    kLayer& Entry() { return *form->FindLayer(L"Form Entry"); }
    void Link()
    {
        kParentResources res(&scriptDoc, &workbook, form, &ctx, nullptr);
        Entry().LinkFormRows(&res);
    }
    fiFormRow* Row(const std::wstring& key) { return dynamic_cast<fiFormRow*>(Entry().FindRowByKey(CRowKey(key))); }
    std::vector<uint32_t> PathOf(kShape* s) { return {uint32_t(Entry().GetId()), uint32_t(s->GetId())}; }
    fiDrView* ViewIn(const std::wstring& key)
    {
        for (kShape* s : Entry().GetShapes().Shapes())
            if (auto* v = dynamic_cast<fiDrView*>(s); v && v->GetProperty(RowProp::RowKey) == key)
                return v;
        return nullptr;
    }
};

} // namespace

TEST(FormRowDiagrams, NewOccurrenceShowsACopyOfTheMasterDiagram)
{
    DiagramWorld w;
    const size_t scenes = w.workbook.Scenes().GetCount();
    ASSERT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), FormRowCommands::kInsertAtBottom, w.ctx), 1);
    fiDrView* added = w.ViewIn(L"1");
    ASSERT_NE(added, nullptr);
    const std::wstring name = added->GetProperty(ItemProp::LinkScene);
    EXPECT_TRUE(GlobalUtil::IsGuidString(name)) << name;
    kDrawing* copy = w.workbook.FindSceneByName(name);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(w.workbook.Scenes().GetCount(), scenes + 1);
    EXPECT_EQ(copy->GetProperty(1026), L"{\"views\":[]}");
    EXPECT_EQ(copy->GetProperty(RowProp::FormGroupName), L"Crash");
    EXPECT_EQ(copy->GetProperty(RowProp::FormGroupId), L"4");
    // The first occurrence keeps its own diagram.
    EXPECT_EQ(w.ViewIn(L"0")->GetProperty(ItemProp::LinkScene), L"CaseDiagram");
    // The form's script hears of the change; the frame refreshes its editors.
    EXPECT_EQ(w.scriptDoc.events, (std::vector<std::pair<int32_t, std::wstring>>{{9, L"OnRowsChanged"}}));
    DrainMessages();
    EXPECT_EQ(w.frame.got, (std::vector<FakeFrame::Msg>{{FormRowCommands::kMsgDiagramRowsChanged, 0, 0}}));

    // A view that takes its diagram through an intermediary gets none of its own;
    // a clone copies values, never diagrams.
    w.globals.masterForms[L"Scene"] = [] {
        auto d = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 48.0, 100));
        BuildSceneForm(*d, L"MasterDiagram");
        dynamic_cast<fiDrView*>(d->FindLayer(L"Form Entry")->FindShapeByName(L"Diagram"))
            ->SetProperty(ItemProp::LinkIntermed, L"Other");
        return d;
    };
    const size_t before = w.workbook.Scenes().GetCount();
    ASSERT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), FormRowCommands::kInsert, w.ctx), 1);
    ASSERT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), FormRowCommands::kClone, w.ctx), 1);
    EXPECT_EQ(w.workbook.Scenes().GetCount(), before);
    EXPECT_EQ(w.Row(L"3")->GetPropertyInt(RowProp::RowCount), 4);
}

// Without the formset master there is nothing to copy: insert, insert at bottom and
// clone add no row, answer 0 and leave the form alone (no script event, no refresh), from
// the row menu and from the navigator alike.
TEST(FormRowDiagrams, ARowCommandThatAddsNothingChangesNothingElse)
{
    DiagramWorld w;
    w.globals.masterForms.clear();
    for (const int32_t code : {FormRowCommands::kInsert, FormRowCommands::kInsertAtBottom, FormRowCommands::kClone}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), code, w.ctx), 0);
        if (code != FormRowCommands::kInsertAtBottom)
            EXPECT_EQ(FormRowCommands::ExecuteOnRow(*w.form, *w.Row(L"0"), code, w.ctx, &w.frame), 0);
        DrainMessages();
        EXPECT_EQ(w.Row(L"0")->GetPropertyInt(RowProp::RowCount), 1);
        EXPECT_EQ(w.Row(L"1"), nullptr);
        EXPECT_TRUE(w.scriptDoc.events.empty());
        EXPECT_TRUE(w.frame.got.empty());
    }
}

// The row commands hand the view's frame (or the caller's) to what they run, so that the
// boxes and dialogs of the form's scripts have their owner.
TEST(FormRowDiagrams, RowCommandsGiveTheFrameToTheFormsScript)
{
    DiagramWorld w;
    FakeFrame caller;
    const struct {
        int32_t code;
        bool onRow;
        CMsgTarget* owner;
    } rows[] = {{FormRowCommands::kInsertAtBottom, false, &w.frame},
                {FormRowCommands::kMoveDown, false, &w.frame},
                {FormRowCommands::kClone, true, &caller}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.code));
        w.scriptDoc.windows.clear();
        const int done = r.onRow ? FormRowCommands::ExecuteOnRow(*w.form, *w.Row(L"0"), r.code, w.ctx, &caller)
                                 : FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), r.code, w.ctx);
        ASSERT_EQ(done, 1);
        EXPECT_EQ(w.scriptDoc.windows, std::vector<void*>{r.owner});
    }
    DrainMessages();
}

// A new occurrence's views take the diagram of the master's first view of the same name
// (case ignored) that shows one: a second view of that name showing another diagram,
// and one showing none, get copies of the first one's.
TEST(FormRowDiagrams, NewViewsCopyTheDiagramOfTheFirstMasterViewOfTheirName)
{
    DiagramWorld w;
    w.globals.masterForms[L"Scene"] = [] {
        auto d = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 48.0, 100));
        BuildSceneForm(*d, L"MasterDiagram");
        AddView(*d, L"0", L"DIAGRAM", -50, L"OtherDiagram");
        AddView(*d, L"0", L"diagram", -100, L"");
        return d;
    };
    w.globals.masterScenes[L"OtherDiagram"] = [] {
        auto d = std::make_unique<kDrawing>(L"OtherDiagram", DgmScale(2, 2, 48.0, 100));
        d->SetProperty(1026, L"{\"views\":[{\"key\":7}]}");
        return d;
    };
    const size_t scenes = w.workbook.Scenes().GetCount();
    ASSERT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), FormRowCommands::kInsertAtBottom, w.ctx), 1);
    std::vector<std::wstring> shown;
    for (kShape* s : w.Entry().GetShapes().Shapes())
        if (dynamic_cast<fiDrView*>(s) && s->GetProperty(RowProp::RowKey) == L"1")
            shown.push_back(s->GetProperty(ItemProp::LinkScene));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(w.workbook.Scenes().GetCount(), scenes + 3);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        kDrawing* copy = w.workbook.FindSceneByName(shown[i]);
        ASSERT_NE(copy, nullptr) << shown[i];
        EXPECT_EQ(copy->GetProperty(1026), L"{\"views\":[]}");
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(shown[i], shown[j]);
    }
}

TEST(FormRowDiagrams, DeletingARowDeletesItsDiagramAndTellsTheFrame)
{
    DiagramWorld w;
    ASSERT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), FormRowCommands::kInsertAtBottom, w.ctx), 1);
    DrainMessages();
    w.frame.got.clear();
    w.scriptDoc.events.clear();
    kDrawing* diagram = w.workbook.FindSceneByName(L"CaseDiagram");
    ASSERT_NE(diagram, nullptr);
    const int32_t sceneId = diagram->GetId();

    // Without a yes nothing goes.
    std::vector<std::wstring> asked;
    FormRowCommands::SetDeleteConfirm([&](const std::wstring&, const std::vector<std::wstring>& d) {
        asked = d;
        return false;
    });
    EXPECT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), FormRowCommands::kDelete, w.ctx), 0);
    EXPECT_EQ(asked, std::vector<std::wstring>{L"CaseDiagram"});
    EXPECT_TRUE(w.frame.got.empty());
    EXPECT_NE(w.workbook.FindSceneByName(L"CaseDiagram"), nullptr);

    FormRowCommands::SetDeleteConfirm([](const std::wstring&, const std::vector<std::wstring>&) { return true; });
    EXPECT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(w.Row(L"0")), FormRowCommands::kDelete, w.ctx), 1);
    EXPECT_EQ(w.workbook.FindSceneByName(L"CaseDiagram"), nullptr);
    EXPECT_EQ(w.Row(L"0")->GetPropertyInt(RowProp::RowCount), 1);
    EXPECT_EQ(w.Row(L"0")->Top(), 0); // the second occurrence moved up
    // Sent while deleting: leave the scene, then its editor closes; posted: refresh.
    EXPECT_EQ(w.frame.got, (std::vector<FakeFrame::Msg>{
                               {FormRowCommands::kMsgLeaveScene, WPARAM(w.form->GetId()), LPARAM(sceneId)},
                               {FormRowCommands::kMsgDiagramDeleted, 0, LPARAM(sceneId)}}));
    DrainMessages();
    EXPECT_EQ(w.frame.got.back(), (FakeFrame::Msg{FormRowCommands::kMsgDiagramRowsChanged, 0, 0}));
    EXPECT_EQ(w.scriptDoc.events.size(), 1u);
}

TEST(FormRowDiagrams, DeletingAViewBodyRowRemovesOnlyTheView)
{
    DiagramWorld w;
    // A view body row "Vehicle[0]:Body" (key 0.0) beside the thumbnail view of the row.
    fiFormRow* body = AddRow(*w.form, L"0.0", L"Body", -100, 10, 300);
    body->SetPropertyInt(RowProp::FormRowSpecialUse, 1);
    w.Link();
    body = w.Row(L"0.0");
    auto* thumb = new fiDrView(WorldRect{100, -500, 400, -600}, body->GetName() + L":Thumbnail:Diagram");
    thumb->SetProperty(RowProp::RowKey, L"0.0");
    thumb->SetProperty(ItemProp::LinkScene, L"CaseDiagram");
    thumb->SetPropertyInt(RowProp::ViewKey, 3);
    w.Entry().AddShape(thumb, false);
    const int32_t sceneId = w.workbook.FindSceneByName(L"CaseDiagram")->GetId();

    // As after any delete, the form's rows are linked again and its scripts hear of it.
    EXPECT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(body), FormRowCommands::kDelete, w.ctx), 1);
    EXPECT_EQ(w.Row(L"0.0"), body);
    EXPECT_NE(w.workbook.FindSceneByName(L"CaseDiagram"), nullptr);
    EXPECT_EQ(w.frame.got, (std::vector<FakeFrame::Msg>{{FormRowCommands::kMsgRemoveView, WPARAM(sceneId), 3}}));
    EXPECT_EQ(w.scriptDoc.events, (std::vector<std::pair<int32_t, std::wstring>>{{9, L"OnRowsChanged"}}));

    // Without a view key there is nothing to remove.
    w.frame.got.clear();
    thumb->SetProperty(RowProp::ViewKey, L"");
    EXPECT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(body), FormRowCommands::kDelete, w.ctx), 1);
    EXPECT_TRUE(w.frame.got.empty());
}

// The thumbnail of a view body row may lie on an earlier page of the same form.
TEST(FormRowDiagrams, AViewBodyRowsThumbnailOnAnEarlierPageIsFound)
{
    DiagramWorld w;
    fiFormRow* body = AddRow(*w.form, L"0.0", L"Body", -100, 10, 300);
    body->SetPropertyInt(RowProp::FormRowSpecialUse, 1);
    w.Link();
    body = w.Row(L"0.0");
    auto* page = new kDrawing(L"Scene page 0", DgmScale(2, 2, 48.0, 100));
    page->SetPropertyInt(82, 1);
    page->SetProperty(ItemProp::NameInFormset, L"Scene");
    page->AddLayer(L"Form Entry");
    w.workbook.Scenes().AddHead(page);
    auto* thumb = new fiDrView(WorldRect{100, -500, 400, -600}, body->GetName() + L":Thumbnail:Diagram");
    thumb->SetProperty(ItemProp::LinkScene, L"CaseDiagram");
    thumb->SetPropertyInt(RowProp::ViewKey, 5);
    page->FindLayer(L"Form Entry")->AddShape(thumb, false);
    const int32_t sceneId = w.workbook.FindSceneByName(L"CaseDiagram")->GetId();

    EXPECT_EQ(FormRowCommands::Execute(*w.form, w.PathOf(body), FormRowCommands::kDelete, w.ctx), 1);
    EXPECT_EQ(w.frame.got, (std::vector<FakeFrame::Msg>{{FormRowCommands::kMsgRemoveView, WPARAM(sceneId), 5}}));
}
