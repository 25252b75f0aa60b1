// The program's words come from the loaded resource library: a library built with other
// texts changes an undo label, a tool prompt and a form-entry overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/res_string.h"
#include "forms/fi_dr_view.h"
#include "lines/tape.h"
#include "platform/resources/resource_library.h"
#include "shapes/cmd_machine.h"
#include "tests/support/string_table.h"
#include "tests/support/temp_dir.h"

namespace {

// A resource library made the way the build makes Lingpak_en-US, from the English
// string table with some texts changed; null (and why) when it cannot be built.
const ResourceLibrary* BuildChangedLibrary(const TempDir& dir, const std::map<uint32_t, std::wstring>& changes,
                                           std::string& why)
{
    // The table starts as the full English one, so ids without an entry in changes keep their
    // English text.
    auto table = test_strings::ReadSource(test_strings::EnglishSourcePath());
    for (const auto& [id, text] : changes)
        table[id] = text;
    const std::filesystem::path source = dir.path() / "xx-XX";
    std::filesystem::create_directories(source);
    test_strings::WriteSource(source / "strings.txt", table);
    const std::filesystem::path c = dir.path() / "Lingpak_xx-XX.c", so = dir.path() / "Lingpak_xx-XX.so";
    // The two steps are joined by &&, so the C compiler runs only when the script has succeeded,
    // and a failure of either gives a non-zero status.
    const std::string cmd = (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/../../tools/rescomp.py '") + source.string() +
                            "' --c '" + c.string() + "' && cc -shared -fPIC -nostdlib -o '" + so.string() + "' '" +
                            c.string() + "'";
    if (std::system(cmd.c_str()) != 0) {
        why = "cannot build " + so.string();
        return nullptr;
    }
    return ResourceLibrary::Open(so, &why);
}

// Holds copies of the four texts, so they can be compared after the library they came from is no
// longer current.
struct ShownWords {
    std::wstring undo, prompt, overlay, readOnly;
};

// Builds new history and tape objects on each call, so the words are fetched through whatever
// loader is installed at that moment and nothing carries over from an earlier call.
ShownWords Shown()
{
    ShownWords w;
    kCmdHistory history;
    history.GetUndoLabel(w.undo);
    kLnTp tape;
    tape.GetPromptText(w.prompt);
    w.overlay = fiDrView::FormEntryOverlayText(false);
    w.readOnly = fiDrView::FormEntryOverlayText(true);
    return w;
}

} // namespace

TEST(StringTableSwitch, UndoLabelPromptAndOverlayFollowTheLoadedLibrary)
{
    {
        // Lives only in this block, so the English table's scope has ended before the changed
        // library is installed.
        test_strings::ScopedStringTable english;
        const ShownWords w = Shown();
        EXPECT_EQ(w.undo, L"&Undo the last action.");
        EXPECT_EQ(w.prompt, L"To draw a measuring tape: click and drag to stretch the tape, then release the mouse button.");
        EXPECT_EQ(w.overlay, L"click to edit");
        EXPECT_EQ(w.readOnly, L"THIS DOSSEK IS READ ONLY!");
    }

    TempDir dir("string_table_switch");
    std::string why;
    // The undo label is put together from two entries: 5691 gives "&Rückgängig" and 40651 "die
    // letzte Aktion.", which are expected below joined by a space. The other three texts come from
    // one entry each.
    const ResourceLibrary* changed = BuildChangedLibrary(dir,
                                                         {{5691, L"&Rückgängig"},
                                                          {40651, L"die letzte Aktion."},
                                                          {5082, L"Maßband: klicken und ziehen."},
                                                          {8419, L"zum Bearbeiten klicken"},
                                                          {134, L"NUR LESEN"}},
                                                         why);
    // Stops here on null, because the steps below would otherwise make a null library current.
    ASSERT_NE(changed, nullptr) << why;
    const ResourceLibrary* previous = ResourceLibrary::Current();
    ResourceLibrary::SetCurrent(changed);
    // Both settings are needed: SetCurrent chooses the library, and the loader sends string
    // requests to the current one.
    SetResStringLoader(&ResourceLibrary::LoadCurrentString);
    const ShownWords w = Shown();
    // Put back before the comparisons, which need only the copies in w. The library returns to the
    // previous one, while the loader is reset to an empty one.
    ResourceLibrary::SetCurrent(previous);
    SetResStringLoader({});

    EXPECT_EQ(w.undo, L"&Rückgängig die letzte Aktion.");
    EXPECT_EQ(w.prompt, L"Maßband: klicken und ziehen.");
    EXPECT_EQ(w.overlay, L"zum Bearbeiten klicken");
    EXPECT_EQ(w.readOnly, L"NUR LESEN");
}
