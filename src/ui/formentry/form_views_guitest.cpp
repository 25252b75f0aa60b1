// Windowed checks of the form editor dialog's window and the attachment view's layout:
// the property grid shows in the dialog's form-entry window, a cell typed there reaches
// the grid's document (so Cancel would ask) and OK writes it to the edited item.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/fi_text.h"
#include "forms/form_services.h"
#include "forms/form_test_world.h"
#include "forms/shape_settings.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/english_library.h"
#include "ui/base/gui_test_support.h"
#include "ui/formentry/form_editor_dialogs.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/formentry/dlg_validate.h"
#include "ui/formentry/view_evidence.h"
#include "ui/formentry/view_form_entry.h"
#include "ui/views/wnd_icons.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;

// The dialog without its column chooser (the grid gets Type, ID and Name).
struct NoColumnsDialog : ui::CFormEditorDialog {
    NoColumnsDialog() : ui::CFormEditorDialog(kItemPropertiesTemplate) {}
    bool ChooseGridColumns(const std::vector<std::wstring>&, std::vector<std::wstring>&) override { return false; }
};

struct FormEditorWindow : test_resources::EnglishLibrarySuite {
    form_test::FakeGlobals globals;
    std::unique_ptr<form_test::ScopedGlobals> scoped;
    CDossekDoc doc;
    kDrawing* form = nullptr;
    fiText* make = nullptr;
    wxFrame* top = nullptr;

    void SetUp() override
    {
        scoped = std::make_unique<form_test::ScopedGlobals>(&globals);
        form = new kDrawing(L"Vehicle", DgmScale(2, 2, 48.0, 100));
        form->SetPropertyInt(82, 1);
        kLayer* entry = form->AddLayer(L"Form Entry");
        make = new fiText(WorldRect{500, 9500, 6000, 8800}, L"Make");
        entry->AddShape(make, false);
        doc.GetWorkbook()->Scenes().AddTail(form);
        top = new wxFrame(nullptr, wxID_ANY, "owner", wxDefaultPosition, wxSize(900, 700));
        top->Show();
    }
    void TearDown() override
    {
        top->Destroy();
        WaitUntil([] { return wxTopLevelWindows.empty(); });
        scoped.reset();
    }
};

TEST_F(FormEditorWindow, GridCellTypedInTheDialogRenamesTheItemOnOk)
{
    NoColumnsDialog dialog;
    CFormItemPropEditorDlg model(&doc, *form, dialog);
    dialog.onInit = [&] { return model.OnInitDialog(); };
    ASSERT_TRUE(dialog.Create(top));
    dialog.Show();
    ui::kWndFormEntry* wnd = dialog.GetEntryWnd();
    ASSERT_TRUE(wnd);
    ASSERT_EQ(wnd->GetDrawing(), model.GetGrid());
    ASSERT_TRUE(WaitUntil([&] { return dialog.IsShownOnScreen(); }));
    // Keys go to the first cell's editor, not to the dialog's first button.
    ASSERT_TRUE(wnd->GetEditControl());
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == wnd->GetEditControl(); }));
    EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"col-2-row[0]"));
    // The window holds the grid's cells (Type and ID are plain text boxes).
    const int nameCell = wnd->FindEditorByName(L"col-2-row[0]");
    ASSERT_GE(nameCell, 0);
    EXPECT_FALSE(model.GetTempDocument().modified);
    // The buttons stay below the form-entry window.
    EXPECT_GE(dialog.GetDlgItem(1)->GetPosition().y, wnd->GetSize().y);

    ASSERT_TRUE(wnd->ActivateEditor(nameCell));
    ASSERT_TRUE(wnd->GetEditControl() && wnd->GetEditControl()->IsShown());
    wnd->GetEditControl()->SetValue("Maker");
    wnd->EndEditing();
    EXPECT_EQ(wnd->ItemOf(nameCell)->GetText(), L"Maker");
    EXPECT_TRUE(model.GetTempDocument().modified);  // Cancel would ask now
    EXPECT_TRUE(model.OnOK());
    EXPECT_EQ(make->GetName(), L"Maker");
    dialog.ReleaseForm();  // before the model deletes the grid
}

