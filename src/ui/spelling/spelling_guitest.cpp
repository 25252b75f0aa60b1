// Windowed checks of the spelling windows: underlines as typed, the right-click menu
// and undo, F7 and the spelling dialog, Enter in its sentence box, and the options sheet.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "core/recheck_messages.h"
#include "core/res_string.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_test_util.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/task_dialog.h"
#include "ui/spelling/spell_check_dlg.h"
#include "ui/spelling/spell_edit.h"
#include "ui/spelling/spell_options_sheet.h"

namespace {

using ui::test::WaitUntil;

// The misspellings used below, such as "teh", "wrold", "dgo" and "gravle", are not in this list.
// "gravel" and "grave" are both there, so a test that wants one of them has to pick it by name.
const char* kGuiWords = "gravel\ngrave\nsaw\nthe\ncat\nsat\non\nmat\ndog\nran\nhello\nworld\nsee\nThe\n";

struct SpellingWindows : ::testing::Test {
    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        // The loader is global to the process: it is set once for the suite and taken off in
        // TearDownTestSuite.
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }

    spelltest::InstallDir install;
    CSpellMgr mgr;
    wxFrame* frame = nullptr;
    ui::CSpellEditCtrl* edit = nullptr;
    std::vector<std::wstring> messages;

    void SetUp() override
    {
        install.AddDictionary("en_US", kGuiWords);
        mgr.InitEngine(install.Root(), install.dir().File("data"), install.User(), L"en-US");
        mgr.m_options.SetCheckAfterWord(0);
        ui::CSpellEditCtrl::SetSpellMgr(&mgr);
        // Message boxes are recorded instead of shown, so none of them waits for a click. The
        // handler captures the fixture and has to be removed in TearDown.
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) -> intptr_t {
            messages.push_back(text);
            return 1;
        });
        frame = new wxFrame(nullptr, wxID_ANY, "spelling", wxPoint(0, 0), wxSize(420, 200));
        edit = new ui::CSpellEditCtrl(frame, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(400, 160), wxTE_MULTILINE);
        frame->Show();
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // Destroy on a top-level window is deferred. The wait lets the frame and its edits go
        // first, while the manager they use is still set.
        frame->Destroy();
        WaitUntil([] { return wxTopLevelWindows.empty(); });
        ui::CSpellEditCtrl::SetSpellMgr(nullptr);
        ui::SetAppMessageBox({});
    }
    // Checks after word completion with "teh" to be replaced; the edit has the keys.
    bool FocusForAutoReplace()
    {
        mgr.m_options.SetCheckAfterWord(1);
        mgr.m_options.SetAutoReplace(1);
        mgr.m_replaceList.AddPair(CSpellWordPair(L"teh", L"the"));
        edit->SetFocus();
        // The focus arrives through the event loop, and simulated keys go to the window that has
        // it, so callers must not type before this returns true.
        return WaitUntil([&] { return edit->HasFocus(); });
    }
    // Waits for a re-check that follows the current change.
    bool Settle()
    {
        // The count is taken before the request, so an older pass does not satisfy the wait. The
        // pending flag must be off as well, or a further pass could still change the ranges. The
        // result is false when the wait runs out.
        const int before = edit->RecheckCount();
        edit->PostRecheck();
        return WaitUntil([&] { return edit->RecheckCount() > before && !edit->RecheckPending(); });
    }
    std::vector<std::wstring> Underlined() const
    {
        std::vector<std::wstring> out;
        // Word and start index in one text, as "teh@15", so that a failed comparison shows both.
        for (const auto& r : edit->ErrorRanges())
            out.push_back(r.word + L"@" + std::to_wstring(r.start));
        return out;
    }
    // Red pixels of the frame: inside the underline boxes (two pixels right and three
    // below for the zigzag) and outside them.
    std::pair<int, int> RedPixels()
    {
        const wxImage img = ui::test::golden::CaptureSettled(frame);
        int ox = 0, oy = 0;
        // ScreenRect gives screen pixels while the picture starts at the frame's own corner. With
        // the frame at (100, 50), a box at (115, 70) becomes (15, 20) in the picture.
        gdk_window_get_origin(gtk_widget_get_window(frame->m_widget), &ox, &oy);
        std::vector<wxRect> boxes;
        for (const auto& r : edit->ErrorRanges()) {
            wxRect s = edit->ScreenRect(r.rect);
            boxes.emplace_back(s.x - ox, s.y - oy, s.width + 3, s.height + 4);
        }
        int inside = 0, outside = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x) {
                // Only strong red counts: a pixel of 255, 0, 0 passes, and a pale blend such as
                // 255, 128, 128 does not.
                if (!(img.GetRed(x, y) > 200 && img.GetGreen(x, y) < 80 && img.GetBlue(x, y) < 80))
                    continue;
                bool in = false;
                // The boxes are combined with "or", so a pixel that lies in two of them is counted
                // once.
                for (const auto& b : boxes)
                    in = in || b.Contains(x, y);
                ++(in ? inside : outside);
            }
        return {inside, outside};
    }
    ui::CSpellCheckDlg* OpenDialog() const
    {
        // Only a modal dialog is returned. One that has been created but not yet run is passed
        // over, so the steps can rely on its modal loop.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<ui::CSpellCheckDlg*>(w); d && d->IsModal())
                return d;
        return nullptr;
    }
    // Runs step on the spelling dialog once it shows; F7 on the edit opens it.
    int RunDialog(const std::function<void(ui::CSpellCheckDlg&)>& step)
    {
        // Posts itself again until the dialog is up, then runs the step once. The F7 event below
        // returns only after the dialog has closed, so the locals held by reference stay alive
        // while the dialog runs, and the step's results can be read after RunDialog.
        std::function<void()> drive = [&] {
            if (ui::CSpellCheckDlg* d = OpenDialog())
                step(*d);
            else
                wxTheApp->CallAfter(drive);
        };
        wxTheApp->CallAfter(drive);
        // The key event goes straight to the edit's handler and so needs neither the focus nor a
        // real key press.
        wxKeyEvent f7(wxEVT_KEY_DOWN);
        f7.m_keyCode = WXK_F7;
        f7.SetEventObject(edit);
        edit->GetEventHandler()->ProcessEvent(f7);
        return 0;
    }
};

} // namespace

