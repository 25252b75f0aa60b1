// The editor view over the real editor page in WebKit: the program's accelerators stay in a
// text field of the page and reach the frame from the canvas.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <wx/webview.h>

#include "tests/support/english_library.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/webeditor/svg_editor_view.h"

namespace {

using ui::test::WaitUntil;

// Ctrl+C as the toolkit reports it (X key symbol, hardware code of the test server).
wxKeyEvent CtrlC()
{
    wxKeyEvent e(wxEVT_CHAR_HOOK);
    e.m_rawCode = 'c';
    e.m_rawFlags = 54;
    e.SetControlDown(true);
    return e;
}

class SvgEditorView : public test_resources::EnglishLibrarySuite {};

TEST_F(SvgEditorView, AcceleratorsStayInAPageFieldAndReachTheFrameFromTheCanvas)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    auto* frame = new ui::kMainFrm();
    ASSERT_TRUE(frame->LoadAccelerators(154));
    frame->SetSize(0, 0, 900, 700);
    auto* view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
    view->SetSize(frame->GetClientSize());
    frame->Show();
    view->Show();
    view->StartEditor();
    ASSERT_TRUE(WaitUntil([&] { return view->IsDiagramLoaded(); }, std::chrono::milliseconds(60000)))
        << "editor state " << view->Proxy().state;

    // Keys the frame's own handling sees (bound last, so asked first).
    int reachedFrame = 0;
    frame->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& e) {
        ++reachedFrame;
        e.Skip();
    });
    wxWebView* web = view->GetWebView();
    web->SetFocus();
    view->Proxy().browser()->ExecuteScript(
        "var f=document.createElement('input');f.id='field';document.body.appendChild(f);f.focus();");
    ASSERT_TRUE(WaitUntil([&] { return view->IsTextFieldFocused(); }));
    wxKeyEvent inField = CtrlC();
    inField.SetEventObject(web);
    web->ProcessWindowEvent(inField);
    EXPECT_EQ(reachedFrame, 0);
    EXPECT_TRUE(inField.IsNextEventAllowed()) << "the field gets the key";

    view->Proxy().browser()->ExecuteScript("document.getElementById('field').blur();");
    ASSERT_TRUE(WaitUntil([&] { return !view->IsTextFieldFocused(); }));
    wxKeyEvent inCanvas = CtrlC();
    inCanvas.SetEventObject(web);
    web->ProcessWindowEvent(inCanvas);
    EXPECT_EQ(reachedFrame, 1);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

} // namespace
