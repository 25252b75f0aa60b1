// Windowed checks of the case frame: routing, private messages, update states, title,
// pane states and the drawing's window services.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/fi_dr_view.h"
#include "lines/link_symb.h"
#include "shapes/drawing_context.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/shape_path.h"
#include "shapes/broadcast.h"
#include "shapes/events.h"
#include "platform/win32/unicode.h"
#include "tests/support/english_library.h"
#include "tests/support/string_table.h"
#include "tests/support/temp_dir.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/task_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_drawing_ui.h"
#include "ui/frame/frame_hosts.h"
#include "ui/frame/key_indicators.h"
#include "ui/base/menus.h"
#include "ui/base/message_bar.h"
#include "ui/base/progress_dlg.h"
#include "ui/base/pane_manager.h"
#include "ui/frame/properties_bar.h"

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/utils.h>
#include "platform/gdi/device_context.h"
#include "print/printer_dc.h"
#include "print/printer_record.h"
#include "platform/resources/dib.h"
#include "platform/resources/resource_library.h"
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <filesystem>
#include <algorithm>
#include <optional>
#include <tuple>

namespace {

using ui::test::WaitUntil;

// The application as the frames see it in these tests. Calls from a frame land in the vectors, and
// the answers come from plain fields that a test sets beforehand, so one object serves as script
// and record. Tests that need panes or client views derive from it and override the matching
// factory. The frame services keep a pointer to the installed object, so it has to outlive the
// frames that report to it.
struct Services : ui::IFrameAppServices {
    // Null by default, so a frame runs without stored settings. A test that wants them points this
    // at a local CSettingsMgr and sets it back to null before that local goes out of scope,
    // because TearDown still destroys frames afterwards.
    CSettingsMgr* settings = nullptr;
    std::vector<std::wstring> opened;
    std::vector<ui::CFrameCommon*> destroyed;
    std::wstring helpFolder;
    std::wstring AppTitle() override { return L"Vistrel 8.1"; }
    CSettingsMgr* UserSettings() override { return settings; }
    void OpenNewDocument(const std::wstring& workbook) override { opened.push_back(workbook); }
    // Gives the three outcomes a frame has to tell apart: 40157 names a file that exists once a
    // test has written ReleaseNotes.pdf into helpFolder, 40158 names a file no test writes, and
    // other ids have no document of their own. A missing file and no document are different
    // answers: the first takes the menu item out, the second leaves it.
    std::optional<std::wstring> HelpDocumentPath(UINT id) override
    {
        if (id == 40157)
            return helpFolder + L"/ReleaseNotes.pdf";
        if (id == 40158)
            return helpFolder + L"/missing.pdf";
        return std::nullopt;
    }
    // Keeps the bare address of a frame that is ending. The tests compare it with a pointer they
    // already hold and do not dereference it, since the object behind it is on its way out.
    void FrameDestroyed(ui::CFrameCommon& frame) override { destroyed.push_back(&frame); }
    bool rightToLeft = false;
    bool IsLayoutRightToLeft() override { return rightToLeft; }

    // Closing: the open cases, the scripted save question and the closes it led to.
    int documents = 0;
    // The order in which documents were asked about and closed. Comparing the whole vectors shows
    // a question that came twice or a close that came without one, which a plain count would hide.
    std::vector<CDossekDoc*> asked, closed;
    std::function<bool(CDossekDoc&)> answer;
    std::function<void(CDossekDoc&)> close;
    int OpenDocumentCount() override { return documents; }
    // Records the document before the script runs, so a script that triggers further closes
    // already finds its own document listed. Without a script the answer is true and the close
    // goes ahead; false is what Cancel gives, and the case stays open.
    bool SaveModified(CDossekDoc& doc) override
    {
        asked.push_back(&doc);
        return answer ? answer(doc) : true;
    }
    // The count drops before the close script runs, so a frame destroyed by that script already
    // sees the number of cases left. CaseFrameSet::Install sets the starting count and the script
    // that takes the frame away.
    void CloseDocument(CDossekDoc& doc) override
    {
        closed.push_back(&doc);
        --documents;
        if (close)
            close(doc);
    }