TEST_F(SpellingWindows, ZigzagOnlyUnderMisspeltWordsGoneAfterAdd)
{
    edit->SetFocus();
    // "teh" starts at 15. The line break at 22 counts as one character, so "hello" starts at 23
    // and "wrold" at 29.
    edit->WriteText("The cat sat on teh mat\nhello wrold");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Underlined(), (std::vector<std::wstring>{L"teh@15", L"wrold@29"}));
    // Both halves matter: red inside shows that the zigzag is drawn, and none outside shows that
    // it keeps to the ranges, with the correct words left plain.
    auto [inside, outside] = RedPixels();
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);

    // Add from the menu of the word under the point.
    const RECT r = edit->ErrorRanges()[0].rect;
    edit->menuChooser = [](const std::vector<SpellWalk::MenuEntry>&) { return SpellWalk::kCmdAdd; };
    ASSERT_TRUE(edit->ShowErrorMenu(wxPoint(int(r.left) + 1, int(r.top) + 1)));
    // Adding the word does not change the text; the underline goes with the re-check that follows,
    // which has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return edit->ErrorRanges().size() == 1 && !edit->RecheckPending(); }));
    EXPECT_TRUE(mgr.m_userList.Contains(L"teh"));
    EXPECT_EQ(Underlined(), std::vector<std::wstring>{L"wrold@29"});
    // Outside any range the toolkit's own menu stays.
    EXPECT_FALSE(edit->ShowErrorMenu(wxPoint(1, 1)));
}

TEST_F(SpellingWindows, RechecksStopWhileIdle)
{
    edit->WriteText("teh cat");
    ASSERT_TRUE(Settle());
    // The reference count is taken after settling, so that whatever WriteText asked for is already
    // included.
    const int count = edit->RecheckCount();
    // Drawing never asks for a re-check: repaints leave the count alone.
    for (int i = 0; i < 5; ++i) {
        edit->Refresh();
        edit->Update();
        wxTheApp->ProcessPendingEvents();
    }
    ui::test::golden::CaptureSettled(frame);
    EXPECT_FALSE(edit->RecheckPending());
    EXPECT_EQ(edit->RecheckCount(), count);
    // A burst of requests gives one pass.
    for (int i = 0; i < 20; ++i)
        PostMsg(edit->GetSafeHandle(), GlobalUtil::kMsgSpellRecheck);
    // Waiting for an empty message queue gives surplus passes the chance to run and be counted.
    // Without it the test could stop after the first pass and miss the others.
    ASSERT_TRUE(WaitUntil([&] { return edit->RecheckCount() > count && PendingMessages() == 0; }));
    EXPECT_EQ(edit->RecheckCount(), count + 1);
}

