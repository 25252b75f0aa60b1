// Headless tables of the windowing layer: keys, ids, message boxes, progress texts,
// pattern lists, rename checks and the icon registrations with their fallbacks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/resources/resource_library.h"
#include "ui/base/core/accel_map.h"
#include "ui/base/core/edit_limit_model.h"
#include "ui/base/core/id_map.h"
#include "ui/base/core/pattern_model.h"
#include "ui/base/core/progress_model.h"
#include "ui/base/core/rename_model.h"
#include "ui/base/core/task_dialog_model.h"
#include "ui/base/core/vector_icons.h"
#include "ui/base/core/vk_map.h"

namespace {

// Opens the English resource library on the first call and hands the same object to later callers.
// The library must already have been built into the binary directory, since the path is put
// together from there.
const ResourceLibrary& English()
{
    static const ResourceLibrary* lib = [] {
        std::string error;
        const ResourceLibrary* l = ResourceLibrary::Open(
            std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so", &error);
        EXPECT_TRUE(l) << error;
        return l;
    }();
    return *lib;
}

// Lines written to the log while it lives.
class LogLines {
public:
    // The observer holds a pointer to this object, so its lifetime has to cover the logging under
    // test. Lines logged before construction are not seen.
    LogLines()
    {
        Log::GetLogger().SetLineObserver([this](std::string_view l) { lines.emplace_back(l); });
    }
    // Removes the observer before `lines` is destroyed. It installs an empty one and does not
    // bring back an earlier one, so two of these objects should not overlap.
    ~LogLines() { Log::GetLogger().SetLineObserver({}); }
    // Counts matching lines, not occurrences: a line that holds the needle twice adds 1.
    size_t Count(const std::string& needle) const
    {
        size_t n = 0;
        for (const auto& l : lines)
            n += l.find(needle) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

TEST(VkMap, KeysymsAndVirtualKeysRoundTrip)
{
    // The hardware code helps where the keysym alone does not name the key: sharp s on code 20 is
    // still the minus key. It does not override the keysym, since code 90 gives NUMPAD0 or INSERT
    // depending on NumLock, and '-' with code 0 is still recognised. An expected 0 means there is
    // no virtual key.
    struct Case {
        uint32_t keysym, hw;
        uint16_t vk;
    } cases[] = {
        {'a', 38, 'A'}, {'Z', 52, 'Z'}, {'0', 19, '0'}, {')', 19, '0'}, {'!', 10, '1'},
        {0xFFBE, 67, ui::vk::F1}, {0xFFC1, 70, 0x73}, {0xFFC6, 75, 0x78},                     // F1, F4, F9
        {0xFFAB, 86, ui::vk::ADD}, {0xFFAD, 82, ui::vk::SUBTRACT}, {0xFFB0, 90, ui::vk::NUMPAD0}, // keypad with NumLock
        {0xFF9E, 90, ui::vk::INSERT}, {0xFF9F, 91, ui::vk::DELETE_}, {0xFF9B, 89, ui::vk::NEXT}, // keypad without
        {'-', 20, ui::vk::OEM_MINUS}, {'_', 20, ui::vk::OEM_MINUS}, {'=', 21, ui::vk::OEM_PLUS},
        {'+', 21, ui::vk::OEM_PLUS}, {0x00DF, 20, ui::vk::OEM_MINUS}, // German layout: sharp s on the minus key
        {'-', 0, ui::vk::OEM_MINUS}, {0xFF63, 118, ui::vk::INSERT}, {0xFFFF, 119, ui::vk::DELETE_},
        {0xFF55, 112, ui::vk::PRIOR}, {0xFF56, 117, ui::vk::NEXT}, {0xFF08, 22, ui::vk::BACK},
        {0xFFE1, 50, 0}, // Shift alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::VkFromKeysym(c.keysym, c.hw), c.vk) << std::hex << c.keysym;
    // Every virtual key that has a keysym comes back from it.
    for (uint16_t v = 1; v < 256; ++v) {
        // A keysym of 0 marks a virtual key without one, which is skipped. The way back passes no
        // hardware code, so two virtual keys sharing one keysym would fail here.
        if (uint32_t k = ui::KeysymFromVk(v)) {
            EXPECT_EQ(ui::VkFromKeysym(k), v) << std::hex << v;
        }
    }
}

TEST(AccelChordMap, TheFrameTableAsChords)
{
    std::optional<std::vector<AccelEntry>> entries = English().LoadAccelerators(154);
    // Loading gives an optional, so it is asserted before the entries are dereferenced. The fixed
    // count ties the test to the table in the resource library: adding an accelerator there means
    // updating both sizes.
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 49u);
    const ui::AccelChordMap map(*entries);
    EXPECT_EQ(map.Size(), 47u); // the two mouse-button entries are left out
    using namespace ui;
    // Modifiers must match exactly: Z has one command with Ctrl, another with Ctrl+Shift and none
    // with Alt or alone. Digit and keypad keys are separate entries that lead to the same command.
    // The LBUTTON row confirms that a mouse entry cannot be found as a chord.
    struct Case {
        uint16_t vk;
        uint8_t mods;
        std::optional<uint16_t> cmd;
    } cases[] = {
        {'0', kModCtrl, 33422}, {vk::NUMPAD0, kModCtrl, 33422}, {'Z', kModCtrl, 57643},
        {vk::BACK, kModAlt, 57643}, {'R', kModCtrl, 57644}, {'Y', kModCtrl, 57644},
        {'Z', kModCtrl | kModShift, 57644}, {vk::DELETE_, kModShift, 57635}, {vk::INSERT, kModCtrl, 57634},
        {vk::INSERT, kModShift, 57637}, {vk::ADD, kModCtrl, 33419}, {vk::OEM_PLUS, kModCtrl, 33419},
        {vk::SUBTRACT, kModCtrl, 33420}, {vk::OEM_MINUS, kModCtrl, 33420}, {vk::F1, 0, 57670},
        {vk::F1, kModShift, 57669}, {0x73, kModAlt, 57665}, {0x78, 0, 40150}, {'D', kModCtrl | kModShift, 40021},
        {'G', kModCtrl | kModAlt, 33121}, {vk::PRIOR, kModCtrl, 33280}, {vk::NEXT, kModCtrl, 33281},
        {'Z', 0, std::nullopt}, {'Z', kModAlt, std::nullopt}, {vk::LBUTTON, kModAlt | kModShift, std::nullopt},
        {'C', kModAlt, 33803}, {'C', kModCtrl, 57634},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.Find(c.vk, c.mods), c.cmd) << std::hex << c.vk << " " << int(c.mods);
    // The chords of one command come in table order.
    const std::vector<KeyChord> redo = map.ChordsOf(57644);
    // Ctrl+R, Ctrl+Y and Ctrl+Shift+Z share this command. The size is asserted first because the
    // next lines index up to 2.
    ASSERT_EQ(redo.size(), 3u);
    EXPECT_EQ(redo[0].vk, 'R');
    EXPECT_EQ(redo[2].mods, kModCtrl | kModShift);
    // Every chord's key can be typed: each virtual key has a keysym that maps back.
    for (const AccelEntry& e : *entries) {
        // Mouse-button entries are not typed, so they have no part in the keysym round trip.
        if (e.key != vk::LBUTTON) {
            EXPECT_EQ(VkFromKeysym(KeysymFromVk(e.key)), e.key) << e.key;
        }
    }
    EXPECT_TRUE(AccelChordMap().Empty()); // suspended input: an empty table
}

// Command id -> the menu or table it was found in.
void CollectMenuIds(const std::vector<MenuTemplateItem>& items, int menu, std::map<int, int>& ids)
{
    // Walks popups recursively but passes down the number of the outermost menu, so a failure
    // names the resource to look in. A popup's own id is not collected, and neither are items with
    // id 0. emplace keeps the first menu recorded for an id that occurs in several.
    for (const MenuTemplateItem& i : items) {
        if (i.isPopup)
            CollectMenuIds(i.items, menu, ids);
        else if (i.id)
            ids.emplace(i.id, menu);
    }
}

TEST(IdMap, StockBandIsMovedAndNoCommandLiesInIt)
{
    using namespace ui::IdMap;
    // The band runs from 4999 to 5999, and ids inside it are moved up by 0x10000, so 5000 becomes
    // 70536. Its neighbours 4998 and 6000 stay put, as does -1. The second check in the loop
    // proves that the move can be undone.
    struct Case {
        int id, wx;
    } cases[] = {{1, 1}, {2, 2}, {-1, -1}, {4998, 4998}, {4999, 0x10000 + 4999}, {5000, 0x10000 + 5000},
                 {5059, 0x10000 + 5059}, {5999, 0x10000 + 5999}, {6000, 6000}, {57665, 57665}, {65535, 65535}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToWx(c.id), c.wx) << c.id;
        EXPECT_EQ(FromWx(ToWx(c.id)), c.id) << c.id;
    }
    // Command ids of every menu and of the accelerator table stay clear of the band.
    std::map<int, int> ids;
    for (int menu : {113, 145, 191, 192, 196, 197, 202, 211, 219, 817, 2512, 2541, 2542, 2581, 2587, 2607, 2642}) {
        std::optional<MenuTemplate> m = English().LoadMenu(menu);
        ASSERT_TRUE(m) << menu;
        CollectMenuIds(m->items, menu, ids);
    }
    // Accelerator commands join the same map under table number 154. A command already found in a
    // menu keeps that menu's number.
    const std::optional<std::vector<AccelEntry>> accel = English().LoadAccelerators(154);
    ASSERT_TRUE(accel);
    for (const AccelEntry& e : *accel)
        ids.emplace(e.cmd, 154);
    // Guards against an empty pass: without it, menus that loaded with no items would satisfy the
    // loop below.
    EXPECT_GT(ids.size(), 100u);
    for (const auto& [id, where] : ids)
        EXPECT_FALSE(InStockBand(id)) << id << " in " << where;
    // Mapped control ids never land in the band either.
    for (int id = -1; id < 70000; ++id)
        EXPECT_FALSE(InStockBand(ToWx(id))) << id;
}

TEST(TaskDialogModel, ButtonsKindsAndBatchAnswers)
{
    using namespace ui;
    // Several rows pin down how bits combine. Type 7 gives the same buttons as 6, because the test
    // for both bits of 6 comes first. 0x50 counts as Information and 0x90 as User, because the
    // higher bit is tested before the lower ones. Type 2 offers No, Retry and Cancel, the nearest
    // the common buttons come to abort, retry and ignore.
    struct Case {
        uint32_t type;
        std::vector<int> buttons;
        bool escape;
        MessageKind kind;
        int icon;
        int batch;
    } cases[] = {
        {0x00, {kIdOk}, false, MessageKind::Unspecified, kIconWarning, kIdOk},
        {0x10, {kIdOk}, false, MessageKind::Error, kIconError, kIdOk},
        {0x40, {kIdOk}, false, MessageKind::Information, kIconInformation, kIdOk},
        {0x30, {kIdOk}, false, MessageKind::Warning, kIconWarning, kIdOk},
        {0x24, {kIdYes, kIdNo}, false, MessageKind::Question, kIconQuestion, kIdNo},
        {0x34, {kIdYes, kIdNo}, false, MessageKind::Warning, kIconWarning, kIdNo},
        {0x21, {kIdOk, kIdCancel}, true, MessageKind::Question, kIconQuestion, kIdCancel},
        {0x03, {kIdYes, kIdNo, kIdCancel}, true, MessageKind::Unspecified, kIconWarning, kIdNo},
        {0x02, {kIdNo, kIdRetry, kIdCancel}, true, MessageKind::Unspecified, kIconWarning, kIdCancel},
        {0x05, {kIdRetry, kIdCancel}, true, MessageKind::Unspecified, kIconWarning, kIdCancel},
        {0x06, {kIdOk, kIdRetry, kIdCancel}, true, MessageKind::Unspecified, kIconWarning, kIdCancel},
        {0x07, {kIdOk, kIdRetry, kIdCancel}, true, MessageKind::Unspecified, kIconWarning, kIdCancel},
        {0x90, {kIdOk}, false, MessageKind::User, kIconShield, kIdOk},
        {0x50, {kIdOk}, false, MessageKind::Information, kIconInformation, kIdOk},
    };
    for (const Case& c : cases) {
        const TaskDialogLayout l = LayoutOfType(c.type);
        EXPECT_EQ(l.buttons, c.buttons) << std::hex << c.type;
        // The default is whichever button comes first in layout order, so for type 2 it is No.
        EXPECT_EQ(l.defaultButton, c.buttons.front()) << std::hex << c.type;
        EXPECT_EQ(l.escapeCloses, c.escape) << std::hex << c.type;
        EXPECT_EQ(l.kind, c.kind) << std::hex << c.type;
        EXPECT_EQ(l.icon, c.icon) << std::hex << c.type;
        EXPECT_EQ(BatchAnswer(c.type), c.batch) << std::hex << c.type;
    }
}

TEST(TaskDialogModel, PlainBoxAnswersAsTheTypesOwnBox)
{
    using namespace ui;
    // Answers of the OK, Yes, No and Cancel roles (0: role not shown).
    struct Case {
        // The button field is compared as a whole here, so 0x87 has no case for 7 and shows OK
        // alone, while the task dialog layout of type 7 has three buttons. 0 can mean "not shown"
        // because the button ids start at 1.
        uint32_t type;
        int ok, yes, no, cancel;
    } cases[] = {
        {0x00, kIdOk, 0, 0, 0},
        {0x21, kIdOk, 0, 0, kIdCancel},
        {0x02, 0, kIdAbort, kIdRetry, kIdIgnore},
        {0x43, 0, kIdYes, kIdNo, kIdCancel},
        {0x34, 0, kIdYes, kIdNo, 0},
        {0x15, kIdRetry, 0, 0, kIdCancel},
        {0x06, 0, kIdTryAgain, kIdContinue, kIdCancel},
        {0x87, kIdOk, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PlainBoxLayout b = PlainBoxOfType(c.type);
        // Both arrays list the roles in the same order, so the index printed on failure names the
        // role: 0 is OK, 1 Yes, 2 No, 3 Cancel.
        const PlainBoxRole* roles[] = {&b.ok, &b.yes, &b.no, &b.cancel};
        const int answers[] = {c.ok, c.yes, c.no, c.cancel};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(roles[i]->shown, answers[i] != 0) << std::hex << c.type << " role " << i;
            // Only a shown role has a meaningful answer; a hidden one is checked through `shown`
            // alone.
            if (answers[i]) {
                EXPECT_EQ(roles[i]->answer, answers[i]) << std::hex << c.type << " role " << i;
            }
        }
    }
    // Labels are set only where the type's button differs from the role it occupies: here the OK
    // role answers Retry, and Ignore sits in the cancel role.
    EXPECT_EQ(std::wstring(PlainBoxOfType(0x05).ok.label), L"&Retry");
    EXPECT_EQ(std::wstring(PlainBoxOfType(0x02).cancel.label), L"&Ignore");
    EXPECT_EQ(PlainBoxOfType(0x03).yes.label, nullptr);

    // The icon is the one of the type's icon field, as the type's own box shows it.
    const std::pair<uint32_t, MessageKind> icons[] = {
        {0x00, MessageKind::Unspecified}, {0x10, MessageKind::Error},   {0x24, MessageKind::Question},
        {0x30, MessageKind::Warning},     {0x41, MessageKind::Information}, {0x80, MessageKind::Unspecified},
        {0x50, MessageKind::Unspecified},
    };
    // 0x50 and 0x80 match no single icon value, so they show none, although KindOfType reports
    // Information and User for them.
    for (const auto& [type, kind] : icons)
        EXPECT_EQ(PlainBoxOfType(type).icon, kind) << std::hex << type;
}

TEST(ProgressModel, PercentTextsAndTiming)
{
    using ui::ProgressPercentText;
    // Position 0 and an empty range such as 7 to 7 have no text. Past the upper bound the
    // percentage runs backwards: with an upper bound of 100, 150 reads 50% and 200 reads 0%.
    struct Text {
        int32_t pos, lower, upper;
        std::optional<std::wstring> text;
    } texts[] = {
        {0, 0, 100, std::nullopt}, {1, 0, 100, L"1%"}, {100, 0, 100, L"100%"}, {150, 0, 100, L"50%"},
        {200, 0, 100, L"0%"},      {5, 0, 10, L"50%"}, {10, 0, 10, L"100%"},   {3, 1, 3, L"100%"},
        {7, 7, 7, std::nullopt},   {1, 0, 3, L"33%"},
    };
    for (const Text& t : texts)
        EXPECT_EQ(ProgressPercentText(t.pos, t.lower, t.upper), t.text) << t.pos << "/" << t.upper;

    // Unlike the text function above, this one clamps: 20 in a range of 0 to 10 is 100, and -3 is
    // 0. An empty or reversed range has no percentage.
    struct Percent {
        double lower, upper, pos;
        std::optional<int> percent;
    } percents[] = {{0, 10, 5, 50}, {0, 10, 20, 100}, {0, 10, -3, 0}, {0, 3, 1, 33}, {4, 4, 1, std::nullopt}, {5, 4, 1, std::nullopt}};
    for (const Percent& p : percents)
        EXPECT_EQ(ui::PercentOfRange(p.lower, p.upper, p.pos), p.percent) << p.pos;
    EXPECT_EQ(ui::PercentCompleteText(7), L"7%");

    // The elapsed time must exceed the delay, so 600 ms against 500 shows and exactly 500 does
    // not. The position must also lie below half of the upper bound. The expected values fit
    // integer halving: 5 / 2 is 2, so position 2 of 5 is already too far, and an upper bound of 1
    // never shows.
    struct Slow {
        uint32_t now, start, delay;
        int32_t pos, upper;
        bool show;
    } slows[] = {
        {1600, 1000, 500, 0, 10, true},   {1500, 1000, 500, 0, 10, false}, // not longer than the delay
        {1600, 1000, 500, 5, 10, false},  {1600, 1000, 500, 4, 10, true},  // half done shows nothing
        {1600, 1000, 500, 2, 5, false},   {100, 0xFFFFFF00u, 5, 0, 10, true}, // across the wrap
        {2000, 1000, 0, 0, 1, false},
    };
    for (const Slow& s : slows)
        EXPECT_EQ(ui::SlowEnoughToShow(s.now, s.start, s.delay, s.pos, s.upper), s.show) << s.now << " " << s.pos;

    // A fresh tick is not due even at time 0, so 0 cannot be taken for an armed target.
    ui::DueTick due;
    EXPECT_FALSE(due.Due(0));
    due.Arm(0xFFFFFF00u, 1000); // wraps past 0
    EXPECT_FALSE(due.Due(0xFFFFFF80u));
    EXPECT_FALSE(due.Due(100));
    // 0xFFFFFF00 + 1000 wraps to 744, which is 0x2E8, so the tick is due on the exact millisecond.
    // The two checks before it lie on either side of the wrap and must both be early.
    EXPECT_TRUE(due.Due(0x2E8));
    due.Arm(0xFFFFFC18u, 1000); // lands on 0 exactly: still pending
    EXPECT_TRUE(due.Pending());
    // Clearing makes the tick inert again, so even a very late time does not report it.
    due.Clear();
    EXPECT_FALSE(due.Due(0x7FFFFFFF));
}

TEST(PatternModel, FillRulesSelectionAndSpinner)
{
    using namespace ui;
    // The base list has 12 rows; the first flag adds three and the second adds one, so both
    // together give 16. The flags must work independently of each other.
    EXPECT_EQ(FillPatternRows(false, false).size(), 12u);
    EXPECT_EQ(FillPatternRows(true, false).size(), 15u);
    EXPECT_EQ(FillPatternRows(false, true).size(), 13u);
    EXPECT_EQ(FillPatternRows(true, true).size(), 16u);
    EXPECT_EQ(FillPatternRows(true, true)[4].id, 21);
    const auto fill = FillPatternRows(false, false);
    EXPECT_EQ(FindFillPattern(fill, 0), 0u); // 0 means solid
    EXPECT_EQ(FindFillPattern(fill, 104), 3u);
    // An id that is absent from the given list yields nullopt and not a default row, so the caller
    // has to handle the missing selection.
    EXPECT_EQ(FindFillPattern(fill, 5), std::nullopt); // blends not listed
    EXPECT_EQ(FindLinePattern(LinePatternTable(), 0), 0u);
    EXPECT_EQ(FindLinePattern(LinePatternTable(), 5), std::nullopt);
    for (int id : {1, 5, 6, 7, 21})
        EXPECT_FALSE(FillPatternHasSwatch(id));
    EXPECT_TRUE(FillPatternHasSwatch(112));
    // The first result equals 13 + 2 * 4. Without a first value a fallback takes its place, giving
    // 20.
    EXPECT_EQ(PatternItemHeight(13, 4), 21);
    EXPECT_EQ(PatternItemHeight(std::nullopt, 4), 20);

    // Only the direction relative to the last position counts: a falling value steps up, a rising
    // one steps down, and a repeated one does nothing. That is why 16382 is Up on the first call
    // but Down after 16381.
    SpinStepper s;
    EXPECT_EQ(s.OnThumbPosition(16382), SpinStepper::Step::Up);
    EXPECT_EQ(s.OnThumbPosition(16381), SpinStepper::Step::Up);
    EXPECT_EQ(s.OnThumbPosition(16381), SpinStepper::Step::None);
    EXPECT_EQ(s.OnThumbPosition(16382), SpinStepper::Step::Down);
    // Ending the scroll returns the stored position to rest, so the next press is not compared
    // with where the last one stopped.
    s.OnEndScroll();
    EXPECT_EQ(s.Last(), SpinStepper::kRest);

    // In the fourth row a buddy 10 high grows by (17 - 10) / 2 + 1 = 4 on both sides, from 20..30
    // to 16..34. In the last row the same growth gives -3..15, which is cut to the parent's 0..13.
    // The touch row is 3 * 17 = 51 wide, hence the right edge at 111.
    struct Place {
        SpinPlacementInput in;
        RECT rect;
        bool horizontal;
    } places[] = {
        {{{10, 20, 60, 40}, false, false, 17, 17, 200}, {60, 20, 77, 40}, false},
        {{{10, 20, 60, 40}, true, false, 17, 17, 200}, {66, 20, 83, 40}, false}, // beside a label: 6 px right
        {{{10, 20, 60, 40}, false, true, 17, 17, 200}, {60, 20, 111, 40}, true},  // touch: three times, horizontal
        {{{10, 20, 60, 30}, false, false, 17, 17, 200}, {60, 16, 77, 34}, false}, // grows by (17-10)/2+1
        {{{10, 1, 60, 11}, false, false, 17, 17, 13}, {60, 0, 77, 13}, false},    // kept inside the parent
    };
    for (const Place& p : places) {
        const SpinPlacement r = PlaceSpinner(p.in);
        EXPECT_EQ(r.rect, p.rect) << p.in.buddy.left << "," << p.in.buddy.top;
        EXPECT_EQ(r.horizontal, p.horizontal);
    }
}

TEST(RenameModel, NamesAreAcceptedCleanedOrRefused)
{
    using ui::RenameCheck;
    // The candidate is the typed name on Accept, the cleaned one on Suggest and empty on Refuse.
    // When cleaning leaves nothing, as with "=;~", the name is refused and no empty suggestion is
    // made. Reserved device names match in either case and with an extension, but only as the
    // whole stem: CON and COM1.txt are refused, CONSOLE and COM0 pass.
    struct Case {
        const wchar_t* typed;
        RenameCheck::Verdict verdict;
        const wchar_t* candidate;
    } cases[] = {
        {L"Scene 1", RenameCheck::Accept, L"Scene 1"},
        {L"  Scene 1 ", RenameCheck::Suggest, L"Scene 1"},
        {L"a=b;c~d", RenameCheck::Suggest, L"abcd"},
        {L"what?", RenameCheck::Suggest, L"what"},
        {L"CON", RenameCheck::Refuse, L""},
        {L"con", RenameCheck::Refuse, L""},
        {L"COM1.txt", RenameCheck::Refuse, L""},
        {L"COM0", RenameCheck::Accept, L"COM0"},
        {L"CONSOLE", RenameCheck::Accept, L"CONSOLE"},
        {L"=;~", RenameCheck::Refuse, L""},
        {L"<>", RenameCheck::Refuse, L""},
        {L"", RenameCheck::Refuse, L""},
        {L"line\r\nbreak", RenameCheck::Suggest, L"linebreak"},
    };
    for (const Case& c : cases) {
        const RenameCheck r = ui::CheckRename(c.typed);
        // Narrows the name one character at a time for the failure message, which is enough for
        // the ASCII names used here.
        EXPECT_EQ(r.verdict, c.verdict) << std::string(c.typed, c.typed + wcslen(c.typed));
        EXPECT_EQ(r.candidate, c.candidate);
    }
    EXPECT_EQ(ui::RenameSuggestionText(L"Suggested name: %1\nClick yes", L"abc"), L"Suggested name: abc\nClick yes");
}

// An image manager that refuses the icons named in `missing`.
class FakeImages : public ui::IImageManager {
public:
    // Read on each call, so a test can change which icons fail between two loads on the same
    // object.
    std::set<uint32_t> missing;
    std::vector<std::tuple<uint32_t, uint32_t, int, int>> calls; // icon, command, width, state
    bool SetVectorIcon(std::string_view type, uint32_t icon, uint32_t cmd, int width, int state) override
    {
        EXPECT_EQ(type, "RT_XAML");
        // Recorded before the answer is decided, so refused attempts appear in the list too.
        calls.emplace_back(icon, cmd, width, state);
        return !missing.count(icon);
    }
};

std::shared_ptr<ui::RibbonControl> RibbonIconRecord(uint32_t id, uint32_t normal, uint32_t disabled, int width, bool noIcon)
{
    auto c = std::make_shared<ui::RibbonControl>();
    c->commandId = id;
    c->normalIconId = normal;
    c->disabledIconId = disabled;
    c->iconWidth = width;
    c->noIcon = noIcon;
    return c;
}

TEST(VectorIcons, RibbonAndBackstageFallbacks)
{
    FakeImages images;
    // The two ribbon icons and the group icon are refused, which forces each load below on to its
    // fallback.
    images.missing = {102000, 102001, 500};
    LogLines log;
    ui::CRibbonSettings settings(images, 144);
    // The control is shared with the loader, which writes the icon id actually used back into it.
    // The checks below read that change.
    auto control = RibbonIconRecord(33100, 102000, 102001, 24, false);
    settings.LoadRibbonIcon(control);
    EXPECT_EQ(control->normalIconId, ui::kRibbonFallbackIcon);
    EXPECT_EQ(control->disabledIconId, ui::kRibbonFallbackIcon);
    EXPECT_EQ(log.Count("Failed to set [normal] vector icon on ribbon bar: 33100"), 1u);
    EXPECT_EQ(log.Count("Failed to set [disabled] vector icon on ribbon bar: 33100"), 1u);
    // The order is normal, its fallback, disabled, its fallback. Entries 1 and 3 are therefore the
    // fallbacks, and their last element tells the state: 0 for normal, 1 for disabled.
    ASSERT_EQ(images.calls.size(), 4u);
    EXPECT_EQ(images.calls[1], std::make_tuple(ui::kRibbonFallbackIcon, 33100u, 24, 0));
    EXPECT_EQ(images.calls[3], std::make_tuple(ui::kRibbonFallbackIcon, 33100u, 24, 1));

    images.calls.clear();
    auto noIcon = RibbonIconRecord(40403, 1, 2, 16, true);
    settings.LoadRibbonIcon(noIcon);
    // The flag stops the load before the image manager is asked at all, although both icon ids are
    // set.
    EXPECT_TRUE(images.calls.empty());

    auto group = std::make_shared<ui::RibbonGroup>();
    group->groupId = 900;
    group->iconId = 500;
    settings.LoadGroupIcon(group);
    EXPECT_EQ(group->iconId, ui::kRibbonFallbackGroupIcon);
    // Group icons scale with the DPI given to the settings, 16 * 144 / 96 = 24. Entry 0 is the
    // refused first attempt, which already uses the scaled width.
    EXPECT_EQ(std::get<2>(images.calls[0]), 24); // 16 px at 144 DPI
    EXPECT_EQ(log.Count("Failed to set [normal] vector icon for group on ribbon bar: 900"), 1u);

    images.calls.clear();
    // Icon 104039 is the normal one and 104038 the disabled one; 104059 and 104058 are their
    // fallbacks. The results fit a value that each fallback attempt overwrites. In the second row
    // the normal fallback fails and the disabled icon needs none, so false stands. In the last row
    // the disabled fallback runs afterwards and succeeds, so the result is true.
    struct Case {
        std::set<uint32_t> missing;
        bool result;
    } cases[] = {
        {{104039}, true},                  // normal replaced by its fallback
        {{104039, 104059}, false},         // the normal fallback failed too
        {{104038, 104058}, false},         // the disabled fallback failed
        {{104038, 104039, 104059}, true},  // the disabled result decides
    };
    for (const Case& c : cases) {
        images.missing = c.missing;
        EXPECT_EQ(ui::GraphicsUtilIcons::LoadVectorIcon(images, 104038, 104039, 7), c.result);
    }
    images.missing = {};
    EXPECT_TRUE(ui::GraphicsUtilIcons::LoadVectorIcon(images, 104038, 104039, 7));
}

TEST(VectorIcons, CacheRendersLibraryIconsOnceAndRefusesMissingOnes)
{
    ui::VectorIconCache cache(&English());
    // The returned pointer refers to the cache's own pixels, and comparing pointers below shows
    // whether a render was reused or made anew.
    const std::vector<uint8_t>* a = cache.Render(102000, 32); // resource 36464
    ASSERT_TRUE(a);
    // Four bytes for each pixel, 4096 in all.
    EXPECT_EQ(a->size(), 32u * 32u * 4u);
    EXPECT_EQ(cache.Render(36464, 32), a); // same resource, same render
    EXPECT_NE(cache.Render(36464, 16), a);
    // Three requests made two renders: the cache goes by resource and size, so asking by icon id
    // and by resource number at 32 pixels share one.
    EXPECT_EQ(cache.RenderedCount(), 2u);
    EXPECT_TRUE(cache.Icon("IDI_RIBBON_16_N_ATTACH"));
    LogLines log;
    // A missing icon gives null from both calls, yet the failure is logged only once, so repeated
    // painting does not flood the log.
    EXPECT_FALSE(cache.Render(99, 16));
    EXPECT_FALSE(cache.Icon(99));
    EXPECT_EQ(log.Count("Vector icon 99 not drawable"), 1u); // once
}

} // namespace

#include "ui/base/core/custom_colors.h"

namespace {

TEST(CustomColors, WhiteIsStoredEmptyAndCancelDropsEdits)
{
    // Covers the three states an entry can have: a stored number, an empty value and no key at
    // all. The last two must both read as the default.
    std::map<std::wstring, std::wstring> ini = {{L"CustomColor3", L"255"}, {L"CustomColor4", L""}};
    int reads = 0;
    ui::CustomColors colors(
        [&](const std::wstring& key, int def) {
            // Counts every lookup, including those that end in the default, so 16 means each
            // colour was asked for once.
            ++reads;
            auto it = ini.find(key);
            return it == ini.end() || it->second.empty() ? def : std::stoi(it->second);
        },
        [&](const std::wstring& key, const std::wstring& value) { ini[key] = value; });
    auto& w = colors.Working();
    EXPECT_EQ(reads, 16);
    EXPECT_EQ(w[3], 255);
    EXPECT_EQ(w[4], ui::CustomColors::kWhite); // empty reads as white
    colors.Working(); // loaded once
    EXPECT_EQ(reads, 16);

    // Edits go straight into the working colours through the reference; the settings stay as they
    // were until Commit. 0x00FF00 is written as decimal 65280.
    w[0] = 0x00FF00;
    w[3] = ui::CustomColors::kWhite;
    colors.Commit();
    EXPECT_EQ(ini[L"CustomColor0"], L"65280");
    EXPECT_EQ(ini[L"CustomColor3"], L""); // white written empty
    EXPECT_EQ(ini.count(L"CustomColor1"), 0u); // unchanged entries are not written

    w[5] = 0x123456; // edited, then cancelled
    // Reload puts back what the settings hold. Colour 5 has no key there, so it returns to white,
    // and the dropped edit leaves no key behind.
    colors.Reload();
    EXPECT_EQ(colors.Working()[5], ui::CustomColors::kWhite);
    EXPECT_EQ(ini.count(L"CustomColor5"), 0u);
}

} // namespace

namespace {
TEST(ToolTipText, ShortCaptionOfACommandString)
{
    // The caption is what follows the first line break, or the whole string if there is none. Only
    // the first break splits, so further ones stay in the result. Long captions are cut to 79
    // characters.
    EXPECT_EQ(ui::ToolTipTextOf(L"Saves the case\nSave"), L"Save");
    EXPECT_EQ(ui::ToolTipTextOf(L"Save"), L"Save");
    EXPECT_EQ(ui::ToolTipTextOf(L"a\nb\nc"), L"b\nc");
    EXPECT_EQ(ui::ToolTipTextOf(std::wstring(300, L'x')).size(), 79u);
    EXPECT_EQ(ui::ToolTipTextOf(L""), L"");
}
} // namespace

namespace {
TEST(EditLimit, InsertLimitNeverCutsText)
{
    // The selection is replaced, so it frees room first: 60 - 20 leaves 40, and 5 more fit under
    // 50. Text already over the limit leaves room 0, not a negative amount that would wrap in
    // size_t. A selection larger than the text, 99 of 10, counts as all of it, and a limit of 0
    // means no limit.
    struct {
        size_t current, selected, inserted, limit, fits;
    } cases[] = {
        {0, 0, 10, 50, 10}, {45, 0, 10, 50, 5}, {60, 0, 1, 50, 0}, {60, 20, 5, 50, 5},
        {50, 0, 1, 50, 0},  {10, 99, 3, 50, 3}, {500, 0, 9, 0, 9},
    };
    for (auto& c : cases)
        EXPECT_EQ(ui::EditInsertFits(c.current, c.selected, c.inserted, c.limit), c.fits);
}
} // namespace