// A value typed in the modal form editor makes Cancel ask before the edit is dropped.
TEST_F(FormEditorWindow, ModalEditorAsksBeforeCancelDropsATypedValue)
{
    struct AskingDialog : ui::CFormEditorDialog {
        AskingDialog() : ui::CFormEditorDialog(kModalFormTemplate) {}
        std::vector<std::wstring> asked;
        bool AskYesNo(const std::wstring& question) override
        {
            asked.push_back(question);
            return false;
        }
    } dialog;
    XmlCursor xml(L"<Vehicle/>");
    CModalFormEditorDlg model(&doc, doc.GetWorkbook(), L"Vehicle", xml, dialog);
    dialog.onInit = [&] { return model.OnInitDialog(); };
    ASSERT_TRUE(dialog.Create(top));
    dialog.Show();
    ui::kWndFormEntry* wnd = dialog.GetEntryWnd();
    ASSERT_TRUE(wnd && wnd->GetDrawing() == form);
    EXPECT_TRUE(model.OnCancel());  // nothing typed yet
    const int makeCell = wnd->FindEditorByName(L"Make");
    ASSERT_GE(makeCell, 0);
    ASSERT_TRUE(wnd->ActivateEditor(makeCell));
    ASSERT_TRUE(wnd->GetEditControl());
    wnd->GetEditControl()->SetValue("Volvo");
    wnd->EndEditing();
    ASSERT_EQ(make->GetText(), L"Volvo");
    EXPECT_FALSE(model.OnCancel());
    EXPECT_EQ(dialog.asked, std::vector<std::wstring>{kDiscardQuestion});
    dialog.ReleaseForm();
}

// A grid taller than the screen scrolls in the property editor; the modal form editor
// has no scroll bars.
TEST_F(FormEditorWindow, PropertyGridTallerThanTheScreenScrolls)
{
    kLayer* entry = form->FindLayer(L"Form Entry");
    for (int i = 0; i < 150; ++i)
        entry->AddShape(new fiText(WorldRect{500, 8000 - 800 * i, 6000, 7300 - 800 * i}, L"F" + std::to_wstring(i)),
                        false);
    NoColumnsDialog dialog;
    CFormItemPropEditorDlg model(&doc, *form, dialog);
    dialog.onInit = [&] { return model.OnInitDialog(); };
    ASSERT_TRUE(dialog.Create(top));
    dialog.Show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.IsShownOnScreen(); }));
    ui::kWndFormEntry* wnd = dialog.GetEntryWnd();
    wxScrollBar* bar = dialog.GetScrollBar(true);
    // The bars take their room from the window's area: the grid's width (Type, ID and
    // Name, 5.9 inches, and the frame around them) plus one bar's width, as without bars.
    ASSERT_TRUE(bar);
    const double inches = model.GetGrid()->GetScale().LuToTwips(model.GetGrid()->GetBounds().right -
                                                                 model.GetGrid()->GetBounds().left) / 1440.0;
    EXPECT_EQ(wnd->GetSize().x + bar->GetSize().x,
              int(wnd->FromDIP(wxSize(96, 96)).x * inches) + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &dialog));
    EXPECT_EQ(dialog.GetClientSize().x, wnd->GetSize().x + bar->GetSize().x);  // as wide as the grid's area
    ASSERT_TRUE(bar && dialog.GetScrollBar(false));
    EXPECT_TRUE(bar->IsShown());
    // The bars lie inside the window's area, right of and below the grid.
    EXPECT_GE(bar->GetPosition().x, wnd->GetSize().x);
    EXPECT_GE(dialog.GetScrollBar(false)->GetPosition().y, wnd->GetSize().y);
    EXPECT_GT(bar->GetRange(), bar->GetThumbSize());  // more rows than fit
    const int before = wnd->GetSDC().WorldToDeviceY(-3600 * 100);
    wxScrollEvent down(wxEVT_SCROLL_PAGEDOWN, bar->GetId(), bar->GetThumbPosition(), wxVERTICAL);
    down.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(down);
    EXPECT_LT(wnd->GetSDC().WorldToDeviceY(-3600 * 100), before);  // the rows moved up
    dialog.ReleaseForm();

    auto* modal = new ui::CFormEditorDialog(ui::CFormEditorDialog::kModalFormTemplate);
    ASSERT_TRUE(modal->Create(top));
    EXPECT_EQ(modal->GetScrollBar(true), nullptr);
    EXPECT_EQ(modal->GetScrollBar(false), nullptr);
    modal->Destroy();
}