// Of the caret keys only the arrows ask for a re-check.
TEST_F(SpellingWindows, ArrowKeysAskForARecheck)
{
    edit->WriteText("teh cat");
    ASSERT_TRUE(Settle());
    const struct {
        int key;
        bool rechecks;
    } cases[] = {{WXK_LEFT, true}, {WXK_RIGHT, true}, {WXK_UP, true},      {WXK_DOWN, true},
                 {WXK_HOME, false}, {WXK_END, false},  {WXK_PAGEUP, false}, {WXK_PAGEDOWN, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Settles before the key, since an arrow in the case before leaves a request pending that
        // would hide the result of this one.
        ASSERT_TRUE(Settle());
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = c.key;
        down.SetEventObject(edit);
        edit->GetEventHandler()->ProcessEvent(down);
        // The flag is read straight after the event, before messages are handled, so it shows the
        // request itself and not the pass.
        EXPECT_EQ(edit->RecheckPending(), c.rechecks);
    }
}

// A paint that finds the text moved without a change, a scroll bar or a key of its own
// (a new font; a single-line edit scrolled by its caret) checks the words again, so the
// underlines follow the text.
TEST_F(SpellingWindows, MovedTextIsCheckedAgainOnPaint)
{
    // At 80 pixels the edit is too narrow for its text. With the caret at the end the text is
    // scrolled, and moving the caret to the start scrolls it back.
    auto* line = new ui::CSpellEditCtrl(frame, wxID_ANY, wxString(), wxPoint(0, 165), wxSize(80, -1));
    const struct {
        ui::CSpellEditCtrl* control;
        const char* text;
        std::function<void(ui::CSpellEditCtrl&)> move;
    } cases[] = {
        {edit, "teh cat", [](ui::CSpellEditCtrl& c) {
             wxFont big = c.GetFont();
             big.SetPointSize(big.GetPointSize() * 2);
             c.SetFont(big);
         }},
        {line, "teh cat sat on the mat on the mat", [](ui::CSpellEditCtrl& c) { c.SetInsertionPoint(0); }},
    };
    for (const auto& c : cases) {
        // Settle and the other helpers work on the fixture's edit, so the member is pointed at the
        // control under test.
        edit = c.control;
        edit->ChangeValue(c.text);
        edit->SetInsertionPointEnd();
        ASSERT_TRUE(Settle()) << c.text;
        ASSERT_EQ(edit->ErrorRanges().size(), 1u) << c.text;
        // A copy of the old rectangle: the pass that follows the move replaces the range it came
        // from.
        const RECT before = edit->ErrorRanges()[0].rect;
        const int count = edit->RecheckCount();
        c.move(*edit);
        ASSERT_TRUE(WaitUntil([&] { return edit->RecheckCount() > count && !edit->RecheckPending(); })) << c.text;
        ASSERT_EQ(edit->ErrorRanges().size(), 1u) << c.text;
        const RECT after = edit->ErrorRanges()[0].rect;
        // One differing edge is enough. A doubled font makes the box larger, and scrolling shifts
        // it sideways.
        EXPECT_TRUE(after.left != before.left || after.right != before.right || after.bottom != before.bottom)
            << c.text;
    }
}

// Goes through the whole path of a correction: a real right click, the first entry of the
// suggestion submenu, the replaced word, and an undo that toggles between the two texts.
TEST_F(SpellingWindows, SuggestionReplacesTheWordAndUndoRestoresIt)
{
    edit->WriteText("I see teh dog");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Underlined(), std::vector<std::wstring>{L"teh@6"});
    const RECT r = edit->ErrorRanges()[0].rect;
    std::wstring first;
    // The chooser stands in for the pop-up: it notes the first suggestion's caption and returns
    // its command, so the expected text follows from what the menu offered and not from a fixed
    // word.
    edit->menuChooser = [&](const std::vector<SpellWalk::MenuEntry>& menu) {
        EXPECT_EQ(menu[0].kind, SpellWalk::MenuEntry::kSubMenu);
        if (menu[0].items.empty())
            return 0;
        first = menu[0].items[0].caption;
        return menu[0].items[0].command;
    };
    // A real right press over the word (the toolkit's own menu would open elsewhere).
    const wxRect box = edit->ScreenRect(r);
    wxUIActionSimulator sim;
    sim.MouseMove(box.x + 2, box.y + box.height / 2);
    // The pointer moves asynchronously and the click lands wherever it is, so its position is
    // confirmed first.
    ASSERT_TRUE(WaitUntil([&] { return wxGetMousePosition() == wxPoint(box.x + 2, box.y + box.height / 2); }));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(WaitUntil([&] { return edit->GetText() != L"I see teh dog"; }));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(edit->GetText(), L"I see " + first + L" dog");
    ASSERT_TRUE(edit->CanUndo());
    wxKeyEvent ctrlZ(wxEVT_KEY_DOWN);
    ctrlZ.m_keyCode = 'Z';
    ctrlZ.m_controlDown = true;
    edit->GetEventHandler()->ProcessEvent(ctrlZ);
    EXPECT_EQ(edit->GetText(), L"I see teh dog");
    // The same event is sent twice. The first undo restores "teh"; the second swaps back to the
    // suggestion, as there is a single level of undo.
    edit->GetEventHandler()->ProcessEvent(ctrlZ); // Undo again redoes
    EXPECT_EQ(edit->GetText(), L"I see " + first + L" dog");
}