    // Import files handed on, and the reason given back for them.
    std::vector<std::pair<UINT, std::wstring>> imported;
    std::wstring importError;
    // Success is defined by importError being empty. The caller's error text is overwritten on
    // each call, also with an empty string, so a reason from an earlier import cannot linger.
    bool ImportCaseFile(UINT id, const std::wstring& path, std::wstring& errorText) override
    {
        imported.emplace_back(id, path);
        errorText = importError;
        return importError.empty();
    }
};

// The fixture behind the windowed tests: it installs the services before a frame exists and takes
// them away after the last one has gone. A test that installs its own services object must destroy
// its frames, wait for the list to empty and put `services` back, because a local object ends
// before TearDown runs.
struct FrameWindows : ::testing::Test {
    Services services;
    void SetUp() override
    {
        // A handler that does nothing is in force during the test, so closing the last frame has
        // no further effect and a test can go through several generations of frames. TearDown puts
        // an empty function back.
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
    }
    void TearDown() override
    {
        // Walks a copy of the frame list, because destroying a frame changes the list being
        // walked. Destroy on a top-level window is carried out later by the event loop, which is
        // why the wait follows, and the services are removed only after it: a frame reports its
        // end to them.
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
            f->Destroy();
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    // Puts the document into the frame's slot before the chrome is created, so panes and views are
    // built with the case already known. The frame belongs to the window system and goes by
    // Destroy, not delete; the document stays the caller's. A failed CreateChrome is reported, yet
    // the frame is still returned.
    ui::kMainFrm* NewFrame(CDossekDoc* doc = nullptr)
    {
        auto* frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = doc;
        EXPECT_TRUE(frame->CreateChrome());
        return frame;
    }
};

// A command target with one command and a message, standing for panes, views and the
// application.
class Target : public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    int windowStates = 0;
    // Writes this target's name to the shared log, so the order of names shows who got the
    // command. The log pointer is used unchecked and must be set before command 100 can arrive
    // here.
    void OnCommand100() { log->push_back(name); }
    // Answers an update query with its own name as the item text, which lets a test see which
    // target handled the query. The name is widened character by character, which suits the plain
    // ASCII names used here.
    void OnUpdate100(CCmdUI* ui) { ui->SetText(std::wstring(name.begin(), name.end())); }
    LRESULT OnWindowState(WPARAM, LPARAM)
    {
        ++windowStates;
        return 0;
    }
};
BEGIN_MESSAGE_MAP(Target, CMsgTarget)
    ON_COMMAND(100, OnCommand100)
    ON_UPDATE_COMMAND_UI(100, OnUpdate100)
    ON_MESSAGE(ui::FrameMsg::WindowState, OnWindowState)
END_MESSAGE_MAP()

// A child window of the frame that takes the frame's relayed messages.
class ChildPanel : public wxPanel, public Target {
public:
    explicit ChildPanel(wxWindow* parent) : wxPanel(parent) {}
    // Hands on the direct children that are command targets and skips other windows. Deeper levels
    // are reached because a child lists its own children in the same way, which is how the
    // grandchild in PrivateMessagesKeepTheFrameState gets its message.
    void ForEachChild(const std::function<void(CMsgTarget&)>& fn) override
    {
        for (wxWindow* child : GetChildren())
            if (auto* t = dynamic_cast<CMsgTarget*>(child))
                fn(*t);
    }
};

// Takes the links out of the routing chain one at a time and sends the same command again. With
// all three present the pane answers, without the pane the view, and without the view the
// application, so the log reads pane, view, app. An update query has to take the same way as the
// command, otherwise the menu would show the state of one target and run another.
TEST_F(FrameWindows, CommandsReachThePropertiesPaneFirstWhileItLives)
{
    std::vector<std::string> log;
    ui::kMainFrm* frame = NewFrame();
    Target view, app;
    view.log = app.log = &log;
    view.name = "view";
    app.name = "app";
    SetAppCmdTarget(&app);
    // The pane is held separately so that it can be deleted in the middle of the test. The frame
    // is not told about the deletion, so it must notice by itself that the target has gone and
    // must not call through the old pointer.
    auto pane = std::make_unique<Target>();
    pane->log = &log;
    pane->name = "pane";
    frame->SetPropertiesPane(pane.get());
    frame->SetActiveViewTarget(&view);

    EXPECT_TRUE(frame->RouteCommand(100));
    CCmdUI ui(100);
    frame->UpdateCmdUI(ui);
    EXPECT_EQ(ui.Text(), L"pane");
    pane.reset(); // its window is gone: the standard chain takes over
    EXPECT_TRUE(frame->RouteCommand(100));
    frame->SetActiveViewTarget(nullptr);
    EXPECT_TRUE(frame->RouteCommand(100));
    EXPECT_EQ(log, (std::vector<std::string>{"pane", "view", "app"}));
    // The application target is a local of this test, so the global pointer to it is withdrawn
    // before it ends.
    SetAppCmdTarget(nullptr);
}

// Records the case document's commands that reach the services above it.
struct CommandHost : DossekDocHost {
    std::vector<std::string> calls;
    void ExportCaseXml(CDossekDoc&) override { calls.push_back("export"); }
    void CreateFormsetSchemaXml(CDossekDoc&) override { calls.push_back("schema"); }
    // One host method serves two commands and the flag tells them apart: 40093 arrives with custom
    // false and is logged as "properties", 40094 arrives with true and is logged as "custom".
    void EditFormsetSettings(CDossekDoc&, bool custom) override { calls.push_back(custom ? "custom" : "properties"); }
    void CreateLocalizationXml(CDossekDoc&) override { calls.push_back("localization"); }
    void SaveLocalizedCopy(CDossekDoc&) override { calls.push_back("localized copy"); }
    void StoreAllDiagrams(CDossekDoc&) override { calls.push_back("store diagrams"); }
};

TEST_F(FrameWindows, CaseDocumentCommandsReachTheDocumentBehindTheView)
{
    CommandHost host;
    SetDossekDocHost(&host);
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    ui::kMainFrm* frame = NewFrame(&doc);
    Target view;
    std::vector<std::string> viewLog;
    view.log = &viewLog;
    view.name = "view";
    frame->SetActiveViewTarget(&view);
    // Six of these ids belong to the case document and come out in the host's log in the order
    // sent: 40107 export, 40104 schema, 40093 properties, 40094 custom, 40105 localization, 40100
    // localized copy. The seventh, 100, is one the view handles itself, which shows that the
    // document's place in the chain does not take commands from the view.
    for (UINT id : {40107u, 40104u, 40093u, 40094u, 40105u, 40100u, 100u})
        EXPECT_TRUE(frame->RouteCommand(id)) << id;
    EXPECT_EQ(host.calls, (std::vector<std::string>{"export", "schema", "properties", "custom", "localization",
                                                    "localized copy"}));
    EXPECT_EQ(viewLog, std::vector<std::string>{"view"}); // the view stays in front
    // Before a row command the web editors store their diagrams into the case.
    host.calls.clear();
    SendMsg(frame, ui::FrameMsg::StoreDiagrams);
    EXPECT_EQ(host.calls, std::vector<std::string>{"store diagrams"});

    // A case ignores the formset commands (they are disabled for it).
    host.calls.clear();
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    // The return value is left unchecked here on purpose of the rule tested: what counts is that
    // no formset work reaches the host once the same document has become a case.
    for (UINT id : {40104u, 40105u, 40100u})
        frame->RouteCommand(id);
    EXPECT_TRUE(host.calls.empty());
    frame->SetActiveViewTarget(nullptr);
    SetDossekDocHost(nullptr);
}

// Ignoring items is a formset master's command: it ends with its message as an error box.
TEST_F(FrameWindows, IgnoreItemsCommandSaysSoOnlyForAFormsetMaster)
{
    test_strings::ScopedStringTable strings;
    std::vector<std::pair<std::wstring, uint32_t>> boxes;
    ui::SetAppMessageBox([&boxes](const std::wstring& text, uint32_t type) {
        boxes.emplace_back(text, type);
        return intptr_t(1);
    });
    CDossekDoc doc;
    ui::kMainFrm* frame = NewFrame(&doc);
    // One document plays both kinds in turn, with the recorded boxes emptied in between. The
    // command is handled in either case, so RouteCommand returns true, but the box appears for the
    // formset master alone. The expected text comes from the same string lookup as the frame's, so
    // the test does not depend on the wording.
    for (int kind : {DocType_FormsetMaster, DocType_Case}) {
        boxes.clear();
        doc.SetDocPropertyInt(DocPropertyId::DocType, kind);
        EXPECT_TRUE(frame->RouteCommand(32808));
        if (kind == DocType_FormsetMaster) {
            EXPECT_EQ(boxes, (std::vector<std::pair<std::wstring, uint32_t>>{{LoadResString(5657), 0x10u}}));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    ui::SetAppMessageBox({});
}

// Activating the frame of a formset master drops the rows its forms grew; a case keeps them.
TEST_F(FrameWindows, AFormsetMastersFrameDropsItsFormRowsWhenActivated)
{
    // Both kinds start from the same layer holding a plain form item and a form row. After
    // activation the formset master keeps one shape, the plain item, while the case still has two.
    // The document is new in each pass because the first activation has already changed the layer.
    for (int kind : {DocType_Case, DocType_FormsetMaster}) {
        SCOPED_TRACE(kind);
        CDossekDoc doc(new kWrkBk());
        doc.SetDocPropertyInt(DocPropertyId::DocType, kind);
        auto* scene = new kDrawing(L"Report", DgmScale(2, 2, 20.0, 100));
        // Property 82 holds the scene type. 3 is also what an unset type reads as, so this scene
        // is no form, although it carries a layer with form shapes.
        scene->SetProperty(82, L"3");
        kLayer* layer = scene->AddLayer(L"Form Entry");
        layer->AddShape(new formItem(WorldRect{0, 100, 100, 0}, L"Field"), false);
        layer->AddShape(new fiFormRow(WorldRect{0, 200, 100, 100}, L"Row"), false);
        doc.GetWorkbook()->Scenes().AddTail(scene);
        ui::kMainFrm* frame = NewFrame(&doc);
        frame->ActivateFrame();
        EXPECT_EQ(layer->GetShapes().GetCount(), kind == DocType_FormsetMaster ? 1u : 2u);
        *frame->GetDocumentSlot() = nullptr;
        // The slot has just been emptied because `doc` ends with this pass of the loop, while the
        // frame ends later, when the event loop gets to it. Waiting here also keeps frames of one
        // pass from being present in the next.
        frame->Destroy();
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
    }
}

// Activating a case's frame numbers its rows, applies its formset's settings and
// recalculates it, in that order; other documents get none of it. A template being
// edited is noted as such by every activation, and no longer once it is not one.
TEST_F(FrameWindows, ACasesFrameActivationPreparesAndRecalculatesTheCase)
{
    // Static because the member functions of the local structs Host and Listener cannot use
    // automatic variables of the enclosing function. It therefore keeps its contents between uses
    // and is cleared before each activation that is checked.
    static std::vector<std::wstring> log;
    struct Host : DossekDocHost {
        // Notes the call and then runs the default work, so activation goes on as it normally
        // would. The settings step below is only noted.
        void PrepareFormRows(CDossekDoc& doc) override
        {
            log.push_back(L"rows");
            DossekDocHost::PrepareFormRows(doc);
        }
        void ApplyFormsetCustomSettings(CDossekDoc&) override { log.push_back(L"settings"); }
    } host;
    struct Listener : kLayer {
        using kLayer::kLayer;
        // A layer in the scene that hears what the document broadcasts. The log entry joins the
        // code, the argument in brackets and " doc" when the record carries a document, so a
        // recalculation of the case reads "RECALC() doc". Passing the call on to the base keeps
        // the layer's usual behaviour.
        void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override
        {
            log.push_back(code + L"(" + argument + L")" + (record.document ? L" doc" : L""));
            kLayer::Ntfy_Broadcast(code, argument, record);
        }
    };
    SetDossekDocHost(&host);
    // The expected log for one activation. Equality of the whole vector checks the order as well
    // as the absence of other steps: a case gives rows, settings, recalculation, a formset master
    // a single broadcast without a document, and the two template kinds nothing.
    const struct {
        int kind;
        std::vector<std::wstring> expected;
    } cases[] = {
        {DocType_Case, {L"rows", L"settings", L"RECALC() doc"}},
        {DocType_FormsetMaster, {L"FORMSET_ED_PREACTIVATE()"}},
        {DocType_Template, {}},
        {DocType_TemplateEdit, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        log.clear();
        CDossekDoc doc(new kWrkBk());
        doc.SetDocPropertyInt(DocPropertyId::DocType, c.kind);
        auto* scene = new kDrawing(L"Report", DgmScale(2, 2, 20.0, 100));
        scene->SetProperty(82, L"3");
        scene->Layers().AddTail(new Listener(L"Listener"));
        doc.GetWorkbook()->Scenes().AddTail(scene);
        ui::kMainFrm* frame = NewFrame(&doc);
        frame->ActivateFrame();
        EXPECT_EQ(log, c.expected);
        // Every activation does it again.
        log.clear();
        frame->ActivateFrame();
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(frame->IsTemplateEdit(), c.kind == DocType_TemplateEdit);
        // Swaps the kind to test the template mark in both directions. A case becomes a template
        // being edited and must gain the mark; the other three become a case, which for the edited
        // template means losing it. This works only if the frame reads the kind again on each
        // activation instead of remembering the first answer.
        doc.SetDocPropertyInt(DocPropertyId::DocType, c.kind == DocType_Case ? DocType_TemplateEdit : DocType_Case);
        frame->ActivateFrame();
        EXPECT_EQ(frame->IsTemplateEdit(), c.kind == DocType_Case);
        *frame->GetDocumentSlot() = nullptr;
        frame->Destroy();
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
    }
    SetDossekDocHost(nullptr);
}

// The scene type of an attachment on screen is its workbook's; a scene's unset type reads
// as an incident. The item's resources are the attachment's own workbook with, for an
// image, its first scene that is no form (whose printed size is brought up to date as it
// shows), or the case's workbook and the scene; none for other attachments or missing items.
TEST_F(FrameWindows, TheActiveSceneTypeAndResourcesOfAttachmentsAndScenes)
{
    CDossekDoc doc(new kWrkBk());
    auto* scene = new kDrawing(L"Scene", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(scene);
    std::map<std::wstring, kWrkBk*> books;
    // Builds two attachments that differ in type alone, 10 for an image and 11 for another file.
    // Both start with a Metadata page of type 1, a form, ahead of the real page, so a lookup that
    // simply took the first scene would pick the wrong one.
    for (const auto& [guid, type] : {std::pair{L"image-guid", L"10"}, std::pair{L"file-guid", L"11"}}) {
        auto* book = new kWrkBk();
        book->SetProperty(60, guid);
        book->SetProperty(82, type);
        for (const wchar_t* name : {L"Metadata", L"Picture"}) {
            auto* page = new kDrawing(name, DgmScale());
            page->SetProperty(82, std::wstring(name) == L"Metadata" ? L"1" : type);
            book->Scenes().AddTail(page);
        }
        doc.Attachments().InsertAt(book, -1);
        books[guid] = book;
    }
    ui::kMainFrm* frame = NewFrame(&doc);
    EXPECT_EQ(frame->GetActiveWorkbook(), doc.GetWorkbook());
    // Attachments report their workbook's type, so the image gives 10 and the file 11 although
    // their first pages say 1. The case scene never had its type set and gives 3. Unknown ids give
    // 0 and no resources, and so does the file as far as resources go: among attachments only the
    // image has them.
    const struct {
        int kind;
        std::wstring id;
        int type;
        const wchar_t* shown; // the resources' scene; null: no resources
        kWrkBk* book;
    } cases[] = {
        {ui::CFrameCommon::kClientAttachment, L"image-guid", 10, L"Picture", books[L"image-guid"]},
        {ui::CFrameCommon::kClientAttachment, L"file-guid", 11, nullptr, nullptr},
        {ui::CFrameCommon::kClientAttachment, L"gone-guid", 0, nullptr, nullptr},
        {ui::CFrameCommon::kClientLegacy, std::to_wstring(scene->GetId()), 3, L"Scene", doc.GetWorkbook()},
        {ui::CFrameCommon::kClientLegacy, L"9999", 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.id));
        if (c.kind == ui::CFrameCommon::kClientAttachment)
            frame->ActivateAttachment(c.id);
        else
            frame->ActivateClientItem(c.kind, c.id, L"", 0, L"", L"");
        ASSERT_EQ(frame->GetClientKind(), c.kind);
        EXPECT_EQ(frame->GetActiveSceneType(), c.type);
        const std::shared_ptr<kParentResources> resources = frame->GetActiveItemResources();
        // The presence of resources is settled first, since the checks below dereference them. The
        // row's `shown` does double duty: null means no resources are expected, otherwise it is
        // the name of the scene they must hold.
        ASSERT_EQ(resources != nullptr, c.shown != nullptr);
        if (!resources)
            continue;
        auto* shown = dynamic_cast<kDrawing*>(resources->drawing);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetName(), c.shown);
        EXPECT_EQ(resources->workbook, c.book);
        EXPECT_EQ(resources->document, &doc);
    }
    // The image's picture got its printed size; its metadata form none.
    kWrkBk* image = books[L"image-guid"];
    // Property 1008 had been left unset on both pages, so a value in it now must come from showing
    // the image. Its absence on the Metadata page shows that the form was passed over and not
    // merely visited first.
    EXPECT_FALSE(image->FindSceneByName(L"Picture")->GetProperty(1008).empty());
    EXPECT_TRUE(image->FindSceneByName(L"Metadata")->GetProperty(1008).empty());
    *frame->GetDocumentSlot() = nullptr;
    frame->Destroy();
    WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
}

// The navigator is rebuilt after a switch only when the attachment left had its picture
// changed since its icon was made; otherwise it only highlights the item now shown.
TEST_F(FrameWindows, TheNavigatorIsRebuiltOnlyAfterLeavingAChangedAttachment)
{
    // A navigator pane that keeps the flag of each refresh: true for a rebuild, false for moving
    // the highlight.
    struct Navigator : wxPanel, ui::INavigatorPane {
        using wxPanel::wxPanel;
        std::vector<bool> syncs;
        void SyncWithActiveItem(bool rebuild) override { syncs.push_back(rebuild); }
    };
    struct AttachmentView : ChildPanel, ui::IAttachmentView {
        AttachmentView(wxWindow* parent, int childId) : ChildPanel(parent) { SetId(ui::WindowId(childId)); }
        std::wstring guid;
        kDrawing* picture = nullptr;
        const std::wstring& GetGuid() const override { return guid; }
        kDrawing* GetAttachmentDrawing() const override { return picture; }
        void SetImageName(const std::wstring&) override {}
        void TargetPropertiesPane() override {}
    };
    struct Views : Services {
        Navigator* navigator = nullptr;
        AttachmentView* attachment = nullptr;
        wxWindow* CreatePaneContent(ui::CFrameCommon&, int templateId, wxWindow* parent) override
        {
            if (templateId != ui::CFrameCommon::kNavigatorTemplate)
                return nullptr;
            navigator = new Navigator(parent);
            return navigator;
        }
        // Supplies the attachment view and leaves other view ids to the base. The pointer is kept
        // so the test can set the GUID and picture that the frame reads when it leaves the
        // attachment; this view does not pick them up by itself.
        wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
        {
            if (childId != ui::CFrameCommon::kAttachmentViewId)
                return Services::CreateClientView(frame, childId, parent);
            attachment = new AttachmentView(parent, childId);
            return attachment;
        }
    } views;
    // Has to be in place before NewFrame, because CreateChrome already asks for the panes and
    // views. The two assertions after it rely on both having been made by then.
    ui::SetFrameAppServices(&views);
    CDossekDoc doc(new kWrkBk());
    auto* scene = new kDrawing(L"Scene", DgmScale());
    scene->SetProperty(82, L"9");
    doc.GetWorkbook()->Scenes().AddTail(scene);
    auto* book = new kWrkBk();
    book->SetProperty(60, L"image-guid");
    book->SetProperty(82, L"10");
    auto* picture = new kDrawing(L"Picture", DgmScale());
    book->Scenes().AddTail(picture);
    doc.Attachments().InsertAt(book, -1);
    ui::kMainFrm* frame = NewFrame(&doc);
    ASSERT_NE(views.navigator, nullptr);
    ASSERT_NE(views.attachment, nullptr);
    views.attachment->guid = L"image-guid";
    views.attachment->picture = picture;
    const std::wstring sceneId = std::to_wstring(scene->GetId());
    // Property 83 holds the change counter as it stood when the icon was made. Storing the present
    // counter makes the picture count as unchanged when it is left for the first time.
    picture->SetProperty(83, std::to_wstring(picture->GetChangeCounter()));
    frame->ActivateClientItem(ui::CFrameCommon::kClientLegacy, sceneId, L"", 0, L"", L"");
    frame->ActivateAttachment(L"image-guid");
    frame->ActivateClientItem(ui::CFrameCommon::kClientLegacy, sceneId, L"", 0, L"", L""); // unchanged
    frame->ActivateAttachment(L"image-guid");
    // Stores a value one above the present counter, so the two differ although nothing was drawn.
    // Leaving the attachment after this must ask for a rebuild.
    picture->SetProperty(83, std::to_wstring(picture->GetChangeCounter() + 1));
    frame->ActivateClientItem(ui::CFrameCommon::kClientLegacy, sceneId, L"", 0, L"", L""); // changed
    // Five switches give five refreshes: to the scene, to the attachment, back with the icon up to
    // date, to the attachment again, and back with the counter differing. Only the last leaves a
    // changed picture, hence four times false and then true.
    EXPECT_EQ(views.navigator->syncs, (std::vector<bool>{false, false, false, false, true}));
    *frame->GetDocumentSlot() = nullptr;
    frame->Destroy();
    WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
    ui::SetFrameAppServices(&services);
}

// Uses a child and a grandchild to show how far relayed messages travel, then goes through the
// reset messages. While no item is shown the window-state message stops at the frame; with a form
// shown it reaches both levels once.
TEST_F(FrameWindows, PrivateMessagesKeepTheFrameState)
{
    ui::kMainFrm* frame = NewFrame();
    auto* child = new ChildPanel(frame);
    auto* grandChild = new ChildPanel(child);

    // The window-state message reaches the children only while an item is shown.
    SendMsg(frame, ui::FrameMsg::WindowState);
    EXPECT_EQ(child->windowStates + grandChild->windowStates, 0);
    frame->SetClientKind(ui::CFrameCommon::kClientForm);
    SendMsg(frame, ui::FrameMsg::WindowState);
    EXPECT_EQ(child->windowStates, 1);
    EXPECT_EQ(grandChild->windowStates, 1);

    // Sets two flags so that the reset can be seen to be selective. FrameReset clears the shown
    // kind and the first-activation mark but leaves the cancelled wizard alone, which has a
    // message of its own, WizardReset.
    frame->SetFirstActivationDone(true);
    frame->SetWizardCancelled(true);
    EXPECT_EQ(SendMsg(frame, ui::FrameMsg::FrameReset), 0);
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientNone);
    EXPECT_FALSE(frame->IsFirstActivationDone());
    EXPECT_TRUE(frame->IsWizardCancelled());
    SendMsg(frame, ui::FrameMsg::WizardReset);
    EXPECT_FALSE(frame->IsWizardCancelled());

    // The last message argument switches forwarding: 0 turns it off, 1 turns it on.
    // LayerTabChoicesReachTheLegacyEditor uses the same message to prepare its cases.
    SendMsg(frame, ui::FrameMsg::LayerTabRebuild, 0, 0);
    EXPECT_FALSE(frame->IsLayerTabForwarding());
    SendMsg(frame, ui::FrameMsg::LayerTabRebuild, 0, 1);
    EXPECT_TRUE(frame->IsLayerTabForwarding());
}

// A legacy editor view that records the layer tabs relayed to it.
class LayerTabView : public wxPanel, public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    // The template's child id goes through ui::WindowId before it becomes the window's id, as the
    // other views here do, so the frame can find the view under the converted number.
    LayerTabView(wxWindow* parent, int childId) : wxPanel(parent, ui::WindowId(childId)) {}
    std::vector<WPARAM> tabs;
    LRESULT OnLayerTab(WPARAM index, LPARAM)
    {
        tabs.push_back(index);
        return 0;
    }
};
BEGIN_MESSAGE_MAP(LayerTabView, CMsgTarget)
    ON_MESSAGE(ui::FrameMsg::LayerTabChanged, OnLayerTab)
END_MESSAGE_MAP()

// The symbol bar's layer tab choice reaches the legacy editor while forwarding is on; a
// tab without a selection is logged and goes no further.
TEST_F(FrameWindows, LayerTabChoicesReachTheLegacyEditor)
{
    struct Views : Services {
        LayerTabView* legacy = nullptr;
        wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
        {
            if (childId != ui::CFrameCommon::kLegacyViewId)
                return Services::CreateClientView(frame, childId, parent);
            legacy = new LayerTabView(parent, childId);
            return legacy;
        }
    } views;
    ui::SetFrameAppServices(&views);
    ui::kMainFrm* frame = NewFrame();
    ASSERT_NE(views.legacy, nullptr);
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&lines](std::string_view l) { lines.emplace_back(l); });
    struct Case {
        LPARAM tab;
        LPARAM forwarding;
        LRESULT result;
        std::vector<WPARAM> relayed;
        bool logged;
    };
    // Tab 2 and tab 0 are passed on, 0 being a valid first tab and not a missing one. Tab -1 means
    // no selection: the result is 1, an error is logged and the editor hears nothing. Tab 3 with
    // forwarding off gives 0 and is dropped without a log line.
    const Case cases[] = {
        {2, 1, 0, {2}, false},
        {0, 1, 0, {0}, false},
        {-1, 1, 1, {}, true},
        {3, 0, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << ", forwarding " << c.forwarding);
        views.legacy->tabs.clear();
        lines.clear();
        // Sets forwarding afresh for each case, since the frame remembers it. In the message that
        // follows the tab travels in the second argument, while the editor receives it in the
        // first, which is the one LayerTabView records.
        SendMsg(frame, ui::FrameMsg::LayerTabRebuild, 0, c.forwarding);
        EXPECT_EQ(SendMsg(frame, ui::FrameMsg::LayerTabChanged, 0, c.tab), c.result);
        EXPECT_EQ(views.legacy->tabs, c.relayed);
        // Looks for the tag at position 0, so a line of another level that happens to contain the
        // same words does not count as the error.
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("[ERR]") == 0 && l.find("Layer tab returned an error") != std::string::npos;
        });
        EXPECT_EQ(logged, c.logged);
    }
    Log::GetLogger().SetLineObserver({});
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// Follows the count of contexts made. Two requests in a row return the same pointer and leave the
// count at 1. A printer change and a settings change each drop the cached context, so the next
// requests bring it to 2 and 3, and a desktop colour event brings it to 4. With no printer present
// the answer is 0 instead of the earlier pointer.
TEST_F(FrameWindows, PrinterContextIsCachedUntilThePrinterChanges)
{
    struct Printers : kPrinterSystem {
        int made = 0;
        bool present = true;
        // Counts only contexts really made; with `present` off it returns null before counting.
        // The fixed 300 dots per inch let the caller recognise the context through LOGPIXELSX.
        std::unique_ptr<CDC> CreateDefaultDC() override
        {
            if (!present)
                return nullptr;
            ++made;
            return CreatePrinterPageDC(kPaperSize{}, 300);
        }
    } printers;
    kPrinterSystem* previous = SetPrinterSystem(&printers);
    ui::kMainFrm* frame = NewFrame();
    // The context travels as a plain message result and is cast back to a CDC pointer below. Zero
    // is the null pointer here, so the assertion has to come before the cast is used.
    const LRESULT first = SendMsg(frame, ui::FrameMsg::PrinterDC);
    ASSERT_NE(first, 0);
    EXPECT_EQ(reinterpret_cast<CDC*>(first)->GetDeviceCaps(LOGPIXELSX), 300);
    EXPECT_EQ(SendMsg(frame, ui::FrameMsg::PrinterDC), first);
    EXPECT_EQ(printers.made, 1);
    for (UINT drop : {ui::FrameMsg::PrinterChanged, ui::FrameMsg::SettingChange}) {
        SendMsg(frame, drop);
        EXPECT_NE(SendMsg(frame, ui::FrameMsg::PrinterDC), 0);
    }
    EXPECT_EQ(printers.made, 3);
    // A change of the desktop's settings is the system's settings change.
    wxSysColourChangedEvent desktop;
    desktop.SetEventObject(frame);
    frame->ProcessWindowEvent(desktop);
    EXPECT_NE(SendMsg(frame, ui::FrameMsg::PrinterDC), 0);
    EXPECT_EQ(printers.made, 4);
    printers.present = false;
    SendMsg(frame, ui::FrameMsg::PrinterChanged);
    EXPECT_EQ(SendMsg(frame, ui::FrameMsg::PrinterDC), 0);
    // The printer system is global and `printers` is a local, so the previous one is put back
    // before this scope ends.
    SetPrinterSystem(previous);
}

// The active frame is the main window when it is a case frame; no main window, or a
// main window of another kind, gives none and an error line naming the reason.
TEST_F(FrameWindows, ActiveFrameIsTheMainWindowOnlyWhenItIsACaseFrame)
{
    ui::kMainFrm* frame = NewFrame();
    // A frame of the general kind. It shows that being the main window is not enough:
    // GetActiveFrame has to check the type before it hands out a CFrameCommon.
    auto* plain = new ui::CUiFrame(nullptr, "plain", wxDefaultPosition, wxSize(200, 120));
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&lines](std::string_view l) { lines.emplace_back(l); });
    struct Case {
        ui::CUiFrame* main;
        ui::CFrameCommon* active;
        const char* error;
    } cases[] = {
        {nullptr, nullptr, "GetMainWnd returned a nullptr"},
        {plain, nullptr, "GetMainWnd returned a frame that is not of type CFrameCommon"},
        {frame, frame, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "case frame");
        lines.clear();
        ui::CUiFrame::SetMainFrame(c.main);
        EXPECT_EQ(ui::CFrameCommon::GetActiveFrame(), c.active);
        std::vector<std::string> errors;
        for (const std::string& l : lines)
            if (l.find("[ERR]") == 0)
                errors.push_back(l);
        if (!c.error) {
            EXPECT_TRUE(errors.empty());
        } else {
            // Exactly one error line is wanted, carrying both the name of the function and the
            // reason. In the good case no error line at all may appear, so a lookup that logs and
            // then succeeds would also be noticed.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("CAppCommon::GetActiveFrame"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        }
    }
    Log::GetLogger().SetLineObserver({});
    ui::CUiFrame::SetMainFrame(nullptr);
}

// Posts two requests, the first for a file that does not exist, the second for one that does. The
// first must leave an error line with the full path and must not keep the second from being
// opened. The payloads are handed over by unique_ptr, so the posted message owns its path until it
// is delivered.
TEST_F(FrameWindows, NewFromWorkbookOpensOnlyAnExistingFile)
{
    TempDir dir("frame_guitest");
    const auto workbook = dir.Write("book.vqw", "x");
    ui::kMainFrm* frame = NewFrame();
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&](std::string_view l) { lines.emplace_back(l); });
    const std::wstring missing = (dir.path() / "gone.vqw").wstring();
    PostMsg(frame->GetSafeHandle(), ui::FrameMsg::NewFromWorkbook, 0,
            std::make_unique<ui::WorkbookPathPayload>(missing));
    PostMsg(frame->GetSafeHandle(), ui::FrameMsg::NewFromWorkbook, 0,
            std::make_unique<ui::WorkbookPathPayload>(workbook.wstring()));
    // The returned count shows that both messages were delivered. Without it a lost message for
    // the missing file would look the same as a file correctly refused.
    EXPECT_EQ(DrainMessages(), 2u);
    Log::GetLogger().SetLineObserver({});
    EXPECT_EQ(services.opened, std::vector<std::wstring>{workbook.wstring()});
    bool logged = false;
    for (const std::string& l : lines)
        logged |= l.find("[ERR]") == 0 && l.find("Failed to import workbook " + dir.path().string() + "/gone.vqw; file does not exist") != std::string::npos;
    EXPECT_TRUE(logged);
}

// A help document that is not installed takes its item out of a menu; the others stay.
TEST_F(FrameWindows, MissingHelpDocumentsLeaveTheMenusTheyAreIn)
{
    TempDir dir("frame_guitest");
    dir.Write("ReleaseNotes.pdf", "%PDF");
    services.helpFolder = dir.path().wstring();
    ui::kMainFrm* frame = NewFrame();
    wxMenu menu;
    // One id for each answer of HelpDocumentPath: a file that exists, a path without a file, and
    // no path. After the update the menu has two entries left, the first and the third.
    for (int id : {40157, 40158, 40088})
        ui::AppendCommandItem(menu, id, L"item " + std::to_wstring(id));
    ui::UpdateMenu(menu, *frame);
    EXPECT_TRUE(menu.FindItem(ui::WindowId(40157))) << "installed";
    EXPECT_FALSE(menu.FindItem(ui::WindowId(40158))) << "not installed";
    EXPECT_TRUE(menu.FindItem(ui::WindowId(40088))) << "no document of its own";
    EXPECT_EQ(menu.GetMenuItemCount(), 2u);
}

