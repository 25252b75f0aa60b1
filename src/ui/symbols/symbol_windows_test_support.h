/*
 * Builds a live main frame around a small case document so that tests can drive the symbol dialogs
 * with simulated mouse input. SetUp installs the symbol manager, the message box callback and the
 * frame services first, because showing the frame calls back into the services for the symbol bar.
 * It then activates the scene and waits for the dialog of the Symbols layer. The helpers reach
 * that dialog through the view held by the services, so they need a finished SetUp. TearDown
 * closes the frames before it takes the callbacks and services away.
 */
#pragma once
// Test fixture of the symbol windows: the symbol bar in a real case frame's symbol pane,
// a legacy diagram of four layers and the fixture symbol library (our own writer's
// symbol documents with BMP icons in SymbolData.cfa).
#include <gtest/gtest.h>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "core/res_string.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_doc_loader.h"
#include "symbols/symbol_mgr.h"
#include "tests/support/english_library.h"
#include "ui/base/controls.h"
#include "ui/base/drag_session.h"
#include "ui/base/search_edit.h"
#include "ui/base/task_dialog.h"
#include "ui/symbols/core/symbol_fixture_test_util.h"
#include "ui/symbols/symbol_bar.h"
#include "ui/symbols/symbol_dialog.h"
#include "ui/symbols/symbol_list_ctrl.h"
#include "ui/symbols/symbol_tree_ctrl.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;

// Answers the frame's request for pane content and keeps the pointer, so that SetUp can tell
// whether the symbol pane was really built.
struct SymbolFrameServices : views_test::LegacyViewServices {
    wxWindow* CreatePaneContent(ui::CFrameCommon&, int templateId, wxWindow* parent) override
    {
        if (templateId != ui::CFrameCommon::kSymbolBarTemplate)
            return nullptr;
        bar = new ui::CSymbolBar();
        if (!bar->Create(parent)) {
            // A bar whose window was not created is deleted here; the null pointer then makes the
            // check in SetUp fail.
            delete bar;
            bar = nullptr;
        }
        return bar;
    }
    ui::CSymbolBar* bar = nullptr;
};

// An incident diagram whose layers are "Map", "Symbols", "Streets" and "Structures".
std::unique_ptr<CDossekDoc> LayeredCase()
{
    auto doc = std::make_unique<CDossekDoc>();
    auto* scene = new kDrawing(L"Scene", DgmScale(2, 2, 10.0, 100));
    scene->SetProperty(82, L"3");
    for (const wchar_t* name : {L"Map", L"Symbols", L"Streets", L"Structures"})
        scene->AddLayer(name);
    // Map is the one layer that gets a shape here; the other three start empty.
    scene->FindLayer(L"Map")->AddShape(new kCfWrap(new cfRect(SPoint(1000, 500), 4000, 2000, 0)), false);
    doc->GetWorkbook()->Scenes().AddTail(scene);
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    return doc;
}

class SymbolWindows : public test_resources::EnglishLibrarySuite {
protected:
    // The order of these members matters: mgr is initialized with the folders of lib and
    // symbolServices is built on mgr, and members are destroyed in reverse order.
    symfixture::FixtureLibrary lib;
    CSymbolMgr mgr;
    std::unique_ptr<CSymbolServices> symbolServices;
    SymbolFrameServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;
    std::vector<std::wstring> boxes;