TEST_F(SpellingWindows, F7WalksToTheEnd)
{
    edit->ChangeValue("The dgo ran. See teh mat");
    std::vector<std::wstring> shown;
    int dialogResult = -5;
    // The step runs once, so both stops are handled in it. Skip at "dgo" moves on to the second
    // sentence, and Skip at "teh" ends the walk and the dialog.
    RunDialog([&](ui::CSpellCheckDlg& d) {
        shown.push_back(d.SentenceBox()->GetValue().ToStdWstring());
        EXPECT_EQ(d.SuggestionList()->GetSelection(), 0);
        d.OnControlCommand(ui::CSpellCheckDlg::kSkip);
        // If the first Skip had ended the dialog, a second command would go to a closed one; the
        // missing sentence then shows in the comparison of shown.
        if (d.IsModal()) {
            shown.push_back(d.SentenceBox()->GetValue().ToStdWstring());
            d.OnControlCommand(ui::CSpellCheckDlg::kSkip);
        }
        dialogResult = d.Result();
    });
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"The dgo ran.", L"See teh mat"}));
    // The start value of -5 is not a dialog result, so a step that did not run cannot pass for
    // success.
    EXPECT_EQ(dialogResult, 1);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"The spelling check is complete."});
    EXPECT_FALSE(edit->IsSpellDialogOpen());

    // Nothing misspelt: the message alone, no dialog.
    messages.clear();
    edit->ChangeValue("The cat sat.");
    // Called without the driver: a dialog opened here would have nobody to close it, so returning
    // at all is part of the check.
    EXPECT_EQ(edit->ShowSpellCheckDialog(), 1);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"The spelling check is complete."});
}

// The dialog leaves the text as it was after Add, but the uncovered edit is checked
// again: the added word loses its underline when the dialog closes.
TEST_F(SpellingWindows, ClosingTheDialogChecksTheSourceAgain)
{
    edit->WriteText("The cat sat on teh mat");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Underlined(), std::vector<std::wstring>{L"teh@15"});
    const int before = edit->RecheckCount();
    // "teh" is the only misspelt word, so after Add the walk is over and the dialog closes by
    // itself.
    RunDialog([&](ui::CSpellCheckDlg& d) { d.OnControlCommand(ui::CSpellCheckDlg::kAdd); });
    EXPECT_TRUE(mgr.m_userList.Contains(L"teh"));
    // The text is the same, so the re-check awaited below cannot come from an edit of it.
    EXPECT_EQ(edit->GetText(), L"The cat sat on teh mat");
    EXPECT_TRUE(WaitUntil([&] { return edit->RecheckCount() > before && !edit->RecheckPending(); }));
    EXPECT_TRUE(Underlined().empty());
}

// A text the program sets (a form field's editor shows the next field's text) is
// checked at once, and what was typed before it can no longer be undone into it.
TEST_F(SpellingWindows, TextSetByTheProgramIsCheckedAndEndsTheUndo)
{
    edit->SetFocus();
    edit->WriteText("teh cat");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Underlined(), std::vector<std::wstring>{L"teh@0"});
    ASSERT_TRUE(edit->CanUndo());
    const int before = edit->RecheckCount();
    edit->ChangeValue("the cat dgo");
    // Checked before messages run: the undo has to end within ChangeValue itself and not with the
    // later pass.
    EXPECT_FALSE(edit->CanUndo());
    EXPECT_TRUE(WaitUntil([&] { return edit->RecheckCount() > before && !edit->RecheckPending(); }));
    EXPECT_EQ(Underlined(), std::vector<std::wstring>{L"dgo@8"});
    wxKeyEvent ctrlZ(wxEVT_KEY_DOWN);
    ctrlZ.m_keyCode = 'Z';
    ctrlZ.m_controlDown = true;
    // With the undo ended, Ctrl+Z must leave the program's text alone and not bring back "teh
    // cat".
    edit->GetEventHandler()->ProcessEvent(ctrlZ);
    EXPECT_EQ(edit->GetText(), L"the cat dgo");
}

// A single-line source: Change writes the word back in place.
TEST_F(SpellingWindows, ChangeInASingleLineEdit)
{
    auto* line = new ui::CSpellEditCtrl(frame, wxID_ANY, wxString(), wxPoint(0, 165), wxSize(300, -1));
    line->ChangeValue("gravle");
    edit = line;
    RunDialog([&](ui::CSpellCheckDlg& d) {
        EXPECT_EQ(d.SentenceBox()->GetValue(), "gravle");
        // Picked by name, because "grave" is in the dictionary too and the order of the
        // suggestions is not what is tested.
        d.SuggestionList()->SetSelection(d.SuggestionList()->FindString("gravel"));
        d.OnControlCommand(ui::CSpellCheckDlg::kChange);
    });
    EXPECT_EQ(line->GetText(), L"gravel");
    EXPECT_EQ(messages, std::vector<std::wstring>{L"The spelling check is complete."});
}