TEST_F(FrameWindows, UpdateStatesFollowTheCaseDocument)
{
    TempDir dir("frame_guitest");
    dir.Write("ReleaseNotes.pdf", "%PDF");
    services.helpFolder = dir.path().wstring();
    CDossekDoc doc;
    ui::kMainFrm* frame = NewFrame();
    // Reduces an update query to one letter: r for removed, e for enabled, d for disabled. Removal
    // is looked at first, because an item taken out of its menu has no enabled state worth
    // reporting.
    auto state = [&](UINT id) {
        CCmdUI ui(id);
        frame->UpdateCmdUI(ui);
        return ui.m_removed ? 'r' : ui.m_enabled ? 'e' : 'd';
    };
    // One row per command and one column per state of the document. The columns are visited from
    // left to right while the document changes step by step, so their order matters to the setup
    // between them.
    struct Row {
        UINT id;
        char none, caseRw, caseModified, readOnlyMaster, unknownKind;
    };
    const Row rows[] = {
        {40087, 'd', 'e', 'e', 'e', 'e'}, // Validate: any active document
        {40090, 'd', 'e', 'e', 'e', 'e'}, // Form Item Properties: also with no form on screen
        {33400, 'd', 'd', 'd', 'd', 'd'}, // Options: only over a scene or attachment on screen
        {32802, 'd', 'd', 'd', 'd', 'd'}, // Assign GUIDs: not in form entry mode
        {40512, 'd', 'd', 'e', 'd', 'd'}, // Save: modified, writable, of a kind
        {40420, 'd', 'e', 'e', 'd', 'd'},
        {821, 'd', 'e', 'e', 'e', 'd'},
        {40634, 'd', 'e', 'e', 'e', 'd'}, // Attachment: cases and formset masters
        {33016, 'd', 'e', 'e', 'd', 'd'}, // Evidence: cases only
        {219, 'e', 'e', 'e', 'd', 'e'},   // image commands: unless read-only
        {40020, 'd', 'd', 'd', 'd', 'd'}, // Manager: needs a form
        {9616, 'r', 'r', 'r', 'r', 'r'},
        {40157, 'e', 'e', 'e', 'e', 'e'}, // installed help document: kept, opened by the frame
        {40158, 'r', 'r', 'r', 'r', 'r'}, // missing help document: removed from its menu
        {40107, 'd', 'e', 'e', 'e', 'e'}, // Export To XML: the case document's command
        {40093, 'd', 'd', 'd', 'e', 'd'}, // formset commands: formset masters only
        {40094, 'd', 'd', 'd', 'e', 'd'},
        {40100, 'd', 'd', 'd', 'e', 'd'},
        {40104, 'd', 'd', 'd', 'e', 'd'},
        {40105, 'd', 'd', 'd', 'e', 'd'},
    };
    // Joins the letters of one column into a string for the actual and the wanted states. A single
    // comparison then covers the whole table, and the position of a differing letter names the
    // row: in column 0 the first nine letters are d and the tenth, for 219, is e.
    auto column = [&](int c) {
        std::string s;
        for (const Row& r : rows)
            s += state(r.id);
        std::string want;
        for (const Row& r : rows)
            want += c == 0 ? r.none : c == 1 ? r.caseRw : c == 2 ? r.caseModified : c == 3 ? r.readOnlyMaster : r.unknownKind;
        return std::make_pair(s, want);
    };
    auto [s0, w0] = column(0);
    EXPECT_EQ(s0, w0);
    *frame->GetDocumentSlot() = &doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    auto [s1, w1] = column(1);
    EXPECT_EQ(s1, w1);
    doc.SetModifiedFlag(true);
    auto [s2, w2] = column(2);
    EXPECT_EQ(s2, w2);
    // The modified flag is still set from the column before. That makes the d expected for Save,
    // 40512, mean something: the document has changes, and it is being read-only that disables the
    // command.
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    doc.SetReadOnly(true);
    auto [s3, w3] = column(3);
    EXPECT_EQ(s3, w3);
    doc.SetReadOnly(false);
    // Clears what the earlier columns left behind, so that only the unknown kind separates this
    // state from an ordinary writable case.
    doc.SetModifiedFlag(false);
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Unknown);
    auto [s4, w4] = column(4);
    EXPECT_EQ(s4, w4);

    // Protect / Unprotect follows the form entry mode; GUID commands only outside it.
    SetResStringLoader([](uint32_t id) { return id == 40659 ? L"Protect" : id == 40660 ? L"Unprotect" : L""; });
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    // Command 40007 shows what it would do next, so text and check mark run opposite to each
    // other. In form entry mode it reads "Unprotect" and is unchecked; once the mode is off it
    // reads "Protect" and is checked. The GUID command 32802 goes from disabled to enabled with
    // the same change.
    CCmdUI protect(40007);
    frame->UpdateCmdUI(protect);
    EXPECT_TRUE(protect.m_enabled);
    EXPECT_EQ(protect.m_check, 0);
    frame->SetFormEntryMode(false);
    EXPECT_EQ(state(32802), 'e');
    CCmdUI pressed(40007);
    frame->UpdateCmdUI(pressed);
    EXPECT_EQ(pressed.m_check, 1);
    EXPECT_EQ(protect.Text(), L"Unprotect");
    EXPECT_EQ(pressed.Text(), L"Protect");
    SetResStringLoader({});
    *frame->GetDocumentSlot() = nullptr;
}

// Covers three things that are read at different times: the title on request and in the update
// pass, the layout direction when a frame is created, and pane states when they are loaded from or
// saved to the settings.
TEST_F(FrameWindows, TitleAndPaneStates)
{
    TempDir dir("frame_guitest");
    CSettingsMgr settings;
    services.settings = &settings;
    CDossekDoc doc;
    doc.SetTitle(L"Dossek1");
    ui::kMainFrm* frame = NewFrame();
    frame->OnUpdateFrameTitle();
    EXPECT_EQ(frame->GetTitle().ToStdWstring(), L"Vistrel 8.1");
    *frame->GetDocumentSlot() = &doc;
    frame->OnUpdateFrameTitle();
    EXPECT_EQ(frame->GetTitle().ToStdWstring(), L"Dossek1 - Vistrel 8.1");
    // A save under a new name reaches the title on the next update pass.
    doc.SetTitle(L"renamed.vqs");
    // No title call is made here; the ordinary update pass has to notice that the document's title
    // differs from the one in the window. Without that the window would go on showing "Dossek1"
    // after the document was renamed.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(frame->GetTitle().ToStdWstring(), L"renamed.vqs - Vistrel 8.1");
    EXPECT_EQ(frame->GetLayoutDirection(), wxLayout_LeftToRight);
    services.rightToLeft = true;
    EXPECT_EQ(NewFrame()->GetLayoutDirection(), wxLayout_RightToLeft);
    services.rightToLeft = false;

    // A pane hidden in one frame comes back hidden; one never written comes back shown.
    EXPECT_EQ(frame->GetPaneState(59405), 1);
    frame->SetPaneState(59405, 0);
    frame->SetPaneState(59406, 1);
    // Writes the states under DockingPanes with the pane id as the key. The 7 in the read below is
    // a default that no pane state uses, so a 0 coming back proves the entry was written.
    frame->SaveAllPaneStates();
    EXPECT_EQ(settings.GetProfileIntW(L"DockingPanes", L"59405", 7), 0);
    ui::kMainFrm* next = NewFrame();
    // Both values are set to the opposite of what loading must give. Pane 59405 was stored as 0,
    // so its 1 is replaced; 59407 has no entry, so its 0 turns into 1. Loading therefore
    // overwrites the frame's state even where nothing was stored.
    next->SetPaneState(59405, 1);
    next->SetPaneState(59407, 0);
    next->LoadAllPaneStates();
    EXPECT_EQ(next->GetPaneState(59405), 0);
    EXPECT_EQ(next->GetPaneState(59407), 1);
    *frame->GetDocumentSlot() = nullptr;
    services.settings = nullptr;
}

// The drawing services are shared by the frames. They are in place while at least one frame lives,
// so the end of the first of two changes nothing, and the end of the second brings back the object
// that was there before.
TEST_F(FrameWindows, FramesInstallTheDrawingServicesAndReportTheirEnd)
{
    kDrawingUi* before = &DrawingUi();
    ui::kMainFrm* first = NewFrame();
    ui::kMainFrm* second = NewFrame();
    EXPECT_NE(dynamic_cast<ui::CFrameDrawingUi*>(&DrawingUi()), nullptr);
    first->Destroy();
    ASSERT_TRUE(WaitUntil([&] { return services.destroyed.size() == 1; }));
    EXPECT_EQ(services.destroyed[0], first);
    EXPECT_NE(dynamic_cast<ui::CFrameDrawingUi*>(&DrawingUi()), nullptr);
    second->Destroy();
    ASSERT_TRUE(WaitUntil([&] { return services.destroyed.size() == 2; }));
    EXPECT_EQ(&DrawingUi(), before);
}

// A drawing window as the drawing's events name it.
class DrawWindow : public kViewWindow, public Target {
public:
    void InvalidateDeviceRect(const RECT&, bool) override {}
    std::vector<UINT> got;
    // Notes the message number and then lets the normal handling run, so a test can check what
    // arrived without changing what the target does with it.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload* p) override
    {
        got.push_back(msg);
        return Target::WindowProc(msg, w, l, p);
    }
};

// Enable states ask the clipboard on every update pass: the question runs no event loop
// (a nested loop ran the web editor's print dialog without its input), and another
// owner's change is heard.
TEST_F(FrameWindows, ClipboardStatesAreAnsweredWithoutRunningTheLoop)
{
    // The returned frame is not needed; creating one is what installs the window-based drawing
    // services that DrawingUi returns on the next line.
    NewFrame();
    kDrawingUi& ui = DrawingUi();
    ASSERT_TRUE(ui.SetClipboard({{ClipFormat::Shapes, {1, 2, 3}}}));
    EXPECT_TRUE(ui.ClipboardHas(ClipFormat::Shapes));
    // Nobody owns the clipboard now: asking the display would wait for its answer.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
    EXPECT_TRUE(WaitUntil([&] { return !ui.ClipboardHas(ClipFormat::Shapes); }));
    bool ran = false;
    // A marker for the event loop: an idle callback runs as soon as the loop turns. If the
    // clipboard question ran a nested loop, `ran` would become true before the question returned.
    const guint source = g_idle_add(
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return gboolean(G_SOURCE_REMOVE);
        },
        &ran);
    // Asks for a format that is not there, the case in which waiting for another owner's answer
    // would be tempting. The reply must come from what is already known.
    EXPECT_FALSE(ui.ClipboardHas(ClipFormat::Dib));
    EXPECT_FALSE(ran);
    // The callback takes itself out by returning G_SOURCE_REMOVE, so the source may be removed by
    // hand only if it has not run. Removing it here also matters because it points to the local
    // `ran`.
    if (!ran)
        g_source_remove(source);
    // Another owner's text is heard too.
    ASSERT_TRUE(ui.SetClipboard({{ClipFormat::Shapes, {1}}}));
    // Sets the text through GTK directly, past the drawing services, so they see it as a change by
    // another owner. Their knowledge is updated by an event, hence the wait on the next line.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "plain", -1);
    EXPECT_TRUE(WaitUntil([&] { return !ui.ClipboardHas(ClipFormat::Shapes); }));
}

TEST_F(FrameWindows, DrawingServicesPostToWindowsAndUseTheClipboard)
{
    NewFrame();
    kDrawingUi& ui = DrawingUi();
    DrawWindow window;
    kViewWindow* asView = &window;
    ui.PostCommand(asView, 0x0115 /* WM_VSCROLL */, 2, 0);
    ui.PostCommand(nullptr, 0x0115, 2, 0); // no window: nothing
    // Two calls were made but one message comes out, because the call without a window posts
    // nothing. The message waits in the queue until it is drained, so nothing reaches the window
    // inside PostCommand itself.
    EXPECT_EQ(DrainMessages(), 1u);
    EXPECT_EQ(window.got, std::vector<UINT>{0x0115});

    // Shapes and a picture go in one go and come back as they went.
    std::vector<uint8_t> dib(40 + 4, 0);
    dib[0] = 40;             // header size
    dib[4] = dib[8] = 1;     // 1 x 1
    dib[12] = 1;             // planes
    dib[14] = 32;            // bits
    dib[40] = 0x11, dib[41] = 0x22, dib[42] = 0x33;
    // The zero in the middle is deliberate: data passed as a zero-terminated string would come
    // back cut to three bytes.
    const std::vector<uint8_t> shapes = {1, 2, 3, 0, 5};
    ASSERT_TRUE(ui.SetClipboard({{ClipFormat::Shapes, shapes}, {ClipFormat::Dib, dib}}));
    EXPECT_TRUE(ui.ClipboardHas(ClipFormat::Shapes));
    EXPECT_TRUE(ui.ClipboardHas(ClipFormat::Dib));
    EXPECT_FALSE(ui.ClipboardHas(ClipFormat::Document));
    std::vector<uint8_t> out;
    ASSERT_TRUE(ui.GetClipboard(ClipFormat::Shapes, out));
    EXPECT_EQ(out, shapes);
    ASSERT_TRUE(ui.GetClipboard(ClipFormat::Dib, out));
    EXPECT_EQ(out, dib);
    EXPECT_FALSE(ui.GetClipboard(ClipFormat::Document, out));
}

// A drawing window inside a frame, as tool contexts name it.
class FramedDrawWindow : public wxPanel, public kViewWindow {
public:
    // A real child window of a frame that is also a drawing window. Its place in the window tree
    // is what lets code holding a tool context find the frame again, in contrast to DrawWindow,
    // which has no parent.
    explicit FramedDrawWindow(wxWindow* parent) : wxPanel(parent) {}
    void InvalidateDeviceRect(const RECT&, bool) override {}
};

TEST_F(FrameWindows, DrawingAndCommandDialogsAnswerOverTheFrames)
{
    ui::kMainFrm* frame = NewFrame();
    ui::CUiFrame::SetMainFrame(frame);
    kDrawingUi& drawing = DrawingUi();
    EXPECT_NE(dynamic_cast<ui::CFrameCmdUi*>(&CmdUi()), nullptr);

    // The save dialog: the answer with the default extension added, Cancel keeps the path.
    TempDir dir("frame_guitest");
    // A marker value. The dialog must replace it when a file is chosen and must leave it as it is
    // on Cancel, so callers can keep their old path without saving it first.
    std::wstring path = L"unchanged";
    bool chosen = false;
    wxTEST_DIALOG(chosen = drawing.ChooseSaveFile(L"Scene 1", L"pdf", L"PDF File|*.pdf||", path),
                  wxExpectModal<wxFileDialog>(wxString(dir.path().wstring() + L"/scene")));
    EXPECT_TRUE(chosen);
    EXPECT_EQ(path, dir.path().wstring() + L"/scene.pdf");
    path = L"unchanged";
    wxTEST_DIALOG(chosen = drawing.ChooseSaveFile(L"Scene 1", L"pdf", L"PDF File|*.pdf||", path),
                  wxExpectDismissableModal<wxFileDialog>(wxID_CANCEL));
    EXPECT_FALSE(chosen);
    EXPECT_EQ(path, L"unchanged");
    {
        // A name typed without the extension that names an existing file is asked about
        // under its full name; No shows the dialog again.
        test_strings::ScopedStringTable strings;
        std::vector<std::wstring> asked;
        intptr_t answer = 7; // No
        // Scripts the question about replacing a file. It captures `asked` and `answer` by
        // reference, so changing `answer` later changes the reply, and the box must be taken out
        // again before these locals end.
        ui::SetAppMessageBox([&](const std::wstring& text, uint32_t) -> intptr_t {
            asked.push_back(text);
            return answer;
        });
        std::ofstream(dir.path() / "photo.jpg") << "jpeg";
        const wxString typed(dir.path().wstring() + L"/photo"), other(dir.path().wstring() + L"/other.jpg");
        // Two dialogs are expected in one call. The name "photo" becomes photo.jpg, which exists,
        // and the reply No brings the dialog back; the second answer, other.jpg, does not exist
        // and is accepted without a question. That leaves one entry in `asked`.
        wxTEST_DIALOG(chosen = drawing.ChooseSaveFile(L"photo.JPG", L"jpg", L"JPG File|*.jpg||", path),
                      wxExpectModal<wxFileDialog>(typed), wxExpectModal<wxFileDialog>(other));
        EXPECT_TRUE(chosen);
        EXPECT_EQ(path, dir.path().wstring() + L"/other.jpg");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], L"photo.jpg already exists.\nDo you want to replace it?");
        answer = 6; // Yes
        wxTEST_DIALOG(chosen = drawing.ChooseSaveFile(L"photo.JPG", L"jpg", L"JPG File|*.jpg||", path),
                      wxExpectModal<wxFileDialog>(typed));
        EXPECT_EQ(path, dir.path().wstring() + L"/photo.jpg");
        EXPECT_EQ(asked.size(), 2u);
        ui::SetAppMessageBox({});
    }

    // Wait cursor and progress come and go in pairs; a stray end changes nothing.
    drawing.BeginWaitCursor();
    EXPECT_TRUE(wxIsBusy());
    drawing.EndWaitCursor();
    drawing.EndWaitCursor();
    EXPECT_FALSE(wxIsBusy());
    drawing.StepProgress(); // before any begin: nothing
    drawing.BeginProgress(L"Processing", 3);
    for (int i = 0; i < 3; ++i)
        drawing.StepProgress();
    drawing.EndProgress();
    kToolContext outside;
    // The same rules for the command side, with a context that names no window. The step after the
    // end must do nothing, as there is no dialog left to move.
    CmdUi().ProgressBegin(2, outside);
    CmdUi().ProgressStep(1);
    CmdUi().ProgressEnd();
    CmdUi().ProgressStep(2); // after the end: nothing

    // A tool context's window leads to its frame; a window outside frames to none.
    auto* inside = new FramedDrawWindow(frame);
    kToolContext context;
    context.window = inside;
    EXPECT_EQ(ui::FrameOfToolContext(&context), frame);
    // A drawing window that is not part of the window tree. The search for its frame must end with
    // null, as it does for a missing context, and callers have to be ready for that.
    DrawWindow loose;
    context.window = &loose;
    EXPECT_EQ(ui::FrameOfToolContext(&context), nullptr);
    EXPECT_EQ(ui::FrameOfToolContext(nullptr), nullptr);
}