    void SetUp() override
    {
        ASSERT_TRUE(lib.ok);
        ASSERT_EQ(mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User())), 0);
        symbolServices = std::make_unique<CSymbolServices>(mgr);
        ui::SymbolWindowServices s;
        s.mgr = &mgr;
        ui::SetSymbolWindowServices(s);
        // Message texts are collected in boxes and answered with 1, so no box waits for a user.
        // The callback captures this, so it must be cleared before the fixture is destroyed.
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) {
            boxes.push_back(text);
            return intptr_t(1);
        });
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        doc = LayeredCase();
        frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(services.bar, nullptr);
        // An incident diagram shown in the legacy editor.
        frame->ActivateClientItem(ui::CFrameCommon::kClientLegacy, std::to_wstring(Scene()->GetId()), Scene()->GetName(),
                                  0, L"", L"");
        // Dialog gives null until the view and the layer's dialog exist, so the wait covers both
        // creation and showing. Test bodies can then use the dialog at once.
        ASSERT_TRUE(WaitUntil([&] { return Dialog(L"Symbols") && Dialog(L"Symbols")->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // Frames go first, while the document, services and callbacks are still in place.
        // GoogleTest also runs TearDown after a failed assertion in SetUp, so these steps must
        // cope with a fixture that is half built.
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
        ui::SetAppMessageBox({});
        ui::SetSymbolWindowServices({});
        symbolServices.reset();
        ui::CSymbolListCtrl::SetRightToLeft(false);
    }
    kDrawing* Scene() { return doc->GetWorkbook()->GetSceneAt(0); }
    ui::CSymbolDialog* Dialog(const std::wstring& layer)
    {
        return services.view ? dynamic_cast<ui::CSymbolDialog*>(services.view->GetSymbolDialog(layer)) : nullptr;
    }
    ui::kDrawingEditWnd& Edit() { return *services.view->GetEditWnd(); }
    // The condition never holds, so the wait lasts for the whole timeout.
    static void Pump(int ms) { WaitUntil([] { return false; }, std::chrono::milliseconds(ms)); }
    // Moves the real pointer, so the window must be on screen and uncovered at that point. With
    // twice set, the second press follows the first after two pauses of 20 ms, close enough to
    // count as a double click under usual settings.
    static void Click(wxWindow* w, const wxPoint& client, bool twice = false)
    {
        wxUIActionSimulator sim;
        sim.MouseMove(w->ClientToScreen(client));
        Pump(50);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            sim.MouseDown();
            Pump(20);
            sim.MouseUp();
            Pump(20);
        }
    }
    // Compares the whole trimmed text and takes the first match; 0 stands for no item.
    static ui::SymbolTreeItem ItemByText(ui::CSymbolTreeCtrl& tree, const std::wstring& text)
    {
        for (auto [item, depth] : tree.Model().VisibleItems())
            if (tree.GetItemTextTrimmed(item) == text)
                return item;
        return 0;
    }
    // Clicks a shown tree item and waits for the dialog to process it.
    void ClickTreeItem(ui::CSymbolDialog& dialog, const std::wstring& text)
    {
        ui::CSymbolTreeCtrl& tree = *dialog.Tree();
        const ui::SymbolTreeItem item = ItemByText(tree, text);
        // A failed assertion returns from this helper but not from the test that called it.
        ASSERT_NE(item, 0u) << Unicode::ToUtf8(text);
        const wxRect r = tree.GetItemRect(item);
        // The x position is 30 + 32 = 62; y is the middle of the row, so a row at 40 with height
        // 20 is clicked at 50.
        Click(&tree, wxPoint(30 + 16 * 2, r.y + r.height / 2));
        // (A click inside the favourites rebuilds the tree: the item comes back anew. An
        // item inside a group closes the group, which takes the selection and the name.)
        ASSERT_TRUE(WaitUntil([&] {
            if (::PendingMessages() != 0 || !dialog.Tree()->GetSelectedItem())
                return false;
            const std::wstring selected = dialog.Tree()->Model().GetItemTextTrimmed(dialog.Tree()->GetSelectedItem());
            // For the text Car, a selected item "Car 12" passes by its beginning and "Vehicles
            // (Car)" by the name in brackets.
            return selected.rfind(text, 0) == 0 || selected.find(L"(" + text + L")") != std::wstring::npos;
        }))
            << Unicode::ToUtf8(text) << " selected: "
            << Unicode::ToUtf8(dialog.Tree()->Model().GetItemText(dialog.Tree()->GetSelectedItem()));
        wxYield();
    }
    // With duplicate names the lowest index wins; -1 means that the name is not listed.
    int ListIndex(ui::CSymbolDialog& dialog, const std::wstring& name)
    {
        for (int k = 0; k < dialog.List()->GetItemCount(); ++k)
            if (dialog.List()->GetItem(k).name == name)
                return k;
        return -1;
    }
};

} // namespace
