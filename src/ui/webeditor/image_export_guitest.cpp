// The image export's save dialog and its options dialog: what they open on, how the
// spins step, and what OK refuses and hands back.
#include <gtest/gtest.h>

#include <functional>

#include <gtk/gtk.h>

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/win32/unicode.h"
#include "tests/support/english_library.h"
#include "tests/support/temp_dir.h"
#include "ui/base/controls.h"
#include "ui/base/task_dialog.h"
#include "ui/webeditor/export_dialogs.h"

namespace {

// Answers each modal dialog from code while it exists. wxWidgets asks a registered hook before
// showing a dialog, and a result other than wxID_NONE becomes ShowModal's result without the
// dialog appearing. The callback therefore stands in for the user and works on the dialog's real
// controls.
struct ModalHook : wxModalDialogHook {
    explicit ModalHook(std::function<int(wxDialog*)> enter) : onEnter(std::move(enter)) { Register(); }
    ~ModalHook() override { Unregister(); }
    int Enter(wxDialog* dialog) override { return onEnter(dialog); }
    void Exit(wxDialog*) override {}
    std::function<int(wxDialog*)> onEnter;
};

// Collects the texts of application message boxes in shown, so a refusal can be checked and no box
// waits for a click.
class ImageExportDialogs : public test_resources::EnglishLibrarySuite {
protected:
    void SetUp() override
    {
        // The handler captures this, so TearDown has to replace it before the fixture is
        // destroyed.
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) -> intptr_t {
            shown.push_back(text);
            return 1;
        });
    }
    void TearDown() override { ui::SetAppMessageBox({}); }
    std::vector<std::wstring> shown;
};

std::wstring TextOf(ui::CImageExportDlg& dlg, int id)
{
    // A missing control yields a marker text, so the comparison fails with a readable value and no
    // null pointer is used.
    auto* edit = dlg.GetDlgItem<wxTextCtrl>(id);
    return edit ? edit->GetValue().ToStdWstring() : L"<none>";
}

// Runs two rounds on one exporter: the first edits and confirms, the second checks that the
// confirmed values are the ones shown next.
TEST_F(ImageExportDialogs, OptionsOpenOnTheSettingsAndStepAsTheirArrowsPoint)
{
    CSettingsMgr settings;
    settings.WriteProfileStringW(L"Export", L"JPGQuality", L".75");
    // 100 is not kept as it stands: the dialog opens on the last of its three resolutions, and
    // confirming that entry gives 75 ppi.
    settings.WriteProfileInt(L"Export", L"PPI", 100);
    ui::FileDlgExportDgm exporter(nullptr, L"", true, &settings);
    bool entered = false;
    {
    // The block ends this hook before the second one registers, so each round is answered by its
    // own callback alone.
    ModalHook hook([&](wxDialog* d) {
        auto* dlg = dynamic_cast<ui::CImageExportDlg*>(d);
        if (!dlg)
            return int(wxID_CANCEL);
        entered = true;
        // Pairs of spin control id and the amount that one arrow click has to change its field by.
        const struct {
            int spin, step;
        } steps[] = {{4135, 100}, {4131, 100}, {4133, 10}, {4134, 1}};
        for (const auto& s : steps) {
            auto* spin = dlg->GetDlgItem<ui::CUpDownCtrl>(s.spin);
            EXPECT_TRUE(spin && spin->GetAccel() == s.step) << s.spin;
        }
        auto* resolution = dlg->GetDlgItem<wxChoice>(4180);
        EXPECT_TRUE(resolution && resolution->GetCount() == 3 && resolution->GetSelection() == 2); // Low
        EXPECT_EQ(TextOf(*dlg, 4094), L".75");
        // Up raises the quality a tenth at a time, never past 1.00; down never below 0.00.
        auto* jpeg = dlg->GetDlgItem<ui::CUpDownCtrl>(4134);
        if (!jpeg)
            return int(wxID_CANCEL);
        // A negative step is the up arrow. From .75 it lands on the next full tenth, 0.80, and not
        // on 0.85.
        jpeg->StepBy(-1);
        EXPECT_EQ(TextOf(*dlg, 4094), L"0.80");
        // Two of these five steps reach 1.00 from 0.80; the other three must leave it there.
        for (int i = 0; i < 5; ++i)
            jpeg->StepBy(-1);
        EXPECT_EQ(TextOf(*dlg, 4094), L"1.00");
        // Ten steps lead from 1.00 to 0.00, and two more try to go below it.
        for (int i = 0; i < 12; ++i)
            jpeg->StepBy(1);
        EXPECT_EQ(TextOf(*dlg, 4094), L"0.00");

        // OK refuses a width below the range and stays open; a good one closes.
        dlg->GetDlgItem<wxTextCtrl>(4091)->ChangeValue(L"50");
        dlg->OnOK();
        // Result() becomes 1 only through an accepted OK, so any other value here means the dialog
        // is still open.
        EXPECT_NE(dlg->Result(), 1);
        EXPECT_EQ(shown, (std::vector<std::wstring>{L"Please correct the Width setting using a value between 100 and 10000"}));
        dlg->GetDlgItem<wxTextCtrl>(4091)->ChangeValue(L"300");
        dlg->GetDlgItem<wxTextCtrl>(4094)->ChangeValue(L"0.4");
        dlg->OnOK();
        // Handing back the dialog's own result lets RunImageOptions see the same outcome as after
        // a real click on OK.
        return dlg->Result();
    });
    // Index 1 is not the first file type, so the JPEG controls are shown.
    EXPECT_TRUE(exporter.RunImageOptions(nullptr, 1));
    }
    // Without this check the test could not tell a callback that never met the options dialog from
    // one that did.
    EXPECT_TRUE(entered);
    EXPECT_EQ(exporter.Options().ppi, 75);
    EXPECT_EQ(exporter.Options().width, 300);
    EXPECT_DOUBLE_EQ(exporter.Options().jpegQuality, 0.4);
    // Nothing is written to the settings.
    EXPECT_EQ(settings.GetProfileIntW(L"Export", L"PPI", 0), 100);
    EXPECT_EQ(settings.GetProfileStringW(L"Export", L"JPGQuality", L""), L".75");

    // Opened again in the same save dialog, it shows what was confirmed.
    ModalHook again([&](wxDialog* d) {
        if (auto* dlg = dynamic_cast<ui::CImageExportDlg*>(d)) {
            // The text comes back as it was typed, 0.4, and not in the 0.40 form that the spin
            // writes.
            EXPECT_EQ(TextOf(*dlg, 4094), L"0.4");
        }
        return int(wxID_CANCEL);
    });
    EXPECT_FALSE(exporter.RunImageOptions(nullptr, 1));
}