// With two cases open a drawing change goes to the frame of the view it was made in, not
// to the main (first) frame; a change made without a view goes to the main frame.
TEST_F(FrameWindows, DrawingChangesGoToTheFrameTheyWereMadeIn)
{
    ui::kMainFrm* first = NewFrame();
    ui::kMainFrm* second = NewFrame();
    ui::CUiFrame::SetMainFrame(first);
    // The window sits in the second frame while the first is the main one. The two possible
    // answers differ, so picking the main frame by habit would show.
    auto* inSecond = new FramedDrawWindow(second);
    kToolContext context;
    context.window = inSecond;
    EXPECT_EQ(ui::CFrameCmdObserver::ChangeTarget(context), second);
    kToolContext noView;
    EXPECT_EQ(ui::CFrameCmdObserver::ChangeTarget(noView), first);
    // The properties refresh after an action follows the same frame.
    ui::CFrameDrawingUi drawingUi;
    // The refresh is posted, and RemoveMessages both counts and takes away the messages with that
    // number. After the first action the second frame had one and the first none; the action
    // without a view then leaves one for the first frame, and no earlier message can be mistaken
    // for it.
    drawingUi.ActionDone(context);
    EXPECT_EQ(RemoveMessages(second->GetSafeHandle(), 1726), 1u);
    EXPECT_EQ(RemoveMessages(first->GetSafeHandle(), 1726), 0u);
    drawingUi.ActionDone(noView);
    EXPECT_EQ(RemoveMessages(first->GetSafeHandle(), 1726), 1u);
}

// A drawing change outside incident scenes has the view's frame make its reference
// device (once); a failed action and an incident scene ask nothing.
TEST_F(FrameWindows, DrawingChangesHaveTheViewsFrameMakeItsReferenceDevice)
{
    struct Printers : kPrinterSystem {
        int made = 0;
        std::unique_ptr<CDC> CreateDefaultDC() override
        {
            ++made;
            return CreatePrinterPageDC(kPaperSize{}, 300);
        }
    } printers;
    kPrinterSystem* previous = SetPrinterSystem(&printers);
    // A command whose result the test chooses, 0 standing for a failed action. Undo has nothing to
    // do because Execute changes nothing.
    struct Step : kCmd {
        int result;
        Step(kShape* drawing, int r) : kCmd(drawing, {}, L""), result(r) {}
        int Execute(kToolContext&) override { return result; }
        void Undo(kToolContext&) override {}
    };
    ui::kMainFrm* frame = NewFrame();
    kDrawing drawing;
    kToolContext context;
    context.window = new FramedDrawWindow(frame);
    struct Case {
        const wchar_t* scene;
        // `made` is a running total. An incident scene, type 3, and a failed action leave it at 0;
        // the first successful action in a type 2 scene makes the device; a further success in a
        // type 9 scene keeps it at 1, since the frame already has one.
        int result, made;
    } cases[] = {{L"3", 1, 0}, {L"2", 0, 0}, {L"2", 1, 1}, {L"9", 1, 1}};
    for (const Case& c : cases) {
        drawing.SetProperty(82, c.scene);
        kCmdMachine action(&drawing);
        action.AddCommand(new Step(&drawing, c.result));
        EXPECT_EQ(action.Execute(context), c.result);
        EXPECT_EQ(printers.made, c.made) << c.scene << " " << c.result;
    }
    SetPrinterSystem(previous);
}

// An action of more than 100 steps runs under the progress dialog from its first step:
// the main window disabled, no Cancel, the view held still, one step of the bar per step.
struct EnglishLibrary : test_resources::EnglishLibrarySuite {
    using EnglishLibrarySuite::SetUpTestSuite;
    using EnglishLibrarySuite::TearDownTestSuite;
};
// Frame tests whose dialogs come from the resource library.
struct FrameWindowsInEnglish : FrameWindows {
    // GoogleTest calls these two once around the whole suite, so the resource library is loaded a
    // single time for the tests that use this fixture. The helper struct above republishes the
    // functions of its base so that they can be called from here.
    static void SetUpTestSuite() { EnglishLibrary::SetUpTestSuite(); }
    static void TearDownTestSuite() { EnglishLibrary::TearDownTestSuite(); }
};

// Until its first refresh the pane shows its template's hint, full stop included.
TEST_F(FrameWindowsInEnglish, PropertiesPaneStartsWithItsTemplatesHint)
{
    ui::kMainFrm* frame = NewFrame();
    ASSERT_NE(frame->GetPropertiesBar(), nullptr);
    EXPECT_EQ(frame->GetPropertiesBar()->HintText(), L"Draw and select a shape to view its properties here.");
}

// An import's progress is the step dialog, shown at once under the importer's caption;
// a step past the end starts the bar over.
TEST_F(FrameWindowsInEnglish, ImportProgressIsTheStepDialogShownAtOnce)
{
    ui::CFrameDrawingUi drawing;
    // Finds the progress dialog among the top-level windows, because the drawing services do not
    // hand it out. HasWindow leaves out an object whose window no longer exists. Null means that
    // no dialog is up, which is the answer wanted after EndProgress.
    auto shownProgress = [] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<ui::CProgressDlg*>(w); dlg && dlg->HasWindow())
                return dlg;
        return static_cast<ui::CProgressDlg*>(nullptr);
    };
    drawing.BeginProgress(L"Importing", 2);
    ui::CProgressDlg* progress = shownProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetTitle(), "Importing");
    std::vector<std::wstring> texts;
    for (int i = 0; i < 3; ++i) {
        drawing.StepProgress();
        texts.push_back(progress->PercentText());
    }
    // With a range of 2 one step is half of the bar. The third step goes past the end and counts
    // as the first of a new round, so it reads 50% again and not 150%.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"50%", L"100%", L"50%"}));
    drawing.EndProgress();
    EXPECT_EQ(shownProgress(), nullptr);
}

TEST_F(FrameWindowsInEnglish, LongActionsRunUnderAProgressDialogShownAtOnce)
{
    // The defaults are the opposite of what a long action must show. If the snapshot were never
    // taken, the checks for 150 steps would fail and not pass by accident.
    struct Seen {
        bool shown = false, cancelShown = true, frameEnabled = true, viewFrozen = false;
        int position = 0;
        std::wstring caption;
    };
    // Takes a snapshot from inside a running step, the one moment at which the dialog, the
    // disabled frame and the frozen view can be seen together. Afterwards the same function checks
    // that all three are undone.
    auto look = [](wxWindow* frame, wxWindow* view) {
        Seen seen;
        seen.frameEnabled = frame->IsEnabled();
        seen.viewFrozen = view->IsFrozen();
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<ui::CProgressDlg*>(w);
            if (!dialog || !dialog->IsShown())
                continue;
            seen.shown = true;
            seen.position = dialog->Position();
            seen.caption = dialog->GetTitle().ToStdWstring();
            wxWindow* cancel = dialog->FindWindow(2);
            seen.cancelShown = cancel && cancel->IsShown();
        }
        return seen;
    };
    // A command that calls back into the test while the action is running. An empty function is
    // allowed and makes it a plain successful step.
    struct Step : kCmd {
        std::function<void()> run;
        Step(kShape* drawing, std::function<void()> r) : kCmd(drawing, {}, L""), run(std::move(r)) {}
        int Execute(kToolContext&) override
        {
            if (run)
                run();
            return 1;
        }
        void Undo(kToolContext&) override {}
    };
    ui::kMainFrm* frame = NewFrame();
    ui::CUiFrame::SetMainFrame(frame);
    kDrawing drawing;
    drawing.SetProperty(82, L"3");
    kToolContext context;
    auto* view = new FramedDrawWindow(frame);
    context.window = view;
    // The two counts lie on either side of the limit. An action of 100 steps is not yet a long one
    // and runs without a dialog; 150 steps are.
    for (int count : {100, 150}) {
        Seen first, last;
        kCmdMachine action(&drawing);
        for (int i = 0; i < count; ++i) {
            std::function<void()> run;
            // The first and the last step carry a snapshot, the rest are empty. The bar already
            // stands at 1 during the first step and at 150 during the last of 150, so it moves
            // before a step is carried out.
            if (i == 0)
                run = [&] { first = look(frame, view); };
            if (i == count - 1)
                run = [&] { last = look(frame, view); };
            action.AddCommand(new Step(&drawing, run));
        }
        EXPECT_EQ(action.Execute(context), 1);
        // Taken after Execute has returned. The main window has to be enabled and the view thawed
        // again, or the program would stay unusable after a long action.
        const Seen after = look(frame, view);
        SCOPED_TRACE(count);
        EXPECT_EQ(first.shown, count > 100);
        if (count > 100) {
            EXPECT_EQ(first.caption, L"Processing");
            EXPECT_FALSE(first.cancelShown);
            EXPECT_FALSE(first.frameEnabled);
            EXPECT_TRUE(first.viewFrozen);
            EXPECT_EQ(first.position, 1);
            EXPECT_EQ(last.position, count);  // one step for each step run before it
        }
        EXPECT_FALSE(after.shown);
        EXPECT_TRUE(after.frameEnabled);
        EXPECT_FALSE(after.viewFrozen);
    }
    ui::CUiFrame::SetMainFrame(nullptr);
}

// The status bar's lock-key panes show the library's indicator texts while their key is
// on and are blank while it is off, as each update pass finds the keys.
TEST_F(FrameWindowsInEnglish, StatusBarIndicatorsFollowTheLockKeys)
{
    // The keys are answered from this map in place of the real keyboard. A key not yet entered
    // reads as off, because operator[] creates a false entry.
    std::map<ui::LockKey, bool> on;
    ui::SetLockKeyQuery([&on](ui::LockKey key) { return on[key]; });
    ui::kMainFrm* frame = NewFrame();
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 4);
    // Field 0 is the message area and stays out of the comparison; fields 1 to 3 are Caps, Num and
    // Scroll in that order, the same as in the rows below.
    auto fields = [status] {
        return std::vector<std::wstring>{status->GetStatusText(1).ToStdWstring(), status->GetStatusText(2).ToStdWstring(),
                                         status->GetStatusText(3).ToStdWstring()};
    };
    using V = std::vector<std::wstring>;
    // The rows switch keys on and off again, so a text left behind by an earlier row would be
    // found, for instance CAP remaining when the third row turns Caps off.
    const struct {
        bool caps, num, scroll;
        V shown;
    } rows[] = {
        {true, false, false, V{L"CAP", L"", L""}},
        {true, true, true, V{L"CAP", L"NUM", L"SCRL"}},
        {false, true, false, V{L"", L"NUM", L""}},
        {false, false, true, V{L"", L"", L"SCRL"}},
        {false, false, false, V{L"", L"", L""}},
    };
    for (const auto& row : rows) {
        on[ui::LockKey::Caps] = row.caps;
        on[ui::LockKey::Num] = row.num;
        on[ui::LockKey::Scroll] = row.scroll;
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_EQ(fields(), row.shown) << row.caps << row.num << row.scroll;
    }
    EXPECT_EQ(status->GetStatusText(0).ToStdWstring(), L"Ready");
    // The query refers to the local map, so it is withdrawn before the map ends. The frame lives
    // on until TearDown.
    ui::SetLockKeyQuery({});
}

// After an action a scene's text takes the zoom that fits its page on the frame's printer:
// twice the page, half the text zoom; a form keeps its text at its size.
TEST_F(FrameWindows, ActionsGiveTheScenesPageFitTextZoom)
{
    struct Printers : kPrinterSystem {
        std::unique_ptr<CDC> CreateDefaultDC() override { return CreatePrinterPageDC(kPaperSize{}, 300); }
    } printers;
    kPrinterSystem* previous = SetPrinterSystem(&printers);
    struct Step : kCmd {
        explicit Step(kShape* drawing) : kCmd(drawing, {}, L"") {}
        int Execute(kToolContext&) override { return 1; }
        void Undo(kToolContext&) override {}
    };
    ui::kMainFrm* frame = NewFrame();
    kDrawing drawing;
    // Gives the scene an extent, 40000 by 20000 world units, for the page fit to work on. Without
    // a shape there would be no content to relate to the page size.
    struct Box : kShape {
        WorldRect GetBounds() const override { return {0, 20000, 40000, 0}; }
    };
    drawing.AddLayer(L"Streets")->AddShape(new Box, false);
    kToolContext context;
    context.window = new FramedDrawWindow(frame);
    SDC dc;
    context.dc = &dc;
    context.drawing = &drawing;
    // Sets the scene type and the same length for both page properties, runs one successful action
    // and reads the zoom it left in the context. The action is the trigger: setting the properties
    // alone is not what is tested.
    auto textZoomFor = [&](const wchar_t* scene, const wchar_t* inches) {
        drawing.SetProperty(82, scene);
        drawing.SetProperty(1008, inches);
        drawing.SetProperty(1009, inches);
        kCmdMachine action(&drawing);
        action.AddCommand(new Step(&drawing));
        action.Execute(context);
        return dc.GetTextZoomX();
    };
    // The same content on a page twice as large needs half the text zoom, so the quotient is 2.
    // The check that the first value is not 1 makes sure that a zoom was set at all.
    const double fourInches = textZoomFor(L"2", L"4"), eightInches = textZoomFor(L"2", L"8");
    EXPECT_NE(fourInches, 1.0);
    EXPECT_NEAR(fourInches / eightInches, 2.0, 0.01);
    // The context still holds the zoom from the scenes before, so a result of exactly 1 means that
    // the form sets it back and does not just leave it untouched.
    EXPECT_EQ(textZoomFor(L"1", L"8"), 1.0);
    SetPrinterSystem(previous);
}

TEST(FrameClipboard, DibFilesCarryTheirPixelOffset)
{
    struct Case {
        uint16_t bits;
        uint32_t compression, colours;
        size_t offset;
    };
    // The pixels start after 14 bytes of file header, 40 of bitmap header and whatever lies
    // between. At 24 bits that is nothing, so 54. At 8 bits a colour count of 0 means 256 entries
    // of 4 bytes, 1024 more, while a count of 16 adds 64. At 32 bits with compression 3, three
    // colour masks add 12.
    const Case cases[] = {{24, 0, 0, 54}, {8, 0, 0, 54 + 1024}, {8, 0, 16, 54 + 64}, {32, 3, 0, 54 + 12}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dib(2000, 0);
        dib[0] = 40;
        dib[14] = uint8_t(c.bits);
        dib[16] = uint8_t(c.compression);
        dib[32] = uint8_t(c.colours);
        const std::vector<uint8_t> bmp = ui::DibToBmpFile(dib);
        ASSERT_EQ(bmp.size(), dib.size() + 14);
        // Reads the offset from bytes 10 and 11, low byte first. Two bytes are enough, as the
        // largest offset in the table is 1078.
        EXPECT_EQ(bmp[10] | bmp[11] << 8, int(c.offset)) << c.bits;
        EXPECT_EQ(ui::BmpFileToDib(bmp), dib);
    }
    // Not a DIB, or a palette larger than the bytes: nothing.
    EXPECT_TRUE(ui::DibToBmpFile(std::vector<uint8_t>(39, 0)).empty());
    // 60 bytes cannot hold the header and a palette of 256 entries, which need 40 + 1024. The
    // conversion has to notice this from the size, as it would otherwise write an offset beyond
    // the end of the data.
    std::vector<uint8_t> shortPalette(60, 0);
    shortPalette[0] = 40;
    shortPalette[14] = 8;
    EXPECT_TRUE(ui::DibToBmpFile(shortPalette).empty());
    EXPECT_TRUE(ui::BmpFileToDib({'X', 'Y'}).empty());
}

} // namespace