// The panels' one-line edit checks spelling as the spell edit does and tells its owner
// when it loses the focus.
TEST_F(SpellingWindows, PanelEditUnderlinesAndNotifiesOnFocusLoss)
{
    // Records each message with its two parameters in place of a real panel, so the number of
    // notifications can be compared as well as their content.
    struct Owner : CMsgTarget {
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> got;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload*) override
        {
            got.emplace_back(msg, w, l);
            return 0;
        }
    } owner;
    auto* field = new ui::kEdit(frame, wxID_ANY, wxPoint(0, 165), wxSize(300, -1), wxTE_PROCESS_ENTER);
    field->SetFocusNotify(&owner, 1790, 4076, 7);
    // The fixture's helpers then settle and measure the panel edit. In "gravel wrold" the misspelt
    // word starts at 7.
    edit = field;
    field->ChangeValue("gravel wrold");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Underlined(), std::vector<std::wstring>{L"wrold@7"});
    auto [inside, outside] = RedPixels();
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);

    auto loseFocus = [&] {
        // A focus event made by hand gives exactly one loss of focus, whatever the window manager
        // does with the real focus.
        wxFocusEvent out(wxEVT_KILL_FOCUS, field->GetId());
        out.SetEventObject(field);
        field->ProcessWindowEvent(out);
    };
    EXPECT_TRUE(owner.got.empty());
    loseFocus();
    EXPECT_EQ(owner.got, (std::vector<std::tuple<UINT, WPARAM, LPARAM>>{{1790, 4076, 7}}));

    // Message 0 sends nothing.
    owner.got.clear();
    // Parameters that differ from the first set would show up in the record if something were
    // sent. The message stays 0 afterwards, so the field has nothing to send when it is destroyed
    // in TearDown, after owner is gone.
    field->SetFocusNotify(&owner, 0, 1, 2);
    loseFocus();
    EXPECT_TRUE(owner.got.empty());
}

TEST_F(SpellingWindows, EnterInTheSentenceBoxKeepsTheChanges)
{
    edit->ChangeValue("The dgo ran. See teh mat.");
    int result = -5;
    RunDialog([&](ui::CSpellCheckDlg& d) {
        wxTextCtrl* box = d.SentenceBox();
        // Characters 4 up to 7 are "dgo" in "The dgo ran."; writing over the selection is what a
        // user's correction does.
        box->SetSelection(4, 7);
        box->WriteText("dog"); // the user's edit
        // Once the sentence has been edited by hand, Skip is no longer offered.
        EXPECT_FALSE(d.GetDlgItem(ui::CSpellCheckDlg::kSkip)->IsEnabled());
        wxKeyEvent enter(wxEVT_KEY_DOWN);
        enter.m_keyCode = WXK_RETURN;
        enter.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(enter);
        // Result and text are read inside the step, while the dialog and its box still exist.
        result = d.Result();
        EXPECT_EQ(box->GetValue(), "The dog ran."); // no line was inserted
    });
    EXPECT_EQ(result, 1);
    // Only the sentence in the box is written back; "teh" in the next sentence stays, as the
    // dialog ended before reaching it.
    EXPECT_EQ(edit->GetText(), L"The dog ran. See teh mat.");
}

// In the suggestion list Space only selects and Enter ends the dialog through the
// standard handling (IDOK, nothing changed); a double-click is Change.
TEST_F(SpellingWindows, KeysAndDoubleClickInTheSuggestionList)
{
    edit->ChangeValue("The dgo ran. See teh mat.");
    int result = -5;
    std::wstring first;
    RunDialog([&](ui::CSpellCheckDlg& d) {
        wxListBox* list = d.SuggestionList();
        // An ASSERT in a lambda would only leave the lambda, with the dialog still running its
        // modal loop. This reports the failure and ends the loop, so that the test can finish.
        auto stop = [&](const char* why) {
            ADD_FAILURE() << why;
            if (d.IsModal())
                d.EndModal(2);
        };
        list->SetFocus();
        if (!WaitUntil([&] { return wxWindow::FindFocus() == list; }))
            return stop("the list did not take the focus");
        first = list->GetString(0).ToStdWstring();
        wxUIActionSimulator sim;
        sim.Char(WXK_SPACE);
        // That Space changes nothing cannot be waited for, so a few rounds of events give the key
        // time to arrive before the text is compared.
        for (int i = 0; i < 5; ++i)
            wxYield();
        EXPECT_EQ(edit->GetText(), L"The dgo ran. See teh mat.");
        const wxRect r = list->GetScreenRect();
        // A point just inside the top left corner, meant to hit the first entry, the one noted in
        // first.
        const wxPoint at(r.x + 12, r.y + 8);
        sim.MouseMove(at);
        if (!WaitUntil([&] { return wxGetMousePosition() == at; }))
            return stop("the pointer did not reach the list");
        sim.MouseDblClick();
        // The next sentence in the box shows that the double-click changed "dgo" and that the walk
        // went on to "teh".
        if (!WaitUntil([&] { return d.SentenceBox()->GetValue() == "See teh mat."; }))
            return stop("the double-click did not change the word");
        list->SetFocus();
        WaitUntil([&] { return wxWindow::FindFocus() == list; });
        sim.Char(WXK_RETURN);
        WaitUntil([&] { return !d.IsModal(); });
        result = d.Result();
        if (d.IsModal())
            stop("Enter did not end the dialog");
    });
    EXPECT_EQ(result, 1);
    // The double-click's change is kept, while Enter ended the dialog with 1 and left "teh" alone.
    EXPECT_EQ(edit->GetText(), L"The " + first + L" ran. See teh mat.");
}

