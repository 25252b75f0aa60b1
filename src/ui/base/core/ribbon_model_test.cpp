// The ribbon's description, its state word, its layout and what the backstage lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>

#include "core/res_string.h"
#include "platform/resources/resource_library.h"
#include "tests/support/temp_dir.h"
#include "ui/base/core/backstage_model.h"
#include "ui/base/core/id_map.h"
#include "ui/base/core/ribbon_layout.h"
#include "ui/base/core/vector_icons.h"

namespace {

// Accepts each icon without drawing anything, so that a ribbon can be loaded without a real image
// manager. LoadedRibbon joins it to the settings and runs DefineRibbon and LoadRibbon; the tests
// then apply state words and compare the visible ids, or pass the tabs on to the layout. Tests
// that compare real captions also create EnglishStrings, before the ribbon, because captions are
// read once while loading. The backstage tests at the end need no ribbon and call their functions
// directly.
struct RibbonImages : ui::IImageManager {
    int calls = 0;
    bool SetVectorIcon(std::string_view, uint32_t, uint32_t, int, int) override
    {
        ++calls;
        return true;
    }
};

// The English string table while a test runs.
struct EnglishStrings {
    // Must be constructed before a LoadedRibbon whose captions matter, since LoadRibbon reads the
    // strings at once.
    EnglishStrings()
    {
        std::string error;
        // Static, so the library is opened once for the whole test run and later fixtures reuse
        // it. The loader below can use it without a capture for the same reason.
        static const ResourceLibrary* lib = ResourceLibrary::Open(
            std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so", &error);
        EXPECT_TRUE(lib) << error;
        // If the library did not open, the expectation above has already failed; empty strings
        // then let the test go on instead of following a null pointer.
        SetResStringLoader([](uint32_t id) { return lib ? lib->GetString(id) : std::wstring(); });
    }
    // An empty loader replaces the English one, so that the strings do not leak into tests that
    // run later.
    ~EnglishStrings() { SetResStringLoader({}); }
};

// A ribbon that is defined and loaded but has no state applied yet. The images member comes before
// the settings because members are initialised in that order and the settings are constructed from
// it.
struct LoadedRibbon {
    RibbonImages images;
    ui::CRibbonSettings settings{images};
    explicit LoadedRibbon(bool evidence = false)
    {
        settings.DefineRibbon(evidence);
        EXPECT_TRUE(settings.LoadRibbon());
    }
    // The ids come in table order, so comparing them checks the order of the tabs as well as their
    // visibility.
    std::vector<int> VisibleTabs() const
    {
        std::vector<int> out;
        for (const auto& t : settings.Tabs())
            if (t->visible)
                out.push_back(t->id);
        return out;
    }
    // Throwing ends a test that asks for a wrong id with a message, where a null result would have
    // to be checked at each call.
    const ui::RibbonTab& Tab(int id) const
    {
        for (const auto& t : settings.Tabs())
            if (t->id == id)
                return *t;
        throw std::runtime_error("no tab");
    }
    // Looks only within the given tab, because the same group id on another tab is a separate copy
    // with its own visibility.
    static const ui::RibbonGroup& Group(const ui::RibbonTab& tab, uint32_t id)
    {
        for (const auto& g : tab.groups)
            if (g->groupId == id)
                return *g;
        throw std::runtime_error("no group");
    }
    // Reads only the flags of the items. They can be left over from an earlier state when the
    // group or its tab is hidden, so the callers choose a group that the current state reaches.
    static std::vector<int> VisibleItems(const ui::RibbonGroup& g)
    {
        std::vector<int> out;
        for (const auto& i : g.items)
            if (i.visible)
                out.push_back(i.id);
        return out;
    }
};

// Pins the size of the tables. Sets are used because groups recur on several tabs and commands in
// several groups, and each id is to count once.
TEST(RibbonModel, DescriptionHoldsElevenTabsThirtySixGroupsAndOneHundredTwentyControls)
{
    // Evidence is on because command 33016 enters a group in no other way; without it the walk
    // would find 119 controls.
    LoadedRibbon r(true);
    std::set<uint32_t> groups, controls;
    for (const auto& t : r.settings.Tabs())
        for (const auto& g : t->groups) {
            groups.insert(g->groupId);
            for (const auto& c : g->controls)
                controls.insert(c->commandId);
        }
    EXPECT_EQ(r.settings.Tabs().size(), 11u);
    EXPECT_EQ(groups.size(), 36u);
    EXPECT_EQ(controls.size(), 120u);
    // Evidence only when enabled, beginning its own cluster as the Attachment button does.
    const auto& add = LoadedRibbon::Group(r.Tab(40202), 40805);
    ASSERT_EQ(add.items.size(), 2u);
    // The first mark comes from the "/" at the start of the table text, the second from the 0 that
    // DefineRibbon inserts before the evidence command.
    EXPECT_TRUE(add.controls[0]->beginGroup && add.controls[1]->beginGroup);
    LoadedRibbon plain;
    // Checked on the other tab that carries this group, so both uses of the group are covered.
    EXPECT_EQ(LoadedRibbon::Group(plain.Tab(40203), 40805).items.size(), 1u);
    EXPECT_TRUE(plain.Tab(40641).groups.empty());
}

// Follows captions from the string table into tabs, groups and items. An item keeps the raw text
// with its "&", and StripRibbonAmpersands is a separate step.
TEST(RibbonModel, CaptionsComeFromTheStringTable)
{
    EnglishStrings strings;
    LoadedRibbon r;
    EXPECT_EQ(r.Tab(40202).caption, L"HOME");
    EXPECT_EQ(r.Tab(40211).caption, L"DRAW");
    EXPECT_EQ(r.Tab(40641).caption, L" ");
    EXPECT_EQ(LoadedRibbon::Group(r.Tab(40202), 40591).caption, L"View");
    const ui::CRibbonItem* zoomIn = r.settings.GetControl(33419);
    ASSERT_TRUE(zoomIn);
    EXPECT_EQ(zoomIn->caption, L"Zoom &In");
    EXPECT_EQ(ui::StripRibbonAmpersands(L"Erase && Start Over"), L"Erase & Start Over");
    // No group contains command 4, so the search runs through all tabs and ends in null.
    EXPECT_EQ(r.settings.GetControl(4), nullptr);
    EXPECT_TRUE(r.settings.GetControl(40019)->caption.empty()); // markup labels start empty
}

// Checks both halves of a command string, first with real entries and then with made-up ones for
// the edge cases.
TEST(RibbonModel, CommandCaptionEndsAtASecondLineBreak)
{
    EnglishStrings strings;
    // The File button's string holds a third, empty field after its caption.
    EXPECT_EQ(ui::CommandStringCaption(LoadResString(40628)), L"&File");
    EXPECT_EQ(ui::CommandStringDescription(LoadResString(40628)), L"Display document options");
    // A blank description, the description text in the caption's place.
    EXPECT_EQ(ui::CommandStringDescription(LoadResString(40072)), L" ");
    // The edge cases are a third field, which is dropped, an empty field on either side of the
    // break, and no break at all, where the whole text is both caption and description.
    const struct {
        const wchar_t* entry;
        const wchar_t* caption;
        const wchar_t* description;
    } cases[] = {{L"Describes\nCaption", L"Caption", L"Describes"},
                 {L"Describes\nCaption\nmore", L"Caption", L"Describes"},
                 {L"Describes\n", L"", L"Describes"},
                 {L"\nCaption", L"Caption", L""},
                 {L"Description only", L"Description only", L"Description only"},
                 {L"", L"", L""}};
    for (const auto& c : cases) {
        EXPECT_EQ(ui::CommandStringCaption(c.entry), c.caption) << c.entry;
        EXPECT_EQ(ui::CommandStringDescription(c.entry), c.description) << c.entry;
    }
}

// Runs whole state words through SetRibbonState. The table covers the tabs; the steps after it go
// down to groups and controls, where a visible parent can still have hidden children.
TEST(RibbonModel, StateWordShowsTheTabsGroupsAndControlsOfTheView)
{
    struct Case {
        const char* name;
        int state;
        // Chooses between tabs 40213 (true) and 40953 (false). The two "web case" rows differ in
        // nothing else.
        bool geo;
        std::vector<int> tabs;
    } cases[] = {
        {"no view", 0x4, true, {40641}},
        {"nothing", 0, true, {}},
        {"web case", 0x40 | 0x8000, true, {40202, 40211, 40649, 40213, 40216, 40209}},
        {"web case, other map", 0x40 | 0x8000, false, {40202, 40211, 40649, 40953, 40216, 40209}},
        {"form case", 0x8 | 0x8000 | 0x80000, true, {40203, 40207}},
        {"legacy master", 0x10 | 0x2000 | 0x80000, true, {40207}},
        {"read-only web", 0x40 | 0x8000 | 0x20000 | 0x80000, true, {40202}},
        {"image attachment", 0x100 | 0x400000 | 0x8000, true, {40202, 40211, 40649, 40205}},
        {"other attachment", 0x100 | 0x800000 | 0x8000, true, {40202}},
    };
    for (const Case& c : cases) {
        LoadedRibbon r;
        r.settings.SetRibbonState(c.state, c.geo);
        EXPECT_EQ(r.VisibleTabs(), c.tabs) << c.name;
    }

    LoadedRibbon r;
    // Tab 40202 shows because its mask 0x20150 has view 0x40 and the read-only permission 0x20000.
    r.settings.SetRibbonState(0x40 | 0x8000 | 0x20000 | 0x80000, true);
    const auto& home = r.Tab(40202);
    std::vector<int> groups;
    for (const auto& g : home.groups)
        if (g->visible)
            groups.push_back(int(g->groupId));
    // Group 40591 (0x21050) has both bits. Group 40583 (0x1050) has the view but not 0x20000, and
    // 41106 (0x408100) lacks the view.
    EXPECT_EQ(groups, std::vector<int>{40591});
    // The group's fifth control, 33810, drops out: its mask 0x150 fits the view but lacks 0x20000.
    EXPECT_EQ(LoadedRibbon::VisibleItems(LoadedRibbon::Group(home, 40591)),
              (std::vector<int>{33419, 33420, 33121, 33422}));

    // Unprotect shows only in form design; its group stays.
    r.settings.SetRibbonState(0x8 | 0x8000 | 0x80000, true);
    EXPECT_EQ(LoadedRibbon::VisibleItems(LoadedRibbon::Group(r.Tab(40207), 41075)),
              (std::vector<int>{40020, 40007})); // Validate is the legacy editor's
    // The same state without 0x80000. The tab and the group still pass because document bit 0x2000
    // is not set either, so only the separate rule for command 40007 takes effect.
    r.settings.SetRibbonState(0x8 | 0x8000, true);
    EXPECT_TRUE(r.Tab(40207).visible);
    EXPECT_TRUE(LoadedRibbon::Group(r.Tab(40207), 41075).visible);
    // GetControl is enough here, since 40007 stands in one group on one tab and has a single item.
    EXPECT_FALSE(r.settings.GetControl(40007)->visible);
    EXPECT_FALSE(r.settings.GetControl(40007)->enabled);

    // Other attachments: HOME keeps only Attachment among the attachment groups.
    r.settings.SetRibbonState(0x100 | 0x800000 | 0x8000, true);
    // Mask 0x821100 asks for attachment bit 0x800000, which this state has and the next one
    // replaces with 0x400000.
    EXPECT_TRUE(LoadedRibbon::Group(r.Tab(40202), 40906).visible);
    r.settings.SetRibbonState(0x100 | 0x400000 | 0x8000, true);
    EXPECT_FALSE(LoadedRibbon::Group(r.Tab(40202), 40906).visible);
}

// Pins that SetRibbonState stops at a hidden parent. One ribbon goes through three states in turn,
// and the order matters because each check relies on flags that an earlier state left behind.
TEST(RibbonModel, HiddenParentsLeaveTheirChildrenAlone)
{
    LoadedRibbon r;
    // Tab 40211 shows in this state, so its group 40803 is reached and marked visible.
    r.settings.SetRibbonState(0x40 | 0x8000, true);
    ASSERT_TRUE(LoadedRibbon::Group(r.Tab(40211), 40803).visible);
    // The form view hides DRAW: its groups keep the states they had.
    r.settings.SetRibbonState(0x8 | 0x8000 | 0x80000, true);
    EXPECT_FALSE(r.Tab(40211).visible);
    EXPECT_TRUE(LoadedRibbon::Group(r.Tab(40211), 40803).visible);
    // State 0 hides every tab and touches nothing below.
    r.settings.SetRibbonState(0, true);
    // The previous state showed tab 40203 and set this group's flag. State 0 hides the tab before
    // the group is looked at, so the flag stays.
    EXPECT_TRUE(LoadedRibbon::Group(r.Tab(40203), 41102).visible);
}

// Checks the exact word for each client kind, document kind and restriction.
TEST(RibbonModel, ContextMaskFromClientKindDocumentReadOnlyAndFormEntry)
{
    struct Case {
        // The values are, in order, client kind, image attachment, document kind, read-only and
        // form entry mode. For example {16, false, 7, true, true} is read-only during form entry
        // and gets 0x20000 but not 0x80000.
        ui::RibbonContext in;
        int mask;
        bool valid;
    } cases[] = {
        {{1, false, 7, false, true}, 0x4 | 0x8000, true},
        {{2, false, 7, false, true}, 0x8 | 0x8000 | 0x80000, true},
        {{4, false, 1, false, true}, 0x10 | 0x2000 | 0x80000, true},
        {{16, false, 7, false, true}, 0x40 | 0x8000, true},
        {{16, false, 7, false, false}, 0x40 | 0x8000 | 0x80000, true}, // form entry off
        {{16, false, 7, true, true}, 0x40 | 0x8000 | 0x20000, true},
        {{32, false, 8, false, true}, 0x80 | 0x4000, true},
        {{64, true, 7, false, true}, 0x100 | 0x400000 | 0x8000, true},
        {{64, false, 7, true, true}, 0x100 | 0x800000 | 0x8000 | 0x20000, true},
        {{128, false, 7, false, true}, 0x4 | 0x8000, true}, // unknown kind: no view
        {{16, false, 3, false, true}, 0x40, false},           // unknown document kind
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a function that leaves the flag
        // unwritten fails.
        bool valid = !c.valid;
        EXPECT_EQ(ui::RibbonContextMask(c.in, &valid), c.mask) << c.in.clientKind << "/" << c.in.docKind;
        EXPECT_EQ(valid, c.valid);
    }
}

// Covers each id the ribbon tables use, groups and tabs included, and then the backstage entries.
TEST(RibbonModel, NoRibbonCommandIdLiesInTheToolkitsStockBand)
{
    for (uint32_t id : ui::RibbonCommandIds())
        EXPECT_FALSE(ui::IdMap::InStockBand(int(id))) << id;
    // One call covers both modes: as the backstage test below shows, the ids listed for true all
    // appear in the list for false.
    for (const ui::BackstageEntry& e : ui::BackstageEntries(false))
        EXPECT_FALSE(ui::IdMap::InStockBand(e.id)) << e.id;
}

// Seven pixels a character: wide enough to make the ribbon reduce at 1024 and 800.
int RibbonTestMeasure(const std::wstring& s) { return int(s.size()) * 7; }

// Lays out one tab at four widths and compares how far each group has been reduced. A fixed width
// per character replaces a real font, so the expected levels do not depend on installed fonts.
TEST(RibbonLayout, GroupsReduceFromTheRightAsTheWindowNarrows)
{
    EnglishStrings strings;
    LoadedRibbon r;
    // Of the eleven groups on tab 40202 this state shows seven. For example 41103 needs view 0x100
    // and 40603 needs 0x80, so neither is laid out.
    r.settings.SetRibbonState(0x40 | 0x8000, true);
    const ui::RibbonMetrics m = ui::RibbonMetrics::For(false, RibbonTestMeasure);
    using L = ui::RibbonGroupLevel;
    auto levels = [&](int width) {
        std::vector<std::pair<int, L>> out;
        const ui::RibbonLayout layout = ui::LayOutRibbon(r.settings.Tabs(), 40202, {57600, 57601}, L"&File", width, m);
        for (const auto& g : layout.groups) {
            out.emplace_back(int(g.group->groupId), g.level);
            // Whatever the levels are, no group may reach past the window's right edge.
            EXPECT_LE(g.rc.right, width) << width;
        }
        return out;
    };
    // HOME of a web diagram: Edit, View, Street Tools, Structure Tools, Text, Add, Cloud.
    // F full, n small captions dropped, C collapsed into one button.
    struct Case {
        int width;
        // One letter per group from left to right. The last two groups stay at F at 1024 and 800
        // because each holds a single control with a large icon and so has no small caption to
        // drop.
        const char* levels;
    } cases[] = {
        {1600, "FFFFFFF"},
        {1024, "FFnnnFF"}, // captions go first, from the right where there are any
        {800, "FnnnnFF"},
        {500, "nnnCCCC"},  // then whole groups collapse from the right
    };
    // The same list is expected at each width: groups shrink or collapse but do not disappear.
    const std::vector<int> ids{40583, 40591, 40802, 40831, 40806, 40805, 40998};
    for (const Case& c : cases) {
        const auto got = levels(c.width);
        std::string text;
        std::vector<int> gotIds;
        for (auto& [id, level] : got) {
            gotIds.push_back(id);
            // Uses the level as an index into the text, so the letters must follow the order of
            // the enum: Full, NoSmallCaptions, Collapsed.
            text += "FnC"[int(level)];
        }
        EXPECT_EQ(gotIds, ids) << c.width;
        EXPECT_EQ(text, c.levels) << c.width;
    }

    // The top row: File, two quick access buttons, then the visible tabs in order.
    const ui::RibbonLayout layout = ui::LayOutRibbon(r.settings.Tabs(), 40202, {57600, 57601}, L"&File", 1600, m);
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(layout.quickAccess.size(), 2u);
    EXPECT_LT(layout.fileButton.right, layout.quickAccess[0].second.left);
    // The same six tabs as in the first web case of the state word test.
    ASSERT_EQ(layout.tabs.size(), 6u);
    EXPECT_EQ(layout.tabs[0].tab->id, 40202);
    EXPECT_GT(layout.tabs[0].rc.left, layout.quickAccess[1].second.right);
    // A hidden active tab gives way to the first visible one.
    EXPECT_EQ(ui::RibbonShownTab(r.settings.Tabs(), 40207), 40202);
}

// Checks that popups of either kind are laid out as large controls, even 196, whose icon is only
// 16 pixels wide.
TEST(RibbonLayout, PopupButtonsShowTheirCaptionBelowTheIcon)
{
    EnglishStrings strings;
    LoadedRibbon r;
    // The image attachment state, because tab 40205 (0x400100) shows only with view 0x100 and
    // attachment bit 0x400000.
    r.settings.SetRibbonState(0x100 | 0x400000 | 0x8000, true);
    const ui::RibbonMetrics m = ui::RibbonMetrics::For(false, RibbonTestMeasure);
    // SHAPE: Rotate and Align; IMAGE: Crop (a 16-pixel icon), Rotate and Modify.
    const struct {
        int tab;
        std::vector<int> popups;
    } cases[] = {{40649, {211, 202}}, {40205, {196, 219, 195}}};
    for (const auto& c : cases) {
        // At 1600 the groups are expected to keep their controls; a collapsed group has no control
        // boxes and its popups would be missing from the result.
        const ui::RibbonLayout layout = ui::LayOutRibbon(r.settings.Tabs(), c.tab, {}, L"&File", 1600, m);
        std::vector<int> large;
        for (const auto& g : layout.groups)
            for (const auto& box : g.controls)
                if (box.large && box.item->def->kind != ui::RibbonControlKind::Button)
                    large.push_back(box.item->id);
        EXPECT_EQ(large, c.popups) << c.tab;
    }
}

// Compares the whole list for each mode, order included. Separators become 0, so their places are
// checked along with the commands.
TEST(Backstage, EntriesOfTheApplicationModes)
{
    auto ids = [](bool reader) {
        std::vector<int> out;
        for (const auto& e : ui::BackstageEntries(reader))
            out.push_back(e.kind == ui::BackstageEntry::Kind::Separator ? 0 : e.id);
        return out;
    };
    EXPECT_EQ(ids(false), (std::vector<int>{40418, 40419, 40512, 40420, 0, 8913, 8912, 8068, 0, 821, 8914, 33400, 57665}));
    // The reader's list lacks 40418, 40512, 40420 and 8912, and the separator that followed 40420
    // now follows 40419.
    EXPECT_EQ(ids(true), (std::vector<int>{40419, 0, 8913, 8068, 0, 821, 8914, 33400, 57665}));
}

// Checks which export commands are offered, and in what order, for a document kind, a set of
// definitions, a locale and the reader mode.
TEST(Backstage, ExportTargetsInListOrderWithTheirCommands)
{
    EnglishStrings strings;
    const ui::CustomExportDefinition custom{L"Agency", 0, L"Agency files", L"agx"};
    const ui::CustomExportDefinition pdf{L"PDF", 3, L"", L""}, ppt{L"PPT", 4, L"", L""};
    // A definition without a name gives no target but still uses up a number: in the row that
    // starts with it, the two named definitions get 40161 and 40162, not 40160.
    const ui::CustomExportDefinition unnamed{L"", 0, L"", L""};
    struct Case {
        std::vector<ui::CustomExportDefinition> defs;
        const wchar_t* locale;
        bool reader;
        int kind;
        std::vector<int> commands;
        bool preselect;
    } cases[] = {
        {{}, L"en-US", false, 7, {40011, 40049, 40107}, true},
        {{}, L"de-DE", false, 7, {40049, 40107}, true},
        {{}, L"en-us", true, 7, {40011}, true},
        {{custom}, L"en-US", false, 7, {40160, 40107}, true}, // neither standard allowed
        {{custom, pdf, ppt}, L"en-US", false, 7, {40160, 40049, 40011, 40107}, true},
        {{unnamed, custom, custom, pdf}, L"en-US", true, 7, {40161, 40011, 40162}, true},
        {{pdf, ppt}, L"en-US", false, 7, {40011, 40049, 40107}, true},
        {{custom}, L"en-US", false, 1, {40104, 40105}, false},
        {{custom}, L"en-US", false, 8, {}, false},
    };
    for (const Case& c : cases) {
        const ui::ExportTargetList list = ui::ExportTargets(c.kind, true, c.defs, c.locale, c.reader, L"CA", L"1.0");
        std::vector<int> commands;
        for (const auto& t : list.targets)
            commands.push_back(t.command);
        EXPECT_EQ(commands, c.commands) << c.defs.size() << " " << c.reader << " " << c.kind;
        EXPECT_EQ(list.preselect, c.preselect);
    }
    // The description is filled from three values: the formset's name, its version and the
    // definition's text, here CA, 1.0 and "Agency files".
    const auto list = ui::ExportTargets(7, true, {custom}, L"en-US", false, L"CA", L"1.0");
    EXPECT_EQ(list.targets[0].description,
              L"This is a custom export target defined by the formset CA (1.0). It allows you to export Agency files.");
    // With false as the second argument the list is empty, although the same document kind gives
    // three targets above. The line after it needs a single pass over the text: replacing one mark
    // after another would turn "%1-%2-%3" into "%2-%2-%3" and then "b-b-%3".
    EXPECT_TRUE(ui::ExportTargets(7, false, {}, L"en-US", false, L"", L"").targets.empty());
    // Values are plain text: a "%1" inside one is not filled again.
    EXPECT_EQ(ui::FillExportDescription(L"%1-%2-%3", {L"%2", L"b", L"%%"}), L"%2-b-%%");
}

// Covers which help buttons appear and where a window of a given height places them.
TEST(Backstage, HelpButtonsAndTheirGrid)
{
    auto commands = [](bool reader, bool qs, bool rn, bool at) {
        std::vector<int> out;
        for (const auto& b : ui::HelpButtons(reader, qs, rn, at))
            out.push_back(b.command);
        return out;
    };
    EXPECT_EQ(commands(false, true, true, true), (std::vector<int>{33145, 40157, 40158, 40647, 41096, 40648, 57664}));
    // Reader mode drops 33145, 40157 and 40647 even with the other three arguments set.
    EXPECT_EQ(commands(true, true, true, true), (std::vector<int>{40158, 41096, 40648, 57664}));
    EXPECT_EQ(commands(false, false, true, false).front(), 40157);
    struct Case {
        // Cells are 120 apart down a column and 260 apart between columns, starting at y = 72. The
        // heights sit at the limit for a third row: its cell would run from 312 to 432, so 432
        // still gives two rows and 433 gives three. At 100 not even one cell fits; each button
        // then gets a column of its own, and the first stands at x = 293 instead of 33.
        int cy;
        std::vector<POINT> cells;
    } cases[] = {
        {313, {{33, 72}, {33, 192}, {293, 72}, {293, 192}}},
        {432, {{33, 72}, {33, 192}, {293, 72}, {293, 192}}},
        {433, {{33, 72}, {33, 192}, {33, 312}, {293, 72}}},
        {100, {{293, 72}, {33 + 520, 72}, {33 + 780, 72}, {33 + 1040, 72}}},
    };
    for (const Case& c : cases) {
        const std::vector<POINT> got = ui::HelpGridPositions(4, c.cy);
        // Stops the test on a wrong count before the loop indexes the expected cells.
        ASSERT_EQ(got.size(), c.cells.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].x == c.cells[i].x && got[i].y == c.cells[i].y) << c.cy << " #" << i;
    }
}

// Uses real files to check that only regular files are listed, and then the folder and page lists
// built from paths.
TEST(Backstage, RecentDocumentsSkipMissingFilesFoldersAndFifosKeepingIndexes)
{
    TempDir dir;
    const std::filesystem::path a = dir.path() / "a.vqs", b = dir.path() / "b.vqs", fifo = dir.path() / "pipe.vqs";
    std::ofstream(a) << "x";
    std::ofstream(b) << "x";
    // Must succeed, or the entry would just be a missing file and the test would pass without
    // trying a FIFO. The case matters because opening a FIFO for reading normally blocks until a
    // writer appears.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // In order: a file, an empty name, a missing file, a folder, a FIFO, a file. Only positions 0
    // and 5 should remain.
    const std::vector<std::wstring> names{a.wstring(), L"", (dir.path() / "gone.vqs").wstring(),
                                          dir.path().wstring(), fifo.wstring(), b.wstring()};
    const auto items = ui::ListRecentDocuments(names);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].index, 0);
    EXPECT_EQ(items[0].name, L"a.vqs");
    // The index is the position in the list passed in, not among the items kept, so it still
    // identifies the original entry after four were skipped.
    EXPECT_EQ(items[1].index, 5);
    EXPECT_EQ(items[1].folder, dir.path().wstring() + L"/");

    // Two recent folders give four items: the folders themselves, one of kind 4, and the documents
    // folder. The name 2024 is found despite the slash at the end of its path, and the documents
    // path gets a closing slash.
    const auto folders = ui::ComputerFolderItems({L"/cases/2024/", L"/cases/"}, L"/home/u/Documents");
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].text, L"2024");
    EXPECT_EQ(folders[2].kind, 4);
    EXPECT_EQ(folders[3].detail, L"/home/u/Documents/");
    // Without recent folders a single item remains, so the other extra item depends on there being
    // some.
    EXPECT_EQ(ui::ComputerFolderItems({}, L"/d").size(), 1u);
    EXPECT_EQ(ui::OpenPageTargets(L"").size(), 4u);
    EXPECT_EQ(ui::OpenPageTargets(L"/c").at(1).data, 1u);
    EXPECT_EQ(ui::SaveAsPageTargets(L"/c").at(1).iconId, 41053);
}

} // namespace