namespace {

TEST(FrameHosts, RowDeleteQuestionNamesTheDiagramsAndOnlyYesDeletes)
{
    std::wstring asked;
    uint32_t type = 0;
    intptr_t answer = 6;
    ui::HostMessageBox box = [&](const std::wstring& text, uint32_t t) {
        asked = text;
        type = t;
        return answer;
    };
    // The answer 6 is Yes and lets the deletion go ahead. The row's name must appear in quotation
    // marks and both diagrams must be named, since they would go with the row.
    EXPECT_TRUE(ui::ConfirmRowDelete(box, L"Vehicle 2", {L"Diagram A", L"Diagram B"}));
    EXPECT_NE(asked.find(L"\"Vehicle 2\""), std::wstring::npos);
    EXPECT_NE(asked.find(L"Diagram A"), std::wstring::npos);
    EXPECT_NE(asked.find(L"Diagram B"), std::wstring::npos);
    EXPECT_EQ(type, 0x24u); // Yes/No with the question icon
    // No, Cancel and 0 all keep the row. Testing for Yes, and not for the absence of No, is what
    // makes a box that was closed or failed to open harmless.
    for (intptr_t other : {intptr_t(7), intptr_t(2), intptr_t(0)}) {
        answer = other;
        EXPECT_FALSE(ui::ConfirmRowDelete(box, L"Row", {L"D"})) << other;
    }
    // With no box to ask through, the question cannot be put, and the row is kept.
    EXPECT_FALSE(ui::ConfirmRowDelete({}, L"Row", {L"D"}));
}

// A main frame that takes attachment paths.
class AttachFrame : public ui::kMainFrm {
    DECLARE_MESSAGE_MAP()
public:
    std::wstring got;
    // Returns the first argument plus 1, so the sender can tell a result that came back through
    // the frame from a default. 4 goes in and 5 must come out. A message without a path is noted
    // as an empty one.
    LRESULT OnAdd(WPARAM w, ValuePayload<std::wstring>* path)
    {
        got = path ? path->value : L"";
        return LRESULT(w + 1);
    }
};
BEGIN_MESSAGE_MAP(AttachFrame, ui::kMainFrm)
    ON_MESSAGE(ui::FrameMsg::AddAttachment, OnAdd)
END_MESSAGE_MAP()

TEST_F(FrameWindows, ImageHostSendsToTheMainFrame)
{
    auto* frame = new AttachFrame();
    ui::CUiFrame::SetMainFrame(frame);
    ui::CFrameImageHost host({}, nullptr, {});
    EXPECT_EQ(host.SendMainMessage(ui::FrameMsg::AddAttachment, 4, L"/tmp/crop.png"), 5);
    EXPECT_EQ(frame->got, L"/tmp/crop.png");
}

// A main frame that records what link symbols tell it.
class LinkFrame : public ui::kMainFrm {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<std::tuple<UINT, WPARAM, std::wstring>> got;
    // Shared by both handlers. The payload is checked by its type, and "?" is noted when it is
    // missing or of another kind, so a wrong payload shows up in the comparison instead of
    // crashing the test.
    LRESULT Record(UINT msg, WPARAM w, MsgPayload* p)
    {
        auto* target = dynamic_cast<ui::LinkTargetPayload*>(p);
        got.emplace_back(msg, w, target ? target->value : L"?");
        return 0;
    }
    LRESULT OnOpen(WPARAM w, MsgPayload* p) { return Record(ui::FrameMsg::OpenLinkTarget, w, p); }
    LRESULT OnChanged(WPARAM w, MsgPayload* p) { return Record(ui::FrameMsg::LinkChanged, w, p); }
};
BEGIN_MESSAGE_MAP(LinkFrame, ui::kMainFrm)
    ON_MESSAGE(ui::FrameMsg::OpenLinkTarget, OnOpen)
    ON_MESSAGE(ui::FrameMsg::LinkChanged, OnChanged)
END_MESSAGE_MAP()

// A scene link in a frame's view tells that frame, not the main one, when it enters or
// leaves a layer (1767, sent) and asks it to open its target on a double-click (1763,
// posted with its own copy of the target). From a view outside frames a double-click
// opens nothing and the layer change goes to the main frame.
TEST_F(FrameWindows, LinkSymbolsTellTheFrameOfTheirView)
{
    // Saves the link hooks and puts them back in its destructor, so they return to their former
    // state even if an assertion leaves the test early.
    struct RestoreHost {
        kLinkSymbHost saved = LinkSymbHost();
        ~RestoreHost() { SetLinkSymbHost(saved); }
    } restore;
    ui::InstallLinkSymbolFrameHooks();
    auto* main = new LinkFrame();
    auto* second = new LinkFrame();
    ASSERT_TRUE(main->CreateChrome());
    ASSERT_TRUE(second->CreateChrome());
    ui::CUiFrame::SetMainFrame(main);
    kToolContext context;
    context.window = new FramedDrawWindow(second);
    // A rectangle of 100 by 100 gives the symbol an area, and the double-click at 50, 50 below
    // falls in the middle of it.
    std::vector<kShape*> parts{new kCfWrap(new cfRect(WorldRect{0, 100, 100, 0}))};
    auto link = std::make_unique<kLinkSymb>(kRSymb(parts), L"{photo}");
    link->Ntfy_AddedToDocument(context, kShapePath());
    link->RemoveCompanionShape(context);
    kCmdMachine machine(nullptr);
    event_mouse dbl(&context, MouseKind::LeftDouble, 0, SPoint(50, 50), SPoint(50, 50));
    link->Ntfy_mouse(dbl, machine);
    // The symbol is deleted before the posted request to open its target has been delivered. The
    // request can still name "{photo}" only because it carries its own copy of the text.
    link.reset();
    using Got = std::vector<std::tuple<UINT, WPARAM, std::wstring>>;
    // Adding the link gives 1, removing it gives 0, both sent at once. The double-click is posted
    // and arrives after them, so this order holds although delivery takes place in the wait below.
    const Got expected{{ui::FrameMsg::LinkChanged, 1, L"{photo}"},
                       {ui::FrameMsg::LinkChanged, 0, L"{photo}"},
                       {ui::FrameMsg::OpenLinkTarget, 0, L"{photo}"}};
    EXPECT_TRUE(WaitUntil([&] { return second->got.size() == 3; }));
    EXPECT_EQ(second->got, expected);

    DrawWindow loose;
    context.window = &loose;
    kLinkSymb outside(kRSymb(), L"{other}");
    outside.Ntfy_AddedToDocument(context, kShapePath());
    event_mouse away(&context, MouseKind::LeftDouble, 0, SPoint(0, 0), SPoint(0, 0));
    outside.Ntfy_mouse(away, machine);
    // Several turns of the event loop give a wrongly posted message the time to arrive. Without
    // them the empty place in the log would prove nothing.
    for (int i = 0; i < 5; ++i)
        wxYield();
    EXPECT_EQ(main->got, (Got{{ui::FrameMsg::LinkChanged, 1, L"{other}"}}));
    EXPECT_EQ(second->got, expected);
}

TEST(FrameHosts, ImageHostAnswersFromTheDocumentSettingsAndBoxes)
{
    test_strings::ScopedStringTable strings;
    std::vector<std::pair<std::wstring, uint32_t>> boxes;
    CSettingsMgr settings;
    settings.WriteProfileStringW(L"Export", L"DefaultFolder", L"/srv/exports");
    bool properties = false;
    // The host gets its box, its settings and the properties query from outside, so it can be
    // tested without a frame. The query is called anew each time: switching the local `properties`
    // changes the answer.
    ui::CFrameImageHost host(
        [&](const std::wstring& text, uint32_t type) {
            boxes.emplace_back(text, type);
            return intptr_t(1);
        },
        &settings, [&] { return properties; });
    CDossekDoc doc;
    EXPECT_FALSE(host.IsReadOnly(&doc));
    doc.SetReadOnly(true);
    EXPECT_TRUE(host.IsReadOnly(&doc));
    EXPECT_FALSE(host.IsReadOnly(nullptr));
    EXPECT_EQ(host.DefaultExportFolder(), L"/srv/exports");
    EXPECT_FALSE(host.IsPropertiesMode());
    properties = true;
    EXPECT_TRUE(host.IsPropertiesMode());
    host.ShowError(L"bad");
    host.ShowInformation(L"fine");
    EXPECT_EQ(boxes, (std::vector<std::pair<std::wstring, uint32_t>>{{L"bad", 0x10}, {L"fine", 0x40}}));
    // A case never saved has no attachment streams to read.
    std::vector<uint8_t> bytes{1};
    std::wstring error;
    EXPECT_FALSE(host.ReadAttachmentStream(&doc, L"{0}", L"Image", bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(host.SendMainMessage(1775, 0, L"/tmp/x.png"), 0); // no main frame: nothing
    host.BeginWaitCursor();
    EXPECT_TRUE(wxIsBusy());
    host.EndWaitCursor();
    EXPECT_FALSE(wxIsBusy());
}

TEST(FrameHosts, SaveDialogFiltersAndExtensions)
{
    EXPECT_EQ(ui::FilterToWildcard(L"PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg||"), L"PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg");
    EXPECT_EQ(ui::FilterToWildcard(L""), L"");
    struct Case {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* want;
    };
    // An extension is added only if the last part of the path has none. The point in the folder
    // name "/a.d" does not count, an extension given as ".png" does not lead to two points, and an
    // empty path or an empty extension leaves the path as it is. The last rows do the same with
    // letters outside ASCII.
    const Case cases[] = {{L"/a/b", L"png", L"/a/b.png"},
                          {L"/a/b.jpg", L"png", L"/a/b.jpg"},
                          {L"/a.d/b", L".png", L"/a.d/b.png"},
                          {L"/a/b", L"", L"/a/b"},
                          {L"", L"png", L""},
                          {L"/Fälle/Straße", L"png", L"/Fälle/Straße.png"},
                          {L"/Дела/фото.jpg", L"png", L"/Дела/фото.jpg"}};
    for (const Case& c : cases)
        EXPECT_EQ(ui::WithDefaultExtension(c.path, c.ext), c.want) << c.path;
}

// Answers a save dialog with a typed name and a chosen filter position (0-based).
class ExpectSaveWithFilter : public wxExpectModalBase<wxFileDialog> {
public:
    ExpectSaveWithFilter(const wxString& path, int filter) : m_path(path), m_filter(filter) {}

protected:
    // Called by wxWidgets in place of showing the dialog. It sets what a user would have typed and
    // picked; the filter position counts from 0, as wxWidgets does.
    int OnInvoked(wxFileDialog* dialog) const override
    {
        dialog->SetPath(m_path);
        dialog->SetFilterIndex(m_filter);
        return wxID_OK;
    }

private:
    wxString m_path;
    int m_filter;
};

// Records what a save dialog offered and answers it with a typed path.
class ExpectSaveRecording : public wxExpectModalBase<wxFileDialog> {
public:
    ExpectSaveRecording(const wxString& path, std::vector<std::wstring>& seen) : m_path(path), m_seen(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        // Reads the four values before SetPath, because setting a path changes the folder and the
        // file name. The order is message, wildcard, folder, name. The method is const but may
        // write to the caller's vector, since the member is a reference.
        m_seen = {dialog->GetMessage().ToStdWstring(), dialog->GetWildcard().ToStdWstring(),
                  dialog->GetDirectory().ToStdWstring(), dialog->GetFilename().ToStdWstring()};
        dialog->SetPath(m_path);
        return wxID_OK;
    }

private:
    wxString m_path;
    std::vector<std::wstring>& m_seen;
};

// The export and schema prompts: the pattern is "*" and the extension, without a point,
// and a name typed without an extension gets the default one.
TEST(FrameHosts, ExportSaveDialogsOfferTheirPatternAndAddTheExtension)
{
    // The process id in the name keeps two test runs at the same time from sharing the folder. The
    // guard below removes it with its contents, also when an assertion ends the test early.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("export-dialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Remove {
        std::filesystem::path p;
        ~Remove() { std::filesystem::remove_all(p); }
    } remove{folder};
    const std::wstring start = folder.wstring();
    std::vector<std::wstring> seen;
    std::optional<std::wstring> chosen;
    // Checks both ends of the prompt: what the dialog is offered, in `seen`, and what is made of
    // the answer. "brief" comes back as brief.pptx, while "brief.ppt" in the next call is kept,
    // because a typed extension wins over the default.
    wxTEST_DIALOG(chosen = ui::AskExportSaveFile(L"Export To PowerPoint", start, L"Case 12.pptx", L"pptx",
                                                 L"PowerPoint Documents"),
                  ExpectSaveRecording(wxString(start + L"/brief"), seen));
    EXPECT_EQ(chosen, start + L"/brief.pptx");
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Export To PowerPoint", L"PowerPoint Documents|*pptx", start,
                                               L"Case 12.pptx"}));
    wxTEST_DIALOG(chosen = ui::AskExportSaveFile(L"t", start, L"a.pptx", L"pptx", L"PowerPoint Documents"),
                  ExpectSaveRecording(wxString(start + L"/brief.ppt"), seen));
    EXPECT_EQ(chosen, start + L"/brief.ppt");

    // This prompt takes one full path, in contrast to the export prompt with its separate folder
    // and name. The typed name "schema" has no extension and comes back as schema.xsd.
    wxTEST_DIALOG(chosen = ui::AskSaveFilePath(start + L"/Incident.xsd", L"xsd", L"XML Schemas"),
                  ExpectSaveRecording(wxString(start + L"/schema"), seen));
    EXPECT_EQ(chosen, start + L"/schema.xsd");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], L"XML Schemas|*xsd");
}

TEST(FrameHosts, ImageSaveDialogNamesTakeTheChosenFiltersExtension)
{
    struct Case {
        const wchar_t* typed;
        int filter;  // 0-based position chosen
        const wchar_t* want;
    };
    // The proposed extension is the picture's own (JPG); the typed name has none.
    const Case cases[] = {{L"/tmp/r/photo", 0, L"/tmp/r/photo.png"},
                          {L"/tmp/r/photo", 1, L"/tmp/r/photo.jpg"},
                          {L"/tmp/r/photo", 2, L"/tmp/r/photo.JPG"},  // "*.*" names no extension
                          {L"/tmp/r/photo.gif", 0, L"/tmp/r/photo.gif"}};
    for (const Case& c : cases) {
        ImageSaveRequest req;
        req.fileName = L"photo.JPG";
        req.defaultExtension = L"JPG";
        req.filter = L"PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|All (*.*)|*.*||";
        std::wstring offered;
        int offeredIndex = 0;
        // Returning false lets the choice stand, as RunSaveDialog then reports success. The
        // callback is given the finished name with its extension, and the filter index counted
        // from 1, so position 0 in the dialog arrives as 1.
        req.onFileNameOK = [&](const std::wstring& path, int index) {
            offered = path;
            offeredIndex = index;
            return false;
        };
        ui::CFrameImageHost host({}, nullptr, {});
        std::wstring chosen;
        bool ok = false;
        wxTEST_DIALOG(ok = host.RunSaveDialog(req, chosen), ExpectSaveWithFilter(wxString(c.typed), c.filter));
        EXPECT_TRUE(ok) << c.typed;
        EXPECT_EQ(offered, c.want) << c.filter;
        EXPECT_EQ(offeredIndex, c.filter + 1);
        // The name checked by the callback and the one returned have to agree; otherwise a caller
        // could approve one file and write another. For "photo" with the second filter both are
        // photo.jpg, not the proposed JPG.
        EXPECT_EQ(chosen, c.want);
    }
}

TEST(FrameHosts, ImageSaveDialogAsksBeforeReplacingTheNameWithItsExtension)
{
    test_strings::ScopedStringTable strings;
    TempDir dir("imagesave");
    std::ofstream(dir.path() / "photo.png") << "png";
    std::vector<std::wstring> asked;
    intptr_t answer = 7; // No
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t) -> intptr_t {
        asked.push_back(text);
        return answer;
    });
    ImageSaveRequest req;
    req.fileName = L"photo.png";
    req.defaultExtension = L"png";
    req.filter = L"PNG File|*.png||";
    // Asks for the question before an existing file is replaced. It has to be put for the
    // completed name: "photo" does not exist in the folder, but photo.png does, and that is the
    // file which would be overwritten.
    req.overwritePrompt = true;
    ui::CFrameImageHost host({}, nullptr, {});
    const std::wstring typed = dir.path().wstring() + L"/photo", other = dir.path().wstring() + L"/other";
    std::wstring chosen;
    bool ok = false;
    // The reply No leads to a second dialog within the same call, which is why two answers are
    // lined up. other.png does not exist, so the second round ends without a question and one
    // entry remains in `asked`.
    wxTEST_DIALOG(ok = host.RunSaveDialog(req, chosen), ExpectSaveWithFilter(wxString(typed), 0),
                  ExpectSaveWithFilter(wxString(other), 0));
    EXPECT_TRUE(ok);
    EXPECT_EQ(chosen, other + L".png");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], L"photo.png already exists.\nDo you want to replace it?");
    answer = 6; // Yes
    wxTEST_DIALOG(ok = host.RunSaveDialog(req, chosen), ExpectSaveWithFilter(wxString(typed), 0));
    EXPECT_EQ(chosen, typed + L".png");
    EXPECT_EQ(asked.size(), 2u);
    ui::SetAppMessageBox({});
}

} // namespace

namespace {

// Frames of open cases whose close removes the frame as the document template does.
struct CaseFrameSet {
    // Maps an open case to its frame. A document must be entered here before it can be closed,
    // because the close script looks its frame up and uses the pointer directly.
    std::map<CDossekDoc*, ui::kMainFrm*> frames;
    // Call this after the frames have been entered, since the number of open documents is taken
    // from the map. The script keeps a pointer to this object, so it has to live as long as closes
    // can happen. It empties the slot before destroying the frame, which then no longer refers to
    // the case.
    void Install(Services& services)
    {
        services.documents = int(frames.size());
        services.close = [this](CDossekDoc& doc) {
            ui::kMainFrm* frame = frames[&doc];
            *frame->GetDocumentSlot() = nullptr;
            frame->Destroy();
        };
    }
};

// Delivers the posted messages before each look at the condition. A replayed close depends on
// this, as it is posted and would otherwise stay in the queue while the wait goes on.
bool DrainFrameMessagesUntil(const std::function<bool()>& pred)
{
    return WaitUntil([&] {
        DrainMessages();
        return pred();
    });
}

} // namespace

TEST_F(FrameWindows, ClosingTwoModifiedCasesAsksForEachAndFollowsACloseAskedMeanwhile)
{
    CDossekDoc a, b;
    a.SetTitle(L"A");
    b.SetTitle(L"B");
    a.SetModifiedFlag(true);
    b.SetModifiedFlag(true);
    CaseFrameSet set;
    ui::kMainFrm* fa = set.frames[&a] = NewFrame(&a);
    ui::kMainFrm* fb = set.frames[&b] = NewFrame(&b);
    set.Install(services);
    // The answer for A contains the second close request, so B is asked to close while A's
    // question is still open. The request is refused for now but marks B as pending, and a close
    // counts as in progress. B itself is answered with Cancel.
    services.answer = [&](CDossekDoc& doc) {
        if (&doc == &a) {
            // While A's question is open the user clicks B's close button: dropped now,
            // replayed when A is done.
            EXPECT_FALSE(fb->Close());
            EXPECT_TRUE(fb->IsClosingBySystem());
            EXPECT_TRUE(ui::CFrameCommon::IsCloseInProgress());
            return true;
        }
        return false; // B: Cancel
    };
    // False does not mean that A stays open. The window's own close is refused because the closing
    // protocol takes over: it asks, closes the document, and the close script then destroys the
    // frame.
    EXPECT_FALSE(fa->Close()); // the close button: the protocol decides
    EXPECT_EQ(services.asked, std::vector<CDossekDoc*>{&a});
    EXPECT_EQ(services.closed, std::vector<CDossekDoc*>{&a});
    // B's turn comes from a posted message after A is done, so the queue has to be run until the
    // second question has been asked.
    ASSERT_TRUE(DrainFrameMessagesUntil([&] { return services.asked.size() == 2; }));
    EXPECT_EQ(services.asked[1], &b);
    // Cancel keeps B open, modified, and no longer pending.
    EXPECT_EQ(services.closed.size(), 1u);
    EXPECT_FALSE(fb->IsClosingBySystem());
    EXPECT_FALSE(ui::CFrameCommon::IsCloseInProgress());
    EXPECT_TRUE(b.IsModified());
    ASSERT_TRUE(WaitUntil([&] { return ui::CUiFrame::Frames().size() == 1; }));
    EXPECT_EQ(ui::CUiFrame::Frames()[0], fb);
    EXPECT_EQ(ui::CUiFrame::MainFrame(), fb); // the main window moved on
    *fb->GetDocumentSlot() = nullptr;
}