// Drives the options sheet from the controls to the stored lists: the pages are edited while the
// sheet is modal, OK is pressed, and a second manager reads the result.
TEST_F(SpellingWindows, OptionsOkWritesTheThreeLists)
{
    // SetValue on the user page replaces the whole text, so this word must be gone afterwards: the
    // page's text is the complete list and not an addition to it.
    mgr.m_userList.AddWord(L"kept");
    mgr.m_options.SetCheckAfterWord(1);
    ui::CSpellOptionsPropSht sheet(mgr);
    sheet.LoadValues();
    int result = -5;
    // Queued before DoModal so that it runs inside the sheet's modal loop; DoModal returns only
    // after PressOK.
    wxTheApp->CallAfter([&] {
        // User page: two words; custom page: one; replacement page: one pair added, one refused.
        ASSERT_TRUE(sheet.SetActivePage(1));
        // The user and custom pages use the same control id 7366, so the edit has to be looked up
        // through its page.
        sheet.Page(1)->GetDlgItem<wxTextCtrl>(7366)->SetValue("alpha\nbeta\n");
        ASSERT_TRUE(sheet.SetActivePage(2));
        sheet.Page(2)->GetDlgItem<wxTextCtrl>(7366)->SetValue("gamma\n");
        ASSERT_TRUE(sheet.SetActivePage(3));
        auto& page = sheet.Replace();
        page.GetDlgItem<wxTextCtrl>(7363)->SetValue("recieve");
        page.GetDlgItem<wxTextCtrl>(7364)->SetValue("receive");
        page.OnAddWords();
        EXPECT_EQ(page.List()->GetItemCount(), 1);
        EXPECT_TRUE(page.GetDlgItem<wxTextCtrl>(7363)->GetValue().empty());
        // "dog" is in the dictionary and so cannot be an incorrect word. The refusal gives the
        // single recorded message and leaves the row count at 1.
        page.GetDlgItem<wxTextCtrl>(7363)->SetValue("dog");
        page.GetDlgItem<wxTextCtrl>(7364)->SetValue("cat");
        page.OnAddWords(); // a correct word: refused
        EXPECT_EQ(page.List()->GetItemCount(), 1);
        // A pair added and deleted again before OK is gone; no row stays selected.
        page.GetDlgItem<wxTextCtrl>(7363)->SetValue("adn");
        page.GetDlgItem<wxTextCtrl>(7364)->SetValue("and");
        page.OnAddWords();
        ASSERT_EQ(page.List()->GetItemCount(), 2);
        // Index 1 is the pair just added, "adn"; "recieve" at index 0 has to survive.
        page.List()->Select(1);
        page.DeleteSelectedRow();
        EXPECT_EQ(page.List()->GetItemCount(), 1);
        EXPECT_EQ(page.List()->GetFirstSelected(), -1);
        EXPECT_TRUE(page.List()->HasFlag(wxLC_NO_HEADER));
        EXPECT_TRUE(page.List()->HasFlag(wxLC_HRULES));
        sheet.PressOK();
        result = sheet.GetReturnCode();
    });
    ASSERT_EQ(sheet.DoModal(frame), 1);
    // DoModal was called directly here, so the test stores the values itself, as
    // RunSpellOptionsSheet does after OK.
    sheet.StoreValues();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"The incorrect word is already in a spelling dictionary"});
    EXPECT_EQ(mgr.m_options.GetCheckAfterWord(), 1); // passes through

    // A fresh manager on the same folders knows only what was written out, so this checks the
    // stored files and not the first manager's memory.
    CSpellMgr again;
    again.InitEngine(install.Root(), install.dir().File("data"), install.User(), L"en-US");
    EXPECT_TRUE(again.m_userList.Contains(L"alpha"));
    EXPECT_TRUE(again.m_userList.Contains(L"beta"));
    EXPECT_FALSE(again.m_userList.Contains(L"kept"));
    EXPECT_TRUE(again.m_customList.Contains(L"gamma"));
    EXPECT_EQ(again.m_replaceList.GetReplacement(L"recieve"), L"receive");
    EXPECT_TRUE(again.m_replaceList.GetReplacement(L"adn").empty());
    (void)result;
}