TEST_F(FormEditorWindow, OnlyTheModalFormEditorTakesTheRightToLeftLayout)
{
    struct Case {
        int templateId;
        bool rightToLeft;
        wxLayoutDirection want;
    } cases[] = {
        {ui::CFormEditorDialog::kModalFormTemplate, true, wxLayout_RightToLeft},
        {ui::CFormEditorDialog::kModalFormTemplate, false, wxLayout_LeftToRight},
        {ui::CFormEditorDialog::kItemPropertiesTemplate, true, wxLayout_LeftToRight},
    };
    for (const Case& c : cases) {
        auto* dialog = new ui::CFormEditorDialog(c.templateId);
        dialog->rightToLeft = c.rightToLeft;
        ASSERT_TRUE(dialog->Create(top));
        EXPECT_EQ(dialog->GetLayoutDirection(), c.want) << c.templateId << " " << c.rightToLeft;
        dialog->Destroy();
    }
}

TEST(AttachmentViewLayout, MetadataHeightFollowsTheFormsAspect)
{
    struct Case {
        int width;
        long long formWidth, formHeight;
        int expected;
    } cases[] = {
        {800, 8000, 2000, 205},  // a wide form is short: 5 + 800 / 4
        {800, 2000, 8000, 3205}, // a tall one tall
        {800, 0, 0, 160},        // no form: a fifth of the view's width
        {800, 8000, 0, 160},     // a form of no height counts as none
        {801, 3, 1, 272},        // whole pixels, towards zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::CViewEvidence::MetadataHeight(c.width, c.formWidth, c.formHeight), c.expected)
            << c.formWidth << "x" << c.formHeight;
}

// Showing an attachment sets its workbook's forms up first: the metadata form's enable
// rules hold, and the item a rule reads knows the rule's holder.
struct AttachmentViewShow : test_resources::EnglishLibrarySuite {};

// A PDF file attachment (scene type 11) with the given GUID.
kWrkBk* NewPdfAttachment(const std::wstring& guid)
{
    auto* file = new kWrkBk();
    file->SetProperty(60, guid);
    file->SetProperty(82, L"11");
    file->SetProperty(17, L"report.pdf");
    return file;
}

// The case as a form document (a case's kind), as the program's document host gives it.
struct CaseFormDocuments : kFormDocumentSource {
    form_test::FakeDocument fake;
    kFormDocument* FormDocumentFor(kDocumentServices&) override { return &fake; }
};

TEST_F(AttachmentViewShow, TheMetadataFormsRulesHoldWhenItShows)
{
    form_test::FakeGlobals globals;
    form_test::ScopedGlobals scoped(&globals);
    CaseFormDocuments documents;
    struct RestoreSource {
        kFormDocumentSource* previous;
        ~RestoreSource() { SetFormDocumentSource(previous); }
    } restore{SetFormDocumentSource(&documents)};
    globals.rules[L"Wet"] = L"<Rule Action=\"Protect\"><Rule Dep=\"Weather\" Value=\"Rain\"/></Rule>";
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    auto* file = NewPdfAttachment(L"{4c1e0c52-0000-4000-8000-000000000001}");
    auto* form = new kDrawing(L"Attachment Metadata", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* weather = new fiText(WorldRect{500, 9500, 6000, 8800}, L"Weather");
    auto* keep = new fiText(WorldRect{500, 8500, 6000, 7800}, L"Keep");
    entry->AddShape(weather, false);
    entry->AddShape(keep, false);
    weather->SetText(nullptr, {}, L"Rain");
    keep->SetProperty(ItemProp::EnableRule, L"Wet");
    file->Scenes().AddTail(form);
    ASSERT_TRUE(doc.Attachments().InsertAt(file, 0));

    views_test::LegacyViewServices services;
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    ui::SetFrameAppServices(&services);
    ui::kMainFrm* frame = views_test::ShowMainFrame(doc);
    ASSERT_TRUE(frame);
    auto* view = new ui::CViewEvidence(*frame, frame, wxID_ANY);
    view->SetSize(0, 0, 800, 600);
    view->GetImageWnd()->SetWheelZoomOff(true);
    view->ShowAttachment(L"{4c1e0c52-0000-4000-8000-000000000001}");
    EXPECT_EQ(view->GetMetadataWnd()->GetDrawing(), form);
    EXPECT_FALSE(view->GetImageWnd()->WheelZoomOff());  // showing one lets the wheel zoom again
    EXPECT_TRUE(keep->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(weather->GetDependents().size(), 1u);
    view->Clear();
    views_test::CloseAllFrames();
    ui::SetFrameAppServices(nullptr);
    ui::CUiFrame::SetOnLastFrameClosed({});
}

// A metadata form with nothing on it is a fifth of the view's width high, whatever the
// view's height.
TEST_F(AttachmentViewShow, AnEmptyMetadataFormTakesAFifthOfTheViewsWidth)
{
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    const std::wstring guid = L"{4c1e0c52-0000-4000-8000-000000000003}";
    auto* file = NewPdfAttachment(guid);
    auto* form = new kDrawing(L"Attachment Metadata", DgmScale(2, 2, 48.0, 100));
    form->AddLayer(L"Form Entry");
    file->Scenes().AddTail(form);
    ASSERT_TRUE(doc.Attachments().InsertAt(file, 0));

    views_test::LegacyViewServices services;
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    ui::SetFrameAppServices(&services);
    ui::kMainFrm* frame = views_test::ShowMainFrame(doc);
    ASSERT_TRUE(frame);
    auto* view = new ui::CViewEvidence(*frame, frame, wxID_ANY);
    for (const wxSize size : {wxSize(800, 600), wxSize(500, 900)}) {
        view->SetSize(0, 0, size.x, size.y);
        view->ShowAttachment(guid);
        ASSERT_EQ(view->GetMetadataWnd()->GetDrawing(), form);
        EXPECT_EQ(view->GetMetadataWnd()->GetSize(), wxSize(size.x, size.x / 5)) << size.x << "x" << size.y;
    }
    view->Clear();
    views_test::CloseAllFrames();
    ui::SetFrameAppServices(nullptr);
    ui::CUiFrame::SetOnLastFrameClosed({});
}

// Options (33400) waits for something on screen: nothing at first, then an attachment
// the frame's attachment view shows.
TEST_F(AttachmentViewShow, OptionsAreOfferedOverTheAttachmentShown)
{
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    const std::wstring guid = L"{4c1e0c52-0000-4000-8000-000000000002}";
    auto* file = NewPdfAttachment(guid);
    ASSERT_TRUE(doc.Attachments().InsertAt(file, 0));

    struct Services : views_test::LegacyViewServices {
        wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
        {
            if (childId == ui::CFrameCommon::kAttachmentViewId)
                return new ui::CViewEvidence(frame, parent, ui::WindowId(childId));
            return LegacyViewServices::CreateClientView(frame, childId, parent);
        }
    } services;
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    ui::SetFrameAppServices(&services);
    ui::kMainFrm* frame = views_test::ShowMainFrame(doc);
    ASSERT_TRUE(frame);
    auto options = [&] {
        CCmdUI ui(33400);
        frame->UpdateCmdUI(ui);
        return ui.m_enabled;
    };
    EXPECT_FALSE(options());
    frame->ActivateAttachment(guid);
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientAttachment);
    auto* view = dynamic_cast<ui::CViewEvidence*>(frame->GetClientView(ui::CFrameCommon::kAttachmentViewId));
    ASSERT_TRUE(view);
    ASSERT_TRUE(ui::test::WaitUntil([&] { return view->GetGuid() == guid; })); // the view follows when idle
    EXPECT_TRUE(options());
    views_test::CloseAllFrames();
    ui::SetFrameAppServices(nullptr);
    ui::CUiFrame::SetOnLastFrameClosed({});
}

// In a mirrored frame the attachment and form views and their windows keep the
// left-to-right layout: forms, photographs and the signal palette are not mirrored.
TEST_F(AttachmentViewShow, AMirroredFrameLeavesTheViewsLeftToRight)
{
    struct RightToLeft : views_test::LegacyViewServices {
        bool IsLayoutRightToLeft() override { return true; }
    } services;
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    ui::SetFrameAppServices(&services);
    ui::kMainFrm* frame = views_test::ShowMainFrame(doc);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetLayoutDirection(), wxLayout_RightToLeft);
    auto* view = new ui::CViewEvidence(*frame, frame, wxID_ANY);
    auto* formView = new ui::CViewFormEntry(*frame, frame, wxID_ANY);
    ASSERT_TRUE(formView->GetValidationBar());
    const std::pair<const char*, wxWindow*> windows[] = {
        {"attachment view", view},
        {"metadata", view->GetMetadataWnd()},
        {"image", view->GetImageWnd()},
        {"form view", formView},
        {"form", formView->GetEntryWnd()},
        {"palette", formView->GetIconPalette()},
        {"validation bar", formView->GetValidationBar()},
    };
    for (const auto& [name, window] : windows)
        EXPECT_EQ(window->GetLayoutDirection(), wxLayout_LeftToRight) << name;
    views_test::CloseAllFrames();
    ui::SetFrameAppServices(nullptr);
    ui::CUiFrame::SetOnLastFrameClosed({});
}

} // namespace