// A is modified but read-only, so there is nothing to save and no question for it. B's question is
// used to bring in a posted close for A. Unlike the system close in the test before, this one is
// dropped for good: A is not marked as pending and has to be closed again later.
TEST_F(FrameWindows, AReadOnlyCaseAmongSeveralClosesUnaskedAndAPostedCloseIsDroppedDuringAnother)
{
    CDossekDoc a, b;
    a.SetReadOnly(true);
    a.SetModifiedFlag(true);
    CaseFrameSet set;
    ui::kMainFrm* fa = set.frames[&a] = NewFrame(&a);
    ui::kMainFrm* fb = set.frames[&b] = NewFrame(&b);
    set.Install(services);
    services.answer = [&](CDossekDoc&) {
        // A posted close (not the system's) that arrives meanwhile is dropped.
        PostMsg(fa->GetSafeHandle(), WM_CLOSE);
        DrainMessages();
        return false;
    };
    SendMsg(fb, WM_CLOSE);
    EXPECT_EQ(services.asked, std::vector<CDossekDoc*>{&b});
    EXPECT_TRUE(services.closed.empty());
    EXPECT_FALSE(fa->IsClosingBySystem());
    // Now A closes without a question.
    services.answer = {};
    // The number of questions stays at 1, so A went without one although its modified flag is set.
    SendMsg(fa, WM_CLOSE);
    EXPECT_EQ(services.asked.size(), 1u);
    EXPECT_EQ(services.closed, std::vector<CDossekDoc*>{&a});
    *fb->GetDocumentSlot() = nullptr;
}

TEST_F(FrameWindows, PanesFollowTheClientKindAndKeepTheirPinnedState)
{
    TempDir dir("frame_panes");
    CSettingsMgr settings;
    services.settings = &settings;
    ui::kMainFrm* frame = NewFrame();
    ui::CPaneManager* panes = frame->GetPaneManager();
    ASSERT_NE(panes, nullptr);
    // No item: both panes closed.
    EXPECT_TRUE(panes->IsClosed(ui::CFrameCommon::kNavigatorPaneId));
    EXPECT_TRUE(panes->IsClosed(ui::CFrameCommon::kSymbolPaneId));
    // The kind of item decides which panes are open. A legacy scene needs both the navigator and
    // the symbols, a form only the navigator, so the change to the form closes the symbol pane
    // again.
    frame->ShowPanesForClientKind(ui::CFrameCommon::kClientLegacy);
    EXPECT_FALSE(panes->IsClosed(ui::CFrameCommon::kNavigatorPaneId));
    EXPECT_TRUE(panes->IsPinned(ui::CFrameCommon::kSymbolPaneId));
    frame->ShowPanesForClientKind(ui::CFrameCommon::kClientForm);
    EXPECT_TRUE(panes->IsClosed(ui::CFrameCommon::kSymbolPaneId));

    // Unpinning reaches the frame as a pane action and is stored when the frame goes.
    panes->SetPinned(ui::CFrameCommon::kNavigatorPaneId, false);
    EXPECT_EQ(frame->GetPaneState(ui::CFrameCommon::kNavigatorPaneId), 0);
    EXPECT_NE(panes->StripOf(ui::CFrameCommon::kNavigatorPaneId), nullptr);
    EXPECT_TRUE(panes->StripOf(ui::CFrameCommon::kNavigatorPaneId)->IsShown());
    panes->Expand(ui::CFrameCommon::kNavigatorPaneId);
    EXPECT_TRUE(panes->IsContentShown(ui::CFrameCommon::kNavigatorPaneId));
    panes->Collapse(ui::CFrameCommon::kNavigatorPaneId);
    EXPECT_FALSE(panes->IsContentShown(ui::CFrameCommon::kNavigatorPaneId));
    // Destroying the frame is what writes the states. The navigator is stored as 0 and the symbol
    // pane as 1, although it was closed at the end: what is kept is whether a pane is pinned, not
    // whether it is open.
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    EXPECT_EQ(settings.GetProfileIntW(L"DockingPanes", L"59405", 7), 0);
    EXPECT_EQ(settings.GetProfileIntW(L"DockingPanes", L"59406", 7), 1);

    // The next frame shows the navigator unpinned; re-pinning is stored again.
    ui::kMainFrm* next = NewFrame();
    next->ShowPanesForClientKind(ui::CFrameCommon::kClientForm);
    EXPECT_FALSE(next->GetPaneManager()->IsPinned(ui::CFrameCommon::kNavigatorPaneId));
    next->GetPaneManager()->SetPinned(ui::CFrameCommon::kNavigatorPaneId, true);
    EXPECT_EQ(next->GetPaneState(ui::CFrameCommon::kNavigatorPaneId), 1);
    next->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    services.settings = nullptr;
}

// A web editor view that counts the frame's requests for the case location.
class LocationView : public ChildPanel, public ui::ICaseLocationRequest {
public:
    LocationView(wxWindow* parent, int childId) : ChildPanel(parent) { SetId(ui::WindowId(childId)); }
    bool ready = false;
    int asked = 0;
    bool LocationRequestReady() const override { return ready; }
    void RequestLocationOnce() override { ++asked; }
};

struct WebServices : Services {
    LocationView* view = nullptr;
    bool HasWebEditor() override { return true; }
    // Makes the same view for whatever id is asked for, and `view` refers to the one made last.
    // That is enough for tests that show a single web editor.
    wxWindow* CreateClientView(ui::CFrameCommon&, int childId, wxWindow* parent) override
    {
        view = new LocationView(parent, childId);
        return view;
    }
};

// A template being edited, and a basic diagram case, open on the diagram their first form
// shows (with that form), unless the program prints; a template hides the navigator.
TEST_F(FrameWindows, TheFirstActivationPrefersTheLinkedDiagramOfTemplatesAndBasicDiagrams)
{
    struct PrintingServices : WebServices {
        bool printing = false;
        bool StartedForPrinting() override { return printing; }
    } web;
    ui::SetFrameAppServices(&web);
    // The first three rows separate the conditions: an edited template needs no particular
    // formset, a case needs the basic diagram one. The last row repeats the template with printing
    // on, which overrules it and shows the cover as usual.
    const struct {
        int kind;
        const wchar_t* formset;
        bool printing;
        bool diagramShown;
    } cases[] = {
        {DocType_TemplateEdit, L"", false, true},
        {DocType_Case, L"Basic Diagram.zkvt", false, true},
        {DocType_Case, L"Incident.zkvt", false, false},
        {DocType_TemplateEdit, L"", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.formset << " " << c.printing);
        web.printing = c.printing;
        CDossekDoc doc(new kWrkBk());
        doc.SetDocPropertyInt(DocPropertyId::DocType, c.kind);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, c.formset);
        kWrkBk& wb = *doc.GetWorkbook();
        // The cover stands first in the workbook and has no diagram view. It is both the ordinary
        // first item and a form that the search for a linked diagram has to pass over.
        auto* cover = new kDrawing(L"Cover", DgmScale(2, 2, 20.0, 100));
        cover->SetProperty(82, L"1");
        auto* form = new kDrawing(L"Sketch", DgmScale(2, 2, 20.0, 100));
        form->SetProperty(82, L"1");
        auto* view = new fiDrView(WorldRect{0, 100, 100, 0}, L"View");
        view->SetProperty(ItemProp::LinkScene, L"Diagram");
        form->AddLayer(L"Form Entry")->AddShape(view, false);
        auto* diagram = new kDrawing(L"Diagram", DgmScale(2, 2, 20.0, 100));
        diagram->SetProperty(82, L"3");
        for (kDrawing* d : {cover, form, diagram})
            wb.Scenes().AddTail(d);
        // The link is recorded at both ends. The view on the form names the diagram, and the
        // diagram lists the ids of the form and of the view that depend on it.
        diagram->Dependents().push_back({uint32_t(form->GetId()), uint32_t(view->GetId())});
        ui::kMainFrm* frame = NewFrame(&doc);
        frame->ActivateFrame();
        if (c.diagramShown) {
            EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientWeb);
            EXPECT_EQ(frame->GetActiveItemId(), std::to_wstring(diagram->GetId()));
            // The third text of the active item carries the id of the form belonging to the
            // diagram, here Sketch and not the cover.
            EXPECT_EQ(frame->GetActiveItemText3(), std::to_wstring(form->GetId()));
        } else {
            EXPECT_EQ(frame->GetActiveItemId(), std::to_wstring(cover->GetId()));
        }
        if (auto* panes = frame->GetPaneManager()) {
            EXPECT_EQ(panes->IsClosed(ui::CFrameCommon::kNavigatorPaneId), c.kind == DocType_TemplateEdit);
        }
        frame->Destroy();
        ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    }
    ui::SetFrameAppServices(&services);
}

TEST_F(FrameWindows, TheWebEditorIsAskedForTheCaseLocationWhenTheSettingAsksAndTheCaseHasNone)
{
    TempDir dir("frame_location");
    CSettingsMgr settings;
    WebServices web;
    web.settings = &settings;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* scene = new kDrawing(L"Diagram", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(scene);
    ui::kMainFrm* frame = NewFrame(&doc);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(scene->GetId()), L"Diagram", 0, L"", L"");
    ASSERT_NE(web.view, nullptr);
    struct Case {
        int prompt;
        bool ready;
        const wchar_t* location;
        int asked;
    };
    // Each of the first three rows lacks one condition: the setting is off, the page is not ready,
    // or the case already has a location. Only the last row meets all three and leads to a single
    // request.
    for (const Case& c : {Case{0, true, L"", 0}, Case{1, false, L"", 0}, Case{1, true, L"40.1,-75.2", 0},
                          Case{1, true, L"", 1}}) {
        settings.WriteProfileInt(L"MapSettings", L"MapPromptDossekLocation", c.prompt);
        doc.SetDocProperty(40, c.location);
        web.view->ready = c.ready;
        web.view->asked = 0;
        // The window-state message is the occasion on which the frame checks the conditions, so
        // nothing is asked when the setting or the property changes.
        SendMsg(frame, ui::FrameMsg::WindowState);
        EXPECT_EQ(web.view->asked, c.asked) << c.prompt << c.ready << c.location;
    }
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// A web editor view that records the commands its page is given.
class PageView : public ChildPanel, public ui::IWebEditorPage, public ui::IDiagramViewShow {
public:
    // The counter belongs to the services object and is held by reference. It goes up here and
    // down in the destructor, so a test can wait for the real end of a view, which may come well
    // after the frame has let go of it.
    PageView(wxWindow* parent, int childId, int& alive) : ChildPanel(parent), alive(alive)
    {
        SetId(ui::WindowId(childId));
        ++alive;
    }
    ~PageView() override { --alive; }
    int& alive;
    bool ready = false;
    int activeKey = 0, primaryKey = 0;
    std::vector<std::string> commands;
    std::vector<UINT> messages; // those the frame passes on
    int storedOnLeave = 0;
    void ActivateView(int) override {}
    void StoreOnLeave() override { ++storedOnLeave; }
    bool PageReady() const override { return ready; }
    int ActiveViewKey() const override { return activeKey; }
    int PrimaryViewKey() const override { return primaryKey; }
    void FocusPage() override { commands.push_back("focus"); }
    // Joins command and argument with a space, also when the argument is empty. That is why a
    // command without an argument is expected with a trailing space, as in "throwTestException ".
    void RunPageCommand(const std::string& command, const std::string& argument) override
    {
        commands.push_back(command + " " + argument);
    }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload* payload) override
    {
        messages.push_back(msg);
        return ChildPanel::WindowProc(msg, w, l, payload);
    }
};

struct PageServices : Services {
    std::vector<PageView*> views;
    int alive = 0;
    bool HasWebEditor() override { return true; }
    // Ids from kFirstWebViewId upwards are web editors, and a new page is made for each request.
    // The vector keeps the order of creation, so its size tells whether an existing editor was
    // used again. Its entries are not removed when a view ends.
    wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
    {
        if (childId < ui::CFrameCommon::kFirstWebViewId)
            return Services::CreateClientView(frame, childId, parent);
        views.push_back(new PageView(parent, childId, alive));
        return views.back();
    }
};