TEST_F(SpellingWindows, LanguageListSortsWithoutRegardToCase)
{
    // The two names tell the orders apart: by character code "Z" comes before "q", while without
    // regard to case "qq_QQ" comes before "Zz_ZZ".
    install.AddDictionary("Zz_ZZ", "a\n");
    install.AddDictionary("qq_QQ", "a\n");
    // The lower-case language without a country must still select "Zz_ZZ", through the upper-cased
    // prefix comparison.
    mgr.m_options.SetLanguage(L"zz");
    ui::CSpellOptionsPropSht sheet(mgr);
    sheet.LoadValues();
    std::vector<std::wstring> names;
    std::wstring selected;
    wxTheApp->CallAfter([&] {
        if (auto* list = sheet.Page(0)->GetDlgItem<wxChoice>(7354)) {
            for (unsigned i = 0; i < list->GetCount(); ++i)
                names.push_back(list->GetString(i).ToStdWstring());
            if (list->GetSelection() != wxNOT_FOUND)
                selected = list->GetStringSelection().ToStdWstring();
        }
        sheet.PressCancel();
    });
    sheet.DoModal(frame);
    const auto at = [&](const wchar_t* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // A name that is missing gives names.size(). "Zz_ZZ" is confirmed first, so the comparison
    // below also fails when "qq_QQ" is missing.
    ASSERT_LT(at(L"Zz_ZZ"), std::ptrdiff_t(names.size()));
    EXPECT_LT(at(L"qq_QQ"), at(L"Zz_ZZ"));
    EXPECT_EQ(selected, L"Zz_ZZ");
}

TEST_F(SpellingWindows, TypingUnderlinesAndAutoReplaces)
{
    ASSERT_TRUE(FocusForAutoReplace());
    wxUIActionSimulator sim;
    // The space completes "teh" and sets off the replacement. The text is 10 characters long
    // before and after it, so the caret stays at 10.
    sim.Text("I saw teh ");
    ASSERT_TRUE(WaitUntil([&] { return edit->GetText() == L"I saw the "; })) << edit->GetValue();
    long caret = edit->GetInsertionPoint();
    EXPECT_EQ(caret, 10); // the caret keeps its distance to the word's end
    // With checking after word completion, "wrold" at the caret counts as unfinished and stays
    // plain. The full stop ends it, and the next pass underlines it from index 10.
    sim.Text("wrold");
    ASSERT_TRUE(WaitUntil([&] { return edit->GetText() == L"I saw the wrold"; }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Underlined().empty()); // still being typed
    sim.Text(".");
    ASSERT_TRUE(WaitUntil([&] { return edit->GetText() == L"I saw the wrold."; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Underlined(), std::vector<std::wstring>{L"wrold@10"});
}

TEST_F(SpellingWindows, EnterEndsAWordForAutoReplace)
{
    ASSERT_TRUE(FocusForAutoReplace());
    wxUIActionSimulator sim;
    sim.Text("saw teh");
    ASSERT_TRUE(WaitUntil([&] { return edit->GetText() == L"saw teh"; })) << edit->GetValue();
    // Enter has to do both: replace the word before the caret and insert its line break. "saw the"
    // has 7 characters, so the caret ends at 8.
    sim.Char(WXK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return edit->GetText() == L"saw the\n"; })) << edit->GetValue();
    EXPECT_EQ(edit->GetInsertionPoint(), 8);
}

// Text on the clipboard enables Cut and Paste over an empty selection; Copy stays grayed.
TEST_F(SpellingWindows, ClipboardTextEnablesCutAndPaste)
{
    edit->WriteText("I see teh dog");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(edit->ErrorRanges().size(), 1u);
    // An empty selection, so that what is enabled depends on the clipboard alone.
    edit->SetSel(0, 0);
    const struct {
        bool clipboardText;
        bool cut, copy, paste;
    } cases[] = {{false, false, false, false}, {true, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboardText);
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes over the data object, so it is not deleted here.
        if (c.clipboardText)
            wxTheClipboard->SetData(new wxTextDataObject("gravel"));
        else
            wxTheClipboard->Clear();
        wxTheClipboard->Close();
        // Lets events from the clipboard change be handled before the menu is built.
        wxTheApp->ProcessPendingEvents();
        std::vector<SpellWalk::MenuEntry> shown;
        edit->menuChooser = [&](const std::vector<SpellWalk::MenuEntry>& menu) {
            shown = menu;
            // Returns 0, not one of the menu's commands: the test only wants to look at the
            // entries.
            return 0;
        };
        const RECT r = edit->ErrorRanges()[0].rect;
        ASSERT_TRUE(edit->ShowErrorMenu(wxPoint(r.left + 1, r.top + 1)));
        std::map<int, bool> enabled;
        // The states are kept by command, so the checks do not depend on where an entry stands in
        // the menu.
        for (const auto& e : shown)
            enabled[e.command] = e.enabled;
        EXPECT_EQ(enabled[SpellWalk::kCmdCut], c.cut);
        EXPECT_EQ(enabled[SpellWalk::kCmdCopy], c.copy);
        EXPECT_EQ(enabled[SpellWalk::kCmdPaste], c.paste);
    }
}

// Spelling... from the right-click menu runs after the menu is gone: while its dialog is
// open the source edit still follows Ignore All.
TEST_F(SpellingWindows, SpellingFromTheMenuKeepsTheSourceChecked)
{
    edit->WriteText("I see teh dog saw wrold");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Underlined(), (std::vector<std::wstring>{L"teh@6", L"wrold@18"}));
    // The menu's own loop runs no idle work: GLib timers drive it and the dialog.
    struct Poll {
        // Adapts a std::function to a GLib timer: true means that the work is done and takes the
        // timer off, false asks for another tick.
        static gboolean Tick(gpointer data)
        {
            return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        }
    };
    std::function<bool()> choose = [] {
        // A GTK menu sits as the child of a top-level window of its own, so the open menu is found
        // by looking for a mapped window with a menu in it. g_list_free below releases the list
        // but not the windows.
        GList* all = gtk_window_list_toplevels();
        bool shown = false;
        for (GList* l = all; l; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
            shown = shown || (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(w));
        }
        g_list_free(all);
        if (!shown)
            return false;
        // The suggestions, Add, Ignore, Spelling...
        wxUIActionSimulator keys;
        // The first Down selects the first entry, so four presses reach the fourth, and Enter runs
        // it.
        for (int i = 0; i < 4; ++i)
            keys.Char(WXK_DOWN);
        keys.Char(WXK_RETURN);
        return true;
    };
    std::vector<std::wstring> duringDialog;
    bool ran = false;
    std::function<bool()> drive = [&] {
        ui::CSpellCheckDlg* d = OpenDialog();
        if (!d)
            return false;
        ran = true;
        // Drops "teh" everywhere while the dialog stays open for "wrold", so the edit's ranges can
        // be compared during the walk.
        d->OnControlCommand(ui::CSpellCheckDlg::kIgnoreAll);
        // This wait runs the event loop inside the timer's callback. GLib does not by default
        // dispatch a source again while its callback runs, so drive is not entered twice.
        WaitUntil([&] { return Underlined().size() == 1 && !edit->RecheckPending(); },
                  std::chrono::milliseconds(3000));
        duringDialog = Underlined();
        d->OnControlCommand(ui::CSpellCheckDlg::kClose);
        return true;
    };
    wxUIActionSimulator sim;
    const wxRect box = edit->ScreenRect(edit->ErrorRanges()[0].rect);
    sim.MouseMove(box.x + 2, box.y + box.height / 2);
    ASSERT_TRUE(WaitUntil([&] { return wxGetMousePosition() == wxPoint(box.x + 2, box.y + box.height / 2); }));
    // Both timers start before the click, because the menu runs a loop of its own that the test
    // gets no turn in. They poll every 20 milliseconds, first for the menu and then for the
    // dialog.
    const guint chooser = g_timeout_add(20, &Poll::Tick, &choose);
    const guint driver = g_timeout_add(20, &Poll::Tick, &drive);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    const bool done = WaitUntil([&] { return ran && !edit->IsSpellDialogOpen(); });
    // On success both callbacks have returned true and their timers are gone. Otherwise they have
    // to be removed, since they point at locals of this test.
    if (!done) {
        g_source_remove(chooser);
        g_source_remove(driver);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(duringDialog, std::vector<std::wstring>{L"wrold@18"});
}

// In right-to-left layout only Arabic words are checked, and each box runs from the
// word's first character leftwards over the word alone, also where the text mixes
// directions.
TEST_F(SpellingWindows, RightToLeftBoxesCoverTheirWords)
{
    struct Rtl {
        // The direction is static, so the destructor puts it back on every way out, a failed
        // ASSERT included; later tests would otherwise run right to left.
        Rtl() { ui::CSpellEditCtrl::SetLayoutRightToLeft(true); }
        ~Rtl() { ui::CSpellEditCtrl::SetLayoutRightToLeft(false); }
    } rtl;
    edit->Destroy();
    // The edit is built anew so that it is created with the right-to-left setting already on.
    edit = new ui::CSpellEditCtrl(frame, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(400, 160), wxTE_MULTILINE);
    ASSERT_TRUE(WaitUntil([&] { return edit->IsShownOnScreen(); }));
    // The first word has 4 characters and the second 5. With " teh " in between, they start at 0
    // and 9. "teh" is not checked in this layout and so must not be listed.
    const std::wstring book = L"\u0643\u062A\u0627\u0628", school = L"\u0645\u062F\u0631\u0633\u0629";
    edit->WriteText(book + L" teh " + school);
    ASSERT_TRUE(Settle());
    ui::test::golden::CaptureSettled(frame);
    // A second pass after the capture, so that the rectangles compared below are measured on text
    // that has been painted.
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Underlined(), (std::vector<std::wstring>{book + L"@0", school + L"@9"}));
    const RECT first = edit->ErrorRanges()[0].rect, second = edit->ErrorRanges()[1].rect;
    const int width = edit->GetClientSize().x;
    EXPECT_GT(first.right - first.left, 10);
    EXPECT_GT(second.right - second.left, 10);
    EXPECT_LE(first.right, width);
    EXPECT_GE(second.left, 0);
    // The Latin word lies between the two boxes.
    EXPECT_LT(second.right + 10, first.left);
    auto [inside, outside] = RedPixels();
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}