// The view takes an 8-point font in the settings' user-interface face; its windows keep
// their own.
TEST_F(AttachmentViewShow, TheViewFontIsEightPointsInTheUserInterfaceFace)
{
    struct Settings : views_test::LegacyViewServices {
        CSettingsMgr* UserSettings() override { return store; }
        CSettingsMgr* store = nullptr;
    } services;
    CSettingsMgr named;
    named.WriteProfileStringW(L"Fonts", L"TypeFaceUI", L"Verdana");
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    ui::SetFrameAppServices(&services);
    ui::kMainFrm* frame = views_test::ShowMainFrame(doc);
    ASSERT_TRUE(frame);
    const std::pair<CSettingsMgr*, const wchar_t*> cases[] = {{nullptr, L"Arial"}, {&named, L"Verdana"}};
    for (const auto& [store, face] : cases) {
        services.store = store;
        auto* view = new ui::CViewEvidence(*frame, frame, wxID_ANY);
        EXPECT_EQ(view->GetFont().GetPointSize(), 8) << face;
        EXPECT_EQ(view->GetFont().GetFaceName().ToStdWstring(), face);
        EXPECT_NE(view->GetMetadataWnd()->GetFont(), view->GetFont()) << face;
        view->Destroy();
    }
    views_test::CloseAllFrames();
    ui::SetFrameAppServices(nullptr);
    ui::CUiFrame::SetOnLastFrameClosed({});
}