// OK refuses a JPEG quality that is no number from 0 to 1 and keeps the one it had.
TEST_F(ImageExportDialogs, OkRefusesAJpegQualityOutsideZeroToOne)
{
    const std::wstring refusal = L"Please correct the JPEG Quality setting using a value between 0 and 1";
    const struct {
        const wchar_t* typed;
        // Whether OK accepts the text. Both ends of the range count as valid. An empty text and
        // "nan" need care: wcstod turns the first into 0, and NaN compares false with either
        // bound.
        bool taken;
    } cases[] = {{L"", false}, {L"1.5", false}, {L"-0.1", false}, {L"nan", false}, {L"1", true}, {L"0", true}};
    for (const auto& c : cases) {
        // The cases share one fixture, so the messages of the case before have to go first.
        shown.clear();
        CSettingsMgr settings;
        settings.WriteProfileStringW(L"Export", L"JPGQuality", L".75");
        ui::FileDlgExportDgm exporter(nullptr, L"", true, &settings);
        ModalHook hook([&](wxDialog* d) {
            auto* dlg = dynamic_cast<ui::CImageExportDlg*>(d);
            if (!dlg)
                return int(wxID_CANCEL);
            dlg->GetDlgItem<wxTextCtrl>(4094)->ChangeValue(c.typed);
            dlg->OnOK();
            // After a refusal the dialog would stay open, so the callback leaves it as a user
            // would, by cancelling.
            return dlg->Result() == 1 ? 1 : int(wxID_CANCEL);
        });
        EXPECT_EQ(exporter.RunImageOptions(nullptr, 1), c.taken) << Unicode::ToUtf8(c.typed);
        EXPECT_EQ(shown, c.taken ? std::vector<std::wstring>{} : std::vector<std::wstring>{refusal})
            << Unicode::ToUtf8(c.typed);
        // A refused text leaves the 0.75 that was read from the settings.
        EXPECT_DOUBLE_EQ(exporter.Options().jpegQuality, c.taken ? std::wcstod(c.typed, nullptr) : 0.75)
            << Unicode::ToUtf8(c.typed);
    }
}

// The save dialog's start folder is also one of its places.
TEST_F(ImageExportDialogs, TheStartFolderIsOfferedAsAPlace)
{
    TempDir dir{"image_export_place"};
    const std::string folder = dir.path().string();
    ui::FileDlgExportDgm exporter(nullptr, Unicode::FromUtf8(folder), false, nullptr);
    exporter.SetFileTypes({{L"PNG", L"*.png"}});
    std::vector<std::string> places;
    ModalHook hook([&](wxDialog* d) {
        // The GTK check comes before the cast below, since the handle is used directly as a GTK
        // file chooser.
        if (auto* chooser = wxDynamicCast(d, wxFileDialog); chooser && GTK_IS_FILE_CHOOSER(chooser->GetHandle())) {
            GSList* list = gtk_file_chooser_list_shortcut_folders(GTK_FILE_CHOOSER(chooser->GetHandle()));
            for (GSList* at = list; at; at = at->next)
                places.emplace_back(static_cast<const char*>(at->data));
            // GTK hands over both the list and its strings. They are freed together, after places
            // has taken copies.
            g_slist_free_full(list, g_free);
        }
        return int(wxID_CANCEL);
    });
    EXPECT_FALSE(exporter.Show());
    // The whole list is compared, so an extra or repeated place fails as well.
    EXPECT_EQ(places, (std::vector<std::string>{folder}));
}

} // namespace