// A diagram about to go with its form row gives way to the form when it is the one shown.
TEST_F(FrameWindows, ADiagramGoingWithItsRowGivesWayToItsForm)
{
    PageServices web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* form = new kDrawing(L"Form", DgmScale());
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(form);
    doc.GetWorkbook()->Scenes().AddTail(diagram);
    ui::kMainFrm* frame = NewFrame(&doc);
    const std::wstring diagramId = std::to_wstring(diagram->GetId());
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, diagramId, L"Diagram", 0, L"", L"");
    ASSERT_EQ(frame->GetActiveItemId(), diagramId);
    // The first id names the form to show, the second the scene that is going. Here the scene that
    // is going is not on screen, so the diagram stays.
    SendMsg(frame, ui::FrameMsg::LeaveScene, WPARAM(form->GetId()), LPARAM(form->GetId())); // not the one shown
    EXPECT_EQ(frame->GetActiveItemId(), diagramId);
    SendMsg(frame, ui::FrameMsg::LeaveScene, WPARAM(form->GetId()), LPARAM(diagram->GetId()));
    EXPECT_EQ(frame->GetActiveItemId(), std::to_wstring(form->GetId()));
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// A form button's new form goes right after its anchor (last when the anchor is gone) and
// is shown; without an anchor id the frame leaves it to the sender.
TEST_F(FrameWindows, AnInsertedFormGoesAfterItsAnchorAndIsShown)
{
    struct Row {
        int anchor; // 1: the first form, 2: the second, 0: no anchor, -1: a vanished one
        std::vector<std::wstring> names;
        bool taken;
    } rows[] = {
        {1, {L"First", L"New", L"Second"}, true},
        {2, {L"First", L"Second", L"New"}, true},
        {-1, {L"First", L"Second", L"New"}, true},
        {0, {L"First", L"Second"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.anchor);
        auto form = [](const wchar_t* name) {
            auto scene = std::make_unique<kDrawing>(name, DgmScale());
            scene->SetPropertyInt(82, 1);
            return scene;
        };
        CDossekDoc doc;
        kDrawing* first = form(L"First").release();
        kDrawing* second = form(L"Second").release();
        doc.GetWorkbook()->Scenes().AddTail(first);
        doc.GetWorkbook()->Scenes().AddTail(second);
        ui::kMainFrm* frame = NewFrame(&doc);
        // Turns the row's code into a scene id: 1 and 2 name real scenes, -1 becomes 9999, an id
        // that is not in this workbook, and 0 stays 0. An anchor that has gone and no anchor at
        // all are different cases: the form is added at the end for the first and refused for the
        // second.
        const int anchorId = row.anchor == 1 ? first->GetId() : row.anchor == 2 ? second->GetId()
                             : row.anchor < 0 ? 9999 : 0;
        // The payload owns the new form. If the frame takes it, the pointer inside is empty
        // afterwards; if not, the form is still there and goes with the payload, so it is neither
        // lost nor owned twice.
        CDossekDoc::FormPayload payload(form(L"New"));
        EXPECT_EQ(SendMsg(frame, CDossekDoc::kMsgInsertForm, WPARAM(anchorId), 0, &payload), 0);
        EXPECT_EQ(payload.value == nullptr, row.taken);
        std::vector<std::wstring> names;
        for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
            names.push_back(scene->GetName());
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(frame->GetActiveItemName(), row.taken ? L"New" : L"");
        EXPECT_EQ(doc.IsModified(), row.taken);
        frame->Destroy();
        ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    }
}

// Leaving a diagram, for another diagram or another kind of item, has its editor hand the
// diagram to the case; leaving other items does not.
TEST_F(FrameWindows, LeavingADiagramStoresItsEditorsDiagram)
{
    PageServices web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* a = new kDrawing(L"A", DgmScale());
    auto* b = new kDrawing(L"B", DgmScale());
    auto* form = new kDrawing(L"Form", DgmScale());
    form->SetProperty(82, L"1");
    for (kDrawing* d : {a, b, form})
        doc.GetWorkbook()->Scenes().AddTail(d);
    const std::wstring idA = std::to_wstring(a->GetId()), idB = std::to_wstring(b->GetId());
    ui::kMainFrm* frame = NewFrame(&doc);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idA, L"A", 0, L"", L"");
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idB, L"B", 0, L"", L"");
    // Two diagrams make two editors. Later A is shown again without a new one, so the counts below
    // refer to the same two objects throughout.
    ASSERT_EQ(web.views.size(), 2u);
    EXPECT_EQ(web.views[0]->storedOnLeave, 1);
    EXPECT_EQ(web.views[1]->storedOnLeave, 0);
    // From B to a form is also leaving a diagram, so B's editor stores once. Going from the form
    // back to A stores nothing, and neither does asking for A while it is shown; both counts stay
    // at 1.
    frame->ActivateScene(*form);
    EXPECT_EQ(web.views[1]->storedOnLeave, 1);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idA, L"A", 0, L"", L"");
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idA, L"A", 0, L"", L""); // already shown
    EXPECT_EQ(web.views[0]->storedOnLeave, 1);
    EXPECT_EQ(web.views[1]->storedOnLeave, 1);
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// The web editors are brought up to date with the case when the frame activates and when
// the case's first item is asked for.
TEST_F(FrameWindows, WebEditorsCatchUpOnActivationAndOnAskingForTheFirstItem)
{
    PageServices web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    auto* a = new kDrawing(L"A", DgmScale());
    auto* b = new kDrawing(L"B", DgmScale());
    for (kDrawing* d : {a, b})
        doc.GetWorkbook()->Scenes().AddTail(d);
    ui::kMainFrm* frame = NewFrame(&doc);
    // Counts the FormsChanged messages of the first editor, with -1 for no editor yet, so that a
    // missing view cannot be taken for a view without messages.
    const auto refreshes = [&] {
        return web.views.empty() ? -1
                                 : int(std::count(web.views[0]->messages.begin(), web.views[0]->messages.end(),
                                                  ui::FrameMsg::FormsChanged));
    };
    frame->ActivateFrame();
    ASSERT_EQ(frame->GetActiveItemId(), std::to_wstring(a->GetId()));
    EXPECT_EQ(refreshes(), 1);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(b->GetId()), L"B", 0, L"", L"");
    EXPECT_EQ(refreshes(), 1);
    // Asking for no particular kind with an empty id means the first item of the case. It brings A
    // back and refreshes the editors a second time, whereas the direct switch to B just before
    // left the count at 1.
    frame->ActivateClientItem(ui::CFrameCommon::kClientNone, L"", L"", 0, L"", L"");
    EXPECT_EQ(refreshes(), 2);
    EXPECT_EQ(frame->GetActiveItemId(), std::to_wstring(a->GetId()));
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// A diagram or a legacy scene that is not in the case gets no view: no web editor is made,
// the legacy editor and the properties pane do not show.
TEST_F(FrameWindows, AnItemNotInTheCaseGetsNoView)
{
    struct Views : PageServices {
        wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
        {
            if (childId != ui::CFrameCommon::kLegacyViewId)
                return PageServices::CreateClientView(frame, childId, parent);
            auto* view = new ChildPanel(parent);
            view->SetId(ui::WindowId(childId));
            return view;
        }
    } web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* a = new kDrawing(L"A", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(a);
    // Far above the ids of the one scene in this workbook, so the request names a scene that is
    // not there.
    const std::wstring gone = std::to_wstring(a->GetId() + 1000);
    ui::kMainFrm* frame = NewFrame(&doc);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(a->GetId()), L"A", 0, L"", L"");
    ASSERT_EQ(web.views.size(), 1u);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, gone, L"Gone", 0, L"", L"");
    EXPECT_EQ(web.views.size(), 1u);
    // The editor of the item before is hidden although nothing takes its place. Leaving it on
    // screen would show A under the heading of another item.
    EXPECT_FALSE(web.views[0]->IsShown());

    frame->ActivateClientItem(ui::CFrameCommon::kClientLegacy, gone, L"Gone", 0, L"", L"");
    wxWindow* legacy = frame->GetClientView(ui::CFrameCommon::kLegacyViewId);
    EXPECT_TRUE(!legacy || !legacy->IsShown());
    ui::CPaneManager* panes = frame->GetPaneManager();
    ASSERT_TRUE(panes);
    EXPECT_FALSE(panes->IsContentShown(ui::CFrameCommon::kPropertiesPaneId));
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// A web editor that cannot be made is logged: a scene not in the case, a view that fails,
// and all 51 view ids taken.
TEST_F(FrameWindows, WebEditorsThatCannotBeMadeAreLogged)
{
    struct Views : PageServices {
        bool fail = false;
        wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
        {
            return fail && childId >= ui::CFrameCommon::kFirstWebViewId ? nullptr
                                                                         : PageServices::CreateClientView(frame, childId, parent);
        }
    } web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    std::vector<kDrawing*> scenes;
    // One scene more than there are view ids, so that 51 editors can be made and the last scene
    // finds none left.
    for (int i = 0; i < 52; ++i) {
        scenes.push_back(new kDrawing(L"D" + std::to_wstring(i), DgmScale()));
        doc.GetWorkbook()->Scenes().AddTail(scenes.back());
    }
    ui::kMainFrm* frame = NewFrame(&doc);
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&lines](std::string_view line) { lines.emplace_back(line); });
    // Empties the lines after looking, so that each question covers what was logged since the one
    // before and a message from an earlier step cannot answer for a later one.
    const auto logged = [&](const std::string& text) {
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
        lines.clear();
        return found;
    };
    const auto show = [&](long id) {
        frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(id), L"D", 0, L"", L"");
    };
    show(scenes.back()->GetId() + 1000);
    EXPECT_TRUE(logged("Failed to locate drawing with ID " + std::to_string(scenes.back()->GetId() + 1000)));
    web.fail = true;
    // Lets the making of the view fail once before the ids are filled up. Since 51 editors can
    // still be made afterwards, the failed attempt has not used up an id.
    show(scenes[51]->GetId());
    EXPECT_TRUE(logged("Failed to create CSvgEditorHostView! Error: "));
    web.fail = false;
    for (int i = 0; i < 51; ++i)
        show(scenes[size_t(i)]->GetId());
    EXPECT_EQ(web.views.size(), 51u);
    EXPECT_FALSE(logged("Editor ID range exhausted"));
    // The number of views stays at 51, so no view is requested once the ids have run out. The
    // check just before this makes sure the message does not come one editor too early.
    show(scenes[51]->GetId());
    EXPECT_EQ(web.views.size(), 51u);
    EXPECT_TRUE(logged("Editor ID range exhausted"));
    Log::GetLogger().SetLineObserver(nullptr);
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// The properties pane goes when the frame turns to another kind of item, and stays
// between two diagrams.
TEST_F(FrameWindows, ThePropertiesPaneGoesWithAChangeOfKindOnly)
{
    struct Views : PageServices {
        wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
        {
            if (childId != ui::CFrameCommon::kLegacyViewId)
                return PageServices::CreateClientView(frame, childId, parent);
            auto* view = new ChildPanel(parent);
            view->SetId(ui::WindowId(childId));
            return view;
        }
    } web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* legacy = new kDrawing(L"Legacy", DgmScale());
    legacy->SetProperty(82, L"9");
    auto* a = new kDrawing(L"A", DgmScale());
    auto* b = new kDrawing(L"B", DgmScale());
    for (kDrawing* d : {legacy, a, b})
        doc.GetWorkbook()->Scenes().AddTail(d);
    ui::kMainFrm* frame = NewFrame(&doc);
    ui::CPaneManager* panes = frame->GetPaneManager();
    ASSERT_TRUE(panes);
    const auto shown = [&] { return panes->IsContentShown(ui::CFrameCommon::kPropertiesPaneId); };
    frame->ActivateScene(*legacy);
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientLegacy);
    EXPECT_TRUE(shown());
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(a->GetId()), L"A", 0, L"", L"");
    EXPECT_FALSE(shown());
    // The switch from the legacy scene closed the pane, so it is opened by hand here. The next
    // switch goes from one diagram to another, the same kind, and must leave it open.
    panes->ShowPane(ui::CFrameCommon::kPropertiesPaneId);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(b->GetId()), L"B", 0, L"", L"");
    EXPECT_TRUE(shown());
    frame->ActivateScene(*legacy);
    EXPECT_TRUE(shown());
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// Saved templates reach every ready page; the saved-view commands reach their scene's page; a
// deleted scene's editor is closed and a new one is made when the scene is shown again.
TEST_F(FrameWindows, WebEditorsHearOfTemplatesDeletedViewsAndDeletedDiagrams)
{
    PageServices web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* a = new kDrawing(L"A", DgmScale());
    auto* b = new kDrawing(L"B", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(a);
    doc.GetWorkbook()->Scenes().AddTail(b);
    const std::wstring idA = std::to_wstring(a->GetId()), idB = std::to_wstring(b->GetId());
    ui::kMainFrm* frame = NewFrame(&doc);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idA, L"A", 0, L"", L"");
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idB, L"B", 0, L"", L"");
    ASSERT_EQ(web.views.size(), 2u);
    PageView& pageA = *web.views[0];
    PageView& pageB = *web.views[1];
    pageA.ready = true;

    SendMsg(frame, ui::FrameMsg::TemplatesChanged);
    EXPECT_EQ(pageA.commands, std::vector<std::string>{"refreshTemplateManager true"});
    EXPECT_TRUE(pageB.commands.empty()) << "a page not ready is left alone";

    pageA.commands.clear();
    // B's page is not ready, so this command is dropped and not kept for later: after the page
    // becomes ready and the message is sent again, a single deleteView is found.
    SendMsg(frame, ui::FrameMsg::DeleteView, WPARAM(b->GetId()), 2); // not ready yet
    pageB.ready = true;
    SendMsg(frame, ui::FrameMsg::DeleteView, WPARAM(b->GetId()), 2);
    SendMsg(frame, ui::FrameMsg::DeleteView, WPARAM(b->GetId() + 100), 3); // no such editor
    EXPECT_EQ(pageB.commands, std::vector<std::string>{"deleteView 2"});
    EXPECT_TRUE(pageA.commands.empty());

    // Make Primary View reaches the page unless that view is primary already; Rename
    // names the editor's active view, whatever the message carries.
    pageB.commands.clear();
    pageB.primaryKey = 2;
    pageB.activeKey = 3;
    const WPARAM sceneB = WPARAM(b->GetId());
    // View 2 is already the primary one and is skipped, views 3 and 0 are passed on. For renaming
    // the page is given the focus first and then its own active view, 3, although the message says
    // 7. The last message names a scene without an editor and does nothing.
    SendMsg(frame, ui::FrameMsg::PrimaryView, sceneB, 2);
    SendMsg(frame, ui::FrameMsg::PrimaryView, sceneB, 3);
    SendMsg(frame, ui::FrameMsg::PrimaryView, sceneB, 0);
    SendMsg(frame, ui::FrameMsg::RenameView, sceneB, 7);
    SendMsg(frame, ui::FrameMsg::RenameView, sceneB + 100, 3);
    EXPECT_EQ(pageB.commands, (std::vector<std::string>{"setPrimaryView 3", "setPrimaryView 0", "focus", "renameView 3"}));
    EXPECT_TRUE(pageA.commands.empty());
    pageB.commands.clear();

    // The diagnostic message makes the active editor's page throw, once the page is ready.
    frame->SetActiveViewTarget(&pageA);
    pageA.ready = false;
    SendMsg(frame, ui::FrameMsg::TestException);
    pageA.ready = true;
    SendMsg(frame, ui::FrameMsg::TestException);
    EXPECT_EQ(pageA.commands, std::vector<std::string>{"throwTestException "}) << "no payload";
    EXPECT_TRUE(pageB.commands.empty());
    frame->SetActiveViewTarget(nullptr);
    pageA.commands.clear();

    // Showing a web editor had the favourites read again (through one editor).
    EXPECT_EQ(pageA.messages, std::vector<UINT>{ui::FrameMsg::RefreshPreferences});
    EXPECT_TRUE(pageB.messages.empty());
    pageA.messages.clear();
    // Changed form rows, the case's lists and the editor settings reach one editor, which
    // speaks for them all.
    for (UINT msg : {ui::FrameMsg::FormsChanged, ui::FrameMsg::AttachmentsChanged, ui::FrameMsg::CustomListsChanged,
                     ui::FrameMsg::EditorSettings})
        SendMsg(frame, msg);
    EXPECT_EQ(pageA.messages, (std::vector<UINT>{ui::FrameMsg::FormsChanged, ui::FrameMsg::AttachmentsChanged,
                                                 ui::FrameMsg::CustomListsChanged, ui::FrameMsg::EditorSettings}));
    EXPECT_TRUE(pageB.messages.empty());
    // A settings change recorded on a drawing reaches the frame's editors too.
    pageA.messages.clear();
    // The change is announced through the shared drawing services and reaches the frame by a
    // posted message, so the test has to wait for it.
    DrawingUi().SettingsChanged();
    ASSERT_TRUE(WaitUntil([&] { return pageA.messages == std::vector<UINT>{ui::FrameMsg::EditorSettings}; }));
    EXPECT_TRUE(pageB.messages.empty());

    // B is shown when its scene goes; an id of no editor changes nothing.
    const int childB = ui::TemplateIdOfWindow(pageB.GetId());
    SendMsg(frame, ui::FrameMsg::DiagramDeleted, 0, LPARAM(b->GetId() + 100));
    EXPECT_EQ(web.alive, 2);
    frame->SetActiveViewTarget(&pageB);
    // The frame lets go of the editor at once, both as a client view and as the active command
    // target, while the object itself may end later. If the target were kept, the next command
    // would be routed to a deleted view.
    SendMsg(frame, ui::FrameMsg::DiagramDeleted, 0, LPARAM(b->GetId()));
    EXPECT_EQ(frame->GetClientView(childB), nullptr);
    EXPECT_EQ(frame->GetActiveViewTarget(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return web.alive == 1; }));
    // Later messages reach only A; showing B again makes a new editor.
    SendMsg(frame, ui::FrameMsg::TemplatesChanged);
    EXPECT_EQ(pageA.commands, std::vector<std::string>{"refreshTemplateManager true"});
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idB, L"B", 0, L"", L"");
    ASSERT_EQ(web.views.size(), 3u);
    EXPECT_TRUE(web.views[2]->IsShown());

    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// A frame reused for another case closes the web editors of the previous one; the scene
// shown next gets a new editor.
TEST_F(FrameWindows, AReusedFrameClosesItsWebEditors)
{
    PageServices web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* a = new kDrawing(L"A", DgmScale());
    auto* b = new kDrawing(L"B", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(a);
    doc.GetWorkbook()->Scenes().AddTail(b);
    const std::wstring idA = std::to_wstring(a->GetId()), idB = std::to_wstring(b->GetId());
    ui::kMainFrm* frame = NewFrame(&doc);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idA, L"A", 0, L"", L"");
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idB, L"B", 0, L"", L"");
    ASSERT_EQ(web.views.size(), 2u);
    frame->SetActiveViewTarget(web.views[1]);
    std::vector<int> children;
    // Empties the message lists and keeps the ids, because neither can be read from the pages once
    // the reset has destroyed them.
    for (PageView* page : web.views) {
        page->messages.clear();
        children.push_back(ui::TemplateIdOfWindow(page->GetId()));
    }
    // Both pages get DiagramDeleted before they go. Their messages are read directly after this
    // call; the wait for the counter to reach 0 comes later, when the pages may no longer be
    // touched.
    EXPECT_EQ(SendMsg(frame, ui::FrameMsg::FrameReset), 0);
    EXPECT_EQ(web.views[0]->messages, std::vector<UINT>{ui::FrameMsg::DiagramDeleted}) << "its browser closes first";
    EXPECT_EQ(web.views[1]->messages, std::vector<UINT>{ui::FrameMsg::DiagramDeleted});
    EXPECT_EQ(frame->GetActiveViewTarget(), nullptr);
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientNone);
    for (int childId : children)
        EXPECT_EQ(frame->GetClientView(childId), nullptr) << childId;
    ASSERT_TRUE(WaitUntil([&] { return web.alive == 0; }));
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, idA, L"A", 0, L"", L"");
    ASSERT_EQ(web.views.size(), 3u);
    EXPECT_TRUE(web.views[2]->IsShown());
    EXPECT_EQ(web.alive, 1);
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

TEST_F(FrameWindows, MessageBarKeepsOneSetOfButtonsAndHidesOnClose)
{
    ui::kMainFrm* frame = NewFrame();
    ui::CMessageBar* bar = frame->GetMessageBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsShown());
    // The same message twice must leave one set of buttons. If the bar added its buttons on each
    // call, a repeated failure would fill it with copies.
    frame->ShowMessage(3, L"The map could not be loaded.");
    frame->ShowMessage(3, L"The map could not be loaded.");
    ASSERT_EQ(bar->Buttons().size(), 1u);
    EXPECT_EQ(bar->Buttons()[0].id, 35001);
    EXPECT_EQ(bar->Buttons()[0].caption, LoadResString(40977));
    EXPECT_TRUE(bar->IsShown());
    frame->ShowMessage(5, L""); // an empty text changes nothing
    EXPECT_EQ(frame->GetMessageKind(), 3);
    frame->ShowMessage(5, L"Note");
    ASSERT_EQ(bar->Buttons().size(), 1u);
    EXPECT_TRUE(bar->Press(ui::CMessageBar::kCloseId));
    EXPECT_FALSE(bar->IsShown());
}

// The shown web editor's map texts reach the message bar: the update text (kind 3) before
// the unavailable text (kind 4), neither hides it; within a batch the bar shows or hides
// when the batch ends.
TEST_F(FrameWindows, MessageBarFollowsTheShownEditorsMapTextsWhenTheBatchEnds)
{
    // A web editor that also supplies the two map texts. The frame asks for them when the bar is
    // updated, so setting the strings alone changes nothing on screen.
    struct MapView : PageView, ui::IMapMessages {
        using PageView::PageView;
        std::wstring update, unavailable;
        std::wstring MapUpdateText() const override { return update; }
        std::wstring MapUnavailableText() const override { return unavailable; }
    };
    struct MapServices : PageServices {
        MapView* map = nullptr;
        wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
        {
            if (childId < ui::CFrameCommon::kFirstWebViewId)
                return Services::CreateClientView(frame, childId, parent);
            map = new MapView(parent, childId, alive);
            return map;
        }
    } web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(diagram);
    ui::kMainFrm* frame = NewFrame(&doc);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(diagram->GetId()), L"Diagram", 0, L"",
                              L"");
    ASSERT_NE(web.map, nullptr);
    ui::CMessageBar* bar = frame->GetMessageBar();
    ASSERT_NE(bar, nullptr);
    struct Case {
        const wchar_t *update, *unavailable;
        bool shownBefore, shownAfter;
        int kind;
    } cases[] = {
        {L"Tiles could not be loaded", L"No map source", false, true, 3},
        {L"", L"No map source", false, true, 4},
        {L"", L"", true, false, 0},
    };
    // Each case first brings the bar into its starting state without a batch, which takes effect
    // at once. If both texts are present, the update text wins and the kind is 3; the unavailable
    // text alone gives 4; two empty texts hide the bar.
    for (const Case& c : cases) {
        web.map->update = c.shownBefore ? L"Earlier text" : L"";
        web.map->unavailable = L"";
        frame->UpdateMessageBar();
        ASSERT_EQ(bar->IsShown(), c.shownBefore);
        web.map->update = c.update;
        web.map->unavailable = c.unavailable;
        {
            // The change is collected while this object lives and carried out when the block ends.
            // Inside the block the bar must still look as before, so that the parts of the frame
            // change together and not one after the other.
            ui::CDeferredLayout batch(*frame);
            frame->UpdateMessageBar(&batch);
            EXPECT_EQ(bar->IsShown(), c.shownBefore) << c.kind;
        }
        EXPECT_EQ(bar->IsShown(), c.shownAfter) << c.kind;
        if (c.shownAfter) {
            EXPECT_EQ(frame->GetMessageKind(), c.kind);
            EXPECT_EQ(bar->Message(), c.kind == 3 ? c.update : c.unavailable);
        }
    }
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    ui::SetFrameAppServices(&services);
}

// Every switch of the item shown tells the case's views, with the kind left as the hint;
// asking again for the item shown tells them nothing.
TEST_F(FrameWindows, TheCasesViewsHearOfEverySwitchWithTheKindLeft)
{
    struct HintView : CDocumentView {
        std::vector<LPARAM> hints;
        LRESULT SendMessage(UINT, WPARAM, LPARAM) override { return 0; }
        // The sender is null because the change comes from the frame and not from one of the
        // views, so no view is left out of the notice.
        void OnUpdate(CDocumentView* sender, LPARAM hint) override
        {
            EXPECT_EQ(sender, nullptr);
            hints.push_back(hint);
        }
    } view;
    PageServices web;
    ui::SetFrameAppServices(&web);
    CDossekDoc doc;
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    auto* form = new kDrawing(L"Form", DgmScale());
    form->SetProperty(82, L"1");
    for (kDrawing* d : {diagram, form})
        doc.GetWorkbook()->Scenes().AddTail(d);
    doc.AddView(&view);
    ui::kMainFrm* frame = NewFrame(&doc);
    frame->SetFormEntryMode(true);
    const std::wstring diagramId = std::to_wstring(diagram->GetId());
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, diagramId, L"Diagram", 0, L"", L"");
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, diagramId, L"Diagram", 0, L"", L"");
    frame->ActivateScene(*form);
    // The final argument has the switch carried out although the form is already shown. It
    // therefore gives a hint of its own, the form kind, whereas the repeated request for the
    // diagram above, without that argument, gave none.
    frame->ActivateClientItem(ui::CFrameCommon::kClientForm, std::to_wstring(form->GetId()), L"Form", 0, L"", L"",
                              true);
    EXPECT_EQ(view.hints, (std::vector<LPARAM>{ui::CFrameCommon::kClientNone, ui::CFrameCommon::kClientWeb,
                                               ui::CFrameCommon::kClientForm}));
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    doc.RemoveView(&view);
    ui::SetFrameAppServices(&services);
}

// The bar stands under its control id, and the frame's update pass does not take that
// window id for a command without a handler (a disabled bar greys its text and buttons).
TEST_F(FrameWindows, MessageBarHasItsControlIdAndStaysEnabledThroughTheUpdatePass)
{
    ui::kMainFrm* frame = NewFrame();
    ui::CMessageBar* bar = frame->GetMessageBar();
    ASSERT_NE(bar, nullptr);
    // The lookup uses the converted window id and the line after it converts back, so both
    // directions of the mapping are covered.
    EXPECT_EQ(frame->FindWindow(ui::WindowId(ui::CFrameCommon::kMessageBarId)), bar);
    EXPECT_EQ(ui::TemplateIdOfWindow(bar->GetId()), ui::CFrameCommon::kMessageBarId);
    frame->ShowMessage(3, L"The map could not be loaded.");
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(bar->IsThisEnabled());
    for (wxWindow* child : bar->GetChildren())
        EXPECT_TRUE(child->IsEnabled());
}

TEST_F(FrameWindows, AttachmentMessageWithAnUnparsablePathAddsNothing)
{
    CDossekDoc doc;
    ui::kMainFrm* frame = NewFrame(&doc);
    // The payload stays with the test because the message is sent and not posted. An empty
    // nameInCase afterwards is the sign that nothing was added, and the document must not count as
    // modified either.
    ui::AttachmentPayload bad(L"no-separator");
    SendMsg(frame, ui::FrameMsg::AddAttachment, 0, 0, &bad);
    EXPECT_TRUE(bad.nameInCase.empty());
    EXPECT_FALSE(doc.IsModified());
    TextPayload wrongKind("x"); // another payload kind is ignored
    SendMsg(frame, ui::FrameMsg::AddAttachment, 0, 0, &wrongKind);
    EXPECT_FALSE(doc.IsModified());
    *frame->GetDocumentSlot() = nullptr;
}

TEST_F(FrameWindows, PropertiesPaneShowsTheHintOrTheReadOnlyLine)
{
    ui::kMainFrm* frame = NewFrame();
    ui::CPropertiesBar* pane = frame->GetPropertiesBar();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->HintText(), LoadResString(5460));
    EXPECT_EQ(pane->GetTargetDrawing(), nullptr);
    pane->RefreshPane(); // no target: nothing changes
    EXPECT_EQ(pane->HintText(), LoadResString(5460));
}

// The pane's chrome: its tool message window under its control id, and a light grey line
// along the pane's top edge only.
TEST_F(FrameWindows, PropertiesPaneAndMessageBarChrome)
{
    ui::kMainFrm* frame = NewFrame();
    ui::CPropertiesBar* pane = frame->GetPropertiesBar();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->FindWindow(ui::WindowId(59404)), pane->ToolMessages());
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE); // its id names no command
    EXPECT_TRUE(pane->ToolMessages()->IsThisEnabled());

    pane->SetSize(200, 60);
    // The bitmap is as wide as the pane but only four rows high, as the line in question lies at
    // the very top. It starts out white, so what is not painted can be told from the grey line.
    wxBitmap bitmap(200, 4);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    pane->PaintBackground(dc);
    // The bitmap has to be released from the memory context before its pixels are read; until then
    // drawing may still be pending.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    // Both ends and the middle of the line. Row 0 must be grey and row 1 still white, so the line
    // is one pixel high and spans the full width.
    for (int x : {0, 100, 199}) {
        auto rgb = [&](int y) { return (image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y); };
        EXPECT_EQ(rgb(0), 0xC0C0C0) << x;
        EXPECT_EQ(rgb(1), 0xFFFFFF) << x;
    }
}

// The general panel's font is the pane's in normal weight, half as large again on a
// touch screen, where the pane is half as high again too.
TEST_F(FrameWindows, PropertiesPaneEnlargesItsPanelFontOnATouchScreen)
{
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "panes");
    auto* plain = new ui::CPropertiesBar(parent, false);
    auto* touch = new ui::CPropertiesBar(parent, true);
    // Makes both panes bold first. Only then does a normal weight in the panel font show that it
    // was set on purpose and not just taken over.
    for (ui::CPropertiesBar* pane : {plain, touch})
        pane->SetFont(pane->GetFont().Bold());
    EXPECT_EQ(plain->PanelFont().GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(touch->PanelFont().GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_DOUBLE_EQ(touch->PanelFont().GetFractionalPointSize(),
                     plain->PanelFont().GetFractionalPointSize() * 1.5);
    EXPECT_EQ(touch->PaneHeight(), int(plain->PaneHeight() * 1.5));
    parent->Destroy();
}

// An attachment target serves the attachment's first scene through the image window's
// tool context; a case scene target, or replacing the document, leaves it again.
TEST_F(FrameWindows, PropertiesPaneServesAnAttachmentsFirstScene)
{
    CDossekDoc doc;
    auto* scene = new kDrawing(L"Scene", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(scene);
    auto* photo = new kWrkBk();
    photo->SetProperty(60, L"{photo}");
    photo->SetProperty(82, L"10");
    auto* image = new kDrawing(L"Photo", DgmScale());
    photo->Scenes().AddTail(image);
    doc.Attachments().InsertAt(photo, 99);
    // An attachment without a scene. It is found by its GUID but has nothing to show, and must end
    // the same way as an unknown or an empty GUID: without a target drawing.
    auto* empty = new kWrkBk();
    empty->SetProperty(60, L"{empty}");
    doc.Attachments().InsertAt(empty, 99);
    ui::kMainFrm* frame = NewFrame(&doc);
    ui::CPropertiesBar* pane = frame->GetPropertiesBar();
    ASSERT_NE(pane, nullptr);
    kToolContext imageWindow;

    pane->SetAttachmentTarget(&doc, L"{photo}", &imageWindow);
    EXPECT_EQ(pane->GetTargetDrawing(), image);
    EXPECT_EQ(pane->GetToolContext(), &imageWindow);
    for (const wchar_t* guid : {L"{empty}", L"{unknown}", L""}) {
        pane->SetAttachmentTarget(&doc, guid, &imageWindow);
        EXPECT_EQ(pane->GetTargetDrawing(), nullptr) << guid;
    }
    // Goes back to the attachment first, because the change to a case scene must be seen to remove
    // the tool context. That context belongs to the image window and has no meaning for another
    // scene.
    pane->SetAttachmentTarget(&doc, L"{photo}", &imageWindow);
    pane->SetTarget(&doc, scene->GetId());
    EXPECT_EQ(pane->GetTargetDrawing(), scene);
    EXPECT_EQ(pane->GetToolContext(), nullptr);

    pane->SetAttachmentTarget(&doc, L"{photo}", &imageWindow);
    SendMsg(pane, ui::CPropertiesBar::kMsgReleaseDocument);
    EXPECT_EQ(pane->GetTargetDrawing(), nullptr);
    *frame->GetDocumentSlot() = nullptr;
}

namespace {
// A modal dialog that counts the times it is brought forward.
class CountingDialog : public wxDialog {
public:
    explicit CountingDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "modal") {}
    int raised = 0;
    // Counts and then raises as usual. Bringing the dialog forward is the visible effect of a
    // click on the blocked frame, and the count makes it testable without a window manager.
    void Raise() override
    {
        ++raised;
        wxDialog::Raise();
    }
};
} // namespace

TEST_F(FrameWindows, OneFramesModalDialogBlocksTheOtherWhichBringsItForward)
{
    CDossekDoc a, b;
    ui::kMainFrm* fa = NewFrame(&a);
    ui::kMainFrm* fb = NewFrame(&b);
    ui::kMainFrm* empty = NewFrame(); // no case: left alone
    fa->Show();
    fb->Show();
    CountingDialog dialog(fa);
    bool blocked = false, frontAfterActivation = false, ownFrameSendsNothing = false;
    // The work is put off until the dialog runs its own loop, since ShowModal does not return
    // before the dialog ends. The results are kept in flags and checked afterwards, and EndModal
    // at the end of the function is what lets the test go on.
    dialog.CallAfter([&] {
        // Only the other frame with a case is blocked. The dialog's own frame stays enabled as the
        // owner, and a frame without a case is not touched.
        blocked = !fb->IsEnabled() && fa->IsEnabled() && empty->IsEnabled() && ui::CFrameCommon::ModalOwner() == fa;
        // Clicking the other frame activates it: 1875 is posted and brings the dialog
        // forward; the dialog's own frame posts nothing.
        wxActivateEvent own(wxEVT_ACTIVATE, true);
        fa->ProcessWindowEvent(own);
        DrainMessages();
        ownFrameSendsNothing = dialog.raised == 0;
        wxActivateEvent click(wxEVT_ACTIVATE, true);
        fb->ProcessWindowEvent(click);
        DrainMessages();
        frontAfterActivation = dialog.raised == 1;
        dialog.EndModal(wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(ownFrameSendsNothing);
    EXPECT_TRUE(frontAfterActivation);
    EXPECT_TRUE(fb->IsEnabled()); // the dialog's end gives the frame back
    EXPECT_EQ(ui::CFrameCommon::ModalOwner(), nullptr);
    // A frame disabled before the dialog stays disabled after it.
    fb->Disable();
    // Here the second frame was disabled before the dialog opened. The end of the dialog may give
    // back only what the dialog took, so the frame has to remain disabled.
    dialog.CallAfter([&] { dialog.EndModal(wxID_CANCEL); });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(fb->IsEnabled());
    fb->Enable();
    *fa->GetDocumentSlot() = nullptr;
    *fb->GetDocumentSlot() = nullptr;
}

TEST_F(FrameWindows, ImportCommandsHandTheChosenFileOnAndReportWhatCannotBeRead)
{
    test_strings::ScopedStringTable strings;
    ui::kMainFrm* frame = NewFrame();
    ui::CUiFrame::SetMainFrame(frame);
    std::vector<std::pair<std::wstring, uint32_t>> boxes;
    ui::SetAppMessageBox([&boxes](const std::wstring& text, uint32_t type) {
        boxes.emplace_back(text, type);
        return intptr_t(1);
    });
    TempDir dir("frame_import");
    const std::filesystem::path file = dir.path() / "case.vqsm";
    std::ofstream(file) << "not a zip";
    const std::wstring path = Unicode::FromUtf8(file.string());
    // Cancel hands nothing on.
    wxTEST_DIALOG(frame->OnCommand(40979), wxExpectDismissableModal<wxFileDialog>(wxID_CANCEL));
    EXPECT_TRUE(services.imported.empty());
    // The three import commands differ in the id handed on with the path. The reason supplied with
    // 40979 is the service's own text; the user sees one general message in its place.
    const struct {
        UINT id;
        std::wstring error;
    } cases[] = {{32826, L""}, {40979, L"Unable to open document file " + path}, {41020, L""}};
    for (const auto& c : cases) {
        boxes.clear();
        services.importError = c.error;
        // The command opens the file dialog, which is answered with the prepared path. The file's
        // contents play no part here, because the service decides by importError whether the
        // import succeeds.
        wxTEST_DIALOG(frame->OnCommand(c.id), wxExpectModal<wxFileDialog>(wxString(path)));
        ASSERT_FALSE(services.imported.empty()) << c.id;
        EXPECT_EQ(services.imported.back(), std::make_pair(c.id, path));
        // A file the readers refuse is reported with the one message, as an error.
        if (c.error.empty()) {
            EXPECT_TRUE(boxes.empty()) << c.id;
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].first, L"Unable to import file. File may be corrupted or in an unsupported format.");
            EXPECT_EQ(boxes[0].second, 0x10u);
        }
    }
    ui::SetAppMessageBox({});
}

// The instructions window paints the library's 8 x 8 dot pattern (dark pixels yellow on
// white, tiled from the corner), and light grey when no library gives it.
TEST(ToolMessages, BackgroundIsThePatternBitmapOrLightGrey)
{
    struct RestoreLibrary {
        const ResourceLibrary* saved = ResourceLibrary::Current();
        ~RestoreLibrary() { ResourceLibrary::SetCurrent(saved); }
    } restore;
    wxFrame host(nullptr, wxID_ANY, "t");
    auto* window = new ui::kToolMsgsWnd(&host);
    window->SetClientSize(20, 12);
    // Paints into a bitmap of the window's size, so the result does not depend on the screen or on
    // the window being shown. The context lets go of the bitmap before it is converted.
    auto paint = [&] {
        wxBitmap bmp(20, 12, 24);
        wxMemoryDC dc(bmp);
        window->Paint(dc);
        dc.SelectObject(wxNullBitmap);
        return bmp.ConvertToImage();
    };
    auto rgb = [](const wxImage& img, int x, int y) {
        return std::tuple(int(img.GetRed(x, y)), int(img.GetGreen(x, y)), int(img.GetBlue(x, y)));
    };
    const auto lib = std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
    std::string error;
    const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
    ASSERT_NE(l, nullptr) << error;
    ResourceLibrary::SetCurrent(l);
    std::optional<Dib> dib = Dib::Decode(l->LoadBitmap(ui::kToolMsgsWnd::kBackgroundBitmap));
    uint8_t rows[8];
    ASSERT_TRUE(dib && PatternRows(*dib, rows));
    const wxImage painted = paint();
    const std::tuple<int, int, int> yellow{255, 255, 0}, white{255, 255, 255};
    // The area of 20 by 12 is no multiple of 8, so the pattern has to repeat in both directions
    // and be cut at the edges. A row is one byte with its leftmost pixel in the top bit: the pixel
    // at x 9, y 10 is bit 6 of row 2. A set bit is white, a clear one yellow.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(rgb(painted, x, y), ((rows[y % 8] >> (7 - x % 8)) & 1) ? white : yellow) << x << "," << y;

    ResourceLibrary::SetCurrent(nullptr);
    const wxImage grey = paint();
    EXPECT_EQ(rgb(grey, 0, 0), std::tuple(192, 192, 192));
    EXPECT_EQ(rgb(grey, 19, 11), std::tuple(192, 192, 192));
}

// A short line stands centred in the window; a text with a newline, or too wide for one
// line, wraps at word boundaries from the top; an empty text paints only the background.
TEST(ToolMessages, MadeByClassNameTheWindowTakesEightPointsAndItsId)
{
    wxFrame host(nullptr, wxID_ANY, "t");
    // Makes the window from its class name, the way a resource template would, which works only if
    // the class is registered with wxWidgets' runtime type information. The object exists here
    // without a window until Create is called.
    std::unique_ptr<wxObject> made(wxCreateDynamicObject("kToolMsgsWnd"));
    auto* window = dynamic_cast<ui::kToolMsgsWnd*>(made.get());
    ASSERT_TRUE(window);
    // From here on the window belongs to its parent, which deletes its children. The unique_ptr
    // gives it up so that it is not deleted twice.
    made.release();
    ASSERT_TRUE(window->Create(&host));
    EXPECT_EQ(window->GetParent(), &host);
    EXPECT_EQ(window->GetId(), ui::WindowId(ui::kToolMsgsWnd::kId));
    EXPECT_EQ(window->GetFont().GetPointSize(), 8);
    EXPECT_EQ(window->GetFont().GetFaceName(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    window->SetMessage(L"Click to place the shape");
    EXPECT_EQ(window->Message(), L"Click to place the shape");
}

TEST(ToolMessages, ShortTextIsCentredOtherTextWrapsFromTheTop)
{
    struct RestoreLibrary {
        const ResourceLibrary* saved = ResourceLibrary::Current();
        ~RestoreLibrary() { ResourceLibrary::SetCurrent(saved); }
    } restore;
    ResourceLibrary::SetCurrent(nullptr);  // plain grey: the text's pixels are the dark ones
    wxFrame host(nullptr, wxID_ANY, "t");
    auto* window = new ui::kToolMsgsWnd(&host);
    window->SetClientSize(240, 60);
    // First and last rows holding text pixels, and the number of runs of such rows.
    auto rows = [&](const std::wstring& text) {
        window->SetMessage(text);
        wxBitmap bmp(240, 60, 24);
        wxMemoryDC dc(bmp);
        window->Paint(dc);
        dc.SelectObject(wxNullBitmap);
        const wxImage img = bmp.ConvertToImage();
        int first = -1, last = -1, runs = 0;
        bool before = false;
        for (int y = 0; y < 60; ++y) {
            bool dark = false;
            for (int x = 0; x < 240 && !dark; ++x)
                dark = img.GetRed(x, y) < 96;
            if (dark && first < 0)
                first = y;
            if (dark)
                last = y;
            runs += dark && !before;
            before = dark;
        }
        return std::tuple(first, last, runs);
    };
    EXPECT_EQ(std::get<2>(rows(L"")), 0);
    const auto [first, last, runs] = rows(L"Click to place");
    EXPECT_EQ(runs, 1);
    // The window is 60 pixels high, so the middle of the text should lie near 30. The allowance of
    // 4 covers fonts whose letters do not fill the line evenly above and below.
    EXPECT_NEAR((first + last) / 2.0, 30, 4) << first << ".." << last;
    const std::wstring wide =
        L"Click and drag over the desired region of the stripe, then release the mouse button to finish";
    // Two ways to get more than one line: a newline in the text, and a text too wide for 240
    // pixels. Both must start near the top instead of being centred and must end within the
    // window, above row 58.
    for (const std::wstring& text : {std::wstring(L"Click to place\nEsc to stop"), wide}) {
        const auto [top, bottom, lines] = rows(text);
        EXPECT_GE(lines, 2) << wxString(text);
        EXPECT_GT(top, 1) << wxString(text);  // inside the 2-pixel margin
        EXPECT_LE(top, 8) << wxString(text);
        EXPECT_LT(bottom, 58) << wxString(text);
    }
}
