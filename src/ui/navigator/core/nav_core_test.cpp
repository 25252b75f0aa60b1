/*
 * Checks the navigator's window-free functions, mostly through tables of inputs and expected
 * results that one loop runs through. Two helpers build the inputs: a list of forms with chosen
 * hidden flags, and a small packed DIB whose pixels encode their own position. The loops stream
 * the case's label, index or inputs into most checks, so that a failure points to its row. The
 * tests share no state and can run in any order.
 */
#include "ui/navigator/core/nav_core.h"

#include <gtest/gtest.h>

namespace {

using navcore::NavScene;

// Each pair is a form's id and its hidden flag. The braces fill NavScene by position (id, type,
// name, label, hidden), so reordering its fields would break this helper.
std::vector<NavScene> NavForms(std::initializer_list<std::pair<uint32_t, bool>> idsHidden)
{
    std::vector<NavScene> forms;
    for (const auto& [id, hidden] : idsHidden)
        forms.push_back({id, 1, L"F" + std::to_wstring(id), L"", hidden});
    return forms;
}

// The fallback rows are the subtle ones. With forms 1, 2, 3 where 2 and 3 are hidden, deleting 1
// finds nothing visible after it and takes index 3 - 2 = 1, form 2, although it is hidden. When
// that index is the deleted form itself, 0 is expected.
TEST(NavCore, FormDeleteSuccessors)
{
    struct Case {
        const char* what;
        std::vector<NavScene> forms;
        uint32_t deleted, successor;
    } cases[] = {
        {"the next form", NavForms({{1, false}, {2, false}, {3, false}}), 1, 2},
        {"hidden forms are stepped over", NavForms({{1, false}, {2, true}, {3, false}}), 1, 3},
        {"the last takes the one before it", NavForms({{1, false}, {2, false}, {3, false}}), 3, 2},
        {"second to last takes the last", NavForms({{1, false}, {2, false}, {3, false}}), 2, 3},
        {"all following hidden: the one before the last", NavForms({{1, false}, {2, true}, {3, true}}), 1, 2},
        {"that is the form itself: nothing", NavForms({{1, false}, {2, false}, {3, true}}), 2, 0},
        {"the only form: nothing", NavForms({{1, false}}), 1, 0},
        {"a form not listed: nothing", NavForms({{1, false}, {2, false}}), 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navcore::FormDeleteSuccessor(c.forms, c.deleted), c.successor) << c.what;
}

TEST(NavCore, NeighboursOfDeletedScenesAndAttachments)
{
    // Each entry is ((index, count), expected). In a list of three the last index, 2, goes back to
    // 1, while 3 is already past the end and gives -1 like a negative index.
    const std::pair<std::pair<int, int>, int> neighbours[] = {
        {{0, 3}, 1}, {{1, 3}, 2}, {{2, 3}, 1}, {{0, 1}, -1}, {{3, 3}, -1}, {{-1, 3}, -1}};
    for (const auto& [in, out] : neighbours)
        EXPECT_EQ(navcore::NeighbourIndex(in.first, in.second), out) << in.first << "/" << in.second;
    const std::vector<std::wstring> ids{L"a", L"b", L"c"};
    EXPECT_EQ(navcore::AttachmentSuccessor(ids, L"a"), L"b");
    EXPECT_EQ(navcore::AttachmentSuccessor(ids, L"c"), L"b");
    // A sole attachment has no neighbour, which gives the same empty answer as an id that is not
    // listed.
    EXPECT_EQ(navcore::AttachmentSuccessor({L"a"}, L"a"), L"");
    EXPECT_EQ(navcore::AttachmentSuccessor(ids, L"x"), L"");
}

TEST(NavCore, CaseFormMoves)
{
    // Form 2 is hidden between 1 and 3, so moves in both directions have to step over it.
    const auto forms = NavForms({{1, false}, {2, true}, {3, false}, {4, false}});
    struct Case {
        uint32_t id;
        int step;
        bool moves;
        uint32_t before;
        bool toEnd;
    } cases[] = {
        {1, -1, false, 0, false},   // nothing above the first
        {3, -1, true, 1, false},    // up over the hidden form
        {1, 1, true, 4, false},     // down: before the one after the next
        {3, 1, true, 0, true},      // next is the last: to the end
        {4, 1, true, 0, true},      // the last stays last, after every scene
        {3, -32767, false, 0, false},
        {3, 32767, false, 0, false},
        {9, 1, false, 0, false},
    };
    // All three fields are compared, so a refused move must also leave beforeId at 0 and toEnd
    // false. The large steps are refused here: only PlanSceneMove reads them as top and bottom.
    for (const Case& c : cases) {
        const navcore::FormMovePlan plan = navcore::PlanCaseFormMove(forms, c.id, c.step);
        EXPECT_EQ(plan.moves, c.moves) << c.id << " " << c.step;
        EXPECT_EQ(plan.beforeId, c.before) << c.id << " " << c.step;
        EXPECT_EQ(plan.toEnd, c.toEnd) << c.id << " " << c.step;
    }
    // From here on the arguments are index, count and step, and the result is an index. The top
    // step takes index 2 to 0.
    EXPECT_EQ(navcore::PlanSceneMove(2, 4, -32767), 0);
    EXPECT_EQ(navcore::PlanSceneMove(1, 4, 32767), 3);
    EXPECT_EQ(navcore::PlanSceneMove(1, 4, 1), 2);
    EXPECT_EQ(navcore::PlanSceneMove(0, 4, -1), std::nullopt);
    EXPECT_EQ(navcore::PlanSceneMove(3, 4, 1), std::nullopt);
    // Already at the top, so the target equals the index and there is no move to make.
    EXPECT_EQ(navcore::PlanSceneMove(0, 4, -32767), std::nullopt);
}

TEST(NavCore, AttachmentMovesAndNames)
{
    const std::vector<std::wstring> images{L"i1", L"i2", L"i3"}, others{L"o1"};
    // The first image has nothing above it, so only the two down commands apply.
    EXPECT_EQ(navcore::AttachmentMoveCommands(images, others, L"i1"), (std::vector<int>{40031, 40033}));
    // The expected list is ascending, which relies on the function sorting its result.
    EXPECT_EQ(navcore::AttachmentMoveCommands(images, others, L"i2"), (std::vector<int>{40030, 40031, 40032, 40033}));
    EXPECT_EQ(navcore::AttachmentMoveCommands(images, others, L"i3"), (std::vector<int>{40030, 40032}));
    // "o1" is alone in its own list. It would be offered the up commands if the two lists were
    // treated as one.
    EXPECT_TRUE(navcore::AttachmentMoveCommands(images, others, L"o1").empty());
    EXPECT_TRUE(navcore::AttachmentMoveCommands(images, others, L"zz").empty());

    // Columns are scene name, file path, expected text and expected extension. The second row has
    // a dot in a folder name, which must not be taken for an extension, and shows that the
    // extension keeps its capitals. In the third, a backslash path to a file without a dot gives
    // none.
    struct Case {
        const wchar_t *name, *file, *text, *ext;
    } cases[] = {
        {L"crash.scene.jpg", L"/p/x.png", L"crash.scene", L"jpg"},
        {L"crash", L"/photos/in.dir/crash.JPG", L"crash", L"JPG"},
        {L"crash", L"C:\\photos\\crash", L"crash", L""},
        {L"crash", L"", L"crash", L""},
    };
    for (const Case& c : cases) {
        const navcore::RenameParts parts = navcore::SplitAttachmentName(c.name, c.file);
        EXPECT_EQ(parts.text, c.text) << c.name;
        EXPECT_EQ(parts.extension, c.ext) << c.name;
        // Joins a new text to the extension just split off, as a rename does; without an extension
        // no dot may be added.
        EXPECT_EQ(navcore::JoinAttachmentName(L"new", parts.extension), parts.extension.empty() ? L"new" : L"new." + parts.extension);
    }
}

TEST(NavCore, FormRowsLayoutAndHighlighting)
{
    // An icon's properties as the pane reads them: forms and diagrams without SVG open
    // in the legacy editor when they must; attachments open under their label.
    const struct {
        // The nine texts follow the field order of NavItemProps: kind, key, name, text3, text4,
        // menu, label, view, linked.
        navcore::NavItemProps item;
        bool formEntry, web;
        int kind;
        const wchar_t *name, *text3;
        int menu, view;
        bool evidence;
    } cases[] = {
        {{L"2", L"1", L"Page", L"0", L"", L"113", L"Page 1", L"0", L""}, true, false, navcore::kKindForm, L"Page", L"", 113, 0, false},
        {{L"2", L"1", L"Page", L"0", L"", L"2587", L"Page", L"0", L""}, false, false, navcore::kKindLegacy, L"Page", L"", 2587, 0, false},
        {{L"16", L"4", L"Plan", L"1", L"Page", L"2582", L"Plan", L"0", L""}, true, true, navcore::kKindWebDiagram, L"Plan", L"1", 2582, 0, false},
        {{L"16", L"3", L"Sketch", L"", L"", L"2609", L"Sketch", L"", L""}, true, false, navcore::kKindLegacy, L"Sketch", L"", 2609, 0, false},
        {{L"16", L"4", L"Plan", L"1", L"Page", L"2583", L"North", L"2", L""}, true, true, navcore::kKindWebDiagram, L"Plan", L"1", 2583, 2, false},
        {{L"32", L"9", L"Narrative", L"1", L"Page", L"0", L"Narrative", L"0", L""}, false, false, navcore::kKindRichText, L"Narrative", L"1", 0, 0, false},
        {{L"64", L"{G}", L"{G}", L"", L"", L"", L"photo.jpg", L"", L"1"}, true, false, navcore::kKindAttachment, L"photo.jpg", L"", 0, 0, true},
    };
    // Keeps the rows in table order, so the lookups below can expect table indexes.
    std::vector<navcore::NavRow> rows;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const navcore::NavRow r = navcore::RowFromItem(cases[i].item, cases[i].formEntry, cases[i].web);
        EXPECT_EQ(r.kind, cases[i].kind) << i;
        // The key passes through as text: it may be a number or, for an attachment, a Guid.
        EXPECT_EQ(r.id, cases[i].item.key) << i;
        EXPECT_EQ(r.name, cases[i].name) << i;
        EXPECT_EQ(r.caption, cases[i].item.label) << i;
        // A further text of "0" in the table is expected back as empty, while "1" is kept.
        EXPECT_EQ(r.text3, cases[i].text3) << i;
        EXPECT_EQ(r.menuId, cases[i].menu) << i;
        EXPECT_EQ(r.view, cases[i].view) << i;
        EXPECT_EQ(r.evidence, cases[i].evidence) << i;
        rows.push_back(r);
    }
    // A diagram's saved view is found by its view number, a rich text by its form.
    EXPECT_EQ(navcore::FindNavRow(rows, navcore::kKindWebDiagram, L"4", 0, L""), 2);
    // Rows 2 and 4 have the same kind and id, so only the view number tells them apart.
    EXPECT_EQ(navcore::FindNavRow(rows, navcore::kKindWebDiagram, L"4", 2, L""), 4);
    // The right kind and id are not enough: neither row has view 1.
    EXPECT_EQ(navcore::FindNavRow(rows, navcore::kKindWebDiagram, L"4", 1, L""), -1);
    EXPECT_EQ(navcore::FindNavRow(rows, navcore::kKindRichText, L"9", 0, L"1"), 5);
    // Row 5 has the id but belongs to form "1", so form "2" finds nothing.
    EXPECT_EQ(navcore::FindNavRow(rows, navcore::kKindRichText, L"9", 0, L"2"), -1);
    // Id "3" does exist, in row 3, but that row became a legacy one, so a search by the form kind
    // misses it.
    EXPECT_EQ(navcore::FindNavRow(rows, navcore::kKindForm, L"3", 0, L""), -1);

    // Row height is 8 + 100 + 20 = 128, the number used in the checks that follow.
    const navcore::NavRowBox box = navcore::LayoutNavRow(2, 200, 100, 20);
    EXPECT_EQ(box.y, 2 * 128);
    EXPECT_EQ(box.iconX, 50);
    EXPECT_EQ(box.iconY, 2 * 128 + 8);
    EXPECT_EQ(box.captionY, box.iconY + 100);
    EXPECT_EQ(navcore::LayoutNavRow(0, 60, 100, 20).iconX, 0); // a narrow pane keeps the icon at the left
    EXPECT_EQ(navcore::NavRowAt(box.y + 1, 3, 100, 20), 2);
    // 384 is the first position below three rows: 384 / 128 = 3, which is no longer under the row
    // count.
    EXPECT_EQ(navcore::NavRowAt(3 * 128, 3, 100, 20), -1);
    EXPECT_EQ(navcore::NavRowAt(-1, 3, 100, 20), -1);
    EXPECT_EQ(navcore::NavContentHeight(3, 100, 20), 384);
}


TEST(NavCore, DeviceTreeModes)
{
    // The root's and Browse's texts are looked for inside the item's text.
    const struct {
        bool hasItem;
        const wchar_t* text;
        navcore::AttachMode mode;
    } cases[] = {
        {false, L"", navcore::kAttachNone},
        {true, L"Attachments", navcore::kAttachRoot},
        {true, L"Browse", navcore::kAttachBrowse},
        {true, L"Canon EOS", navcore::kAttachDevice},
        {true, L"Attachments camera", navcore::kAttachRoot},   // a device named with the root's word
        {true, L"Browse-o-matic 2000", navcore::kAttachBrowse}, // or with Browse's
        {true, L"", navcore::kAttachDevice},
    };
    // Every case uses the same root and browse texts. An empty item text contains neither, so it
    // counts as a device as long as an item is selected.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(navcore::AttachModeOf(cases[i].hasItem, cases[i].text, L"Attachments", L"Browse"), cases[i].mode) << i;
}

// A packed DIB of width x height pixels, bits 24 or 32, rows bottom-up unless height is
// negative; pixel (x, y) counted from the top is (x, y, 7) as red, green, blue.
std::vector<uint8_t> Dib(int width, int height, int bits, uint32_t colours = 0)
{
    const int rows = height < 0 ? -height : height;
    // Same padding rule as in DibToRgb, so that both sides agree on where a row starts.
    const size_t stride = (size_t(width) * size_t(bits / 8) + 3) & ~size_t(3);
    // Zero filling does part of the work: the compression field stays 0, which the reader
    // requires, and the colour table and row padding need no writing.
    std::vector<uint8_t> dib(40 + colours * 4 + stride * size_t(rows), 0);
    // Writes the low byte first, the byte order of DIB fields.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    // A negative height keeps its bit pattern through the unsigned cast, and the reader turns it
    // back into a signed number.
    put32(8, uint32_t(height));
    dib[12] = 1;
    dib[14] = uint8_t(bits);
    put32(32, colours);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            // Mirrors the reader's row choice: with a positive height, top row 0 is written to the
            // last stored row.
            uint8_t* px = dib.data() + 40 + colours * 4 + stride * size_t(height < 0 ? y : rows - 1 - y) +
                          size_t(x) * size_t(bits / 8);
            // The bytes are stored as blue, green, red, so x ends up as red and y as green.
            px[0] = 7, px[1] = uint8_t(y), px[2] = uint8_t(x);
        }
    return dib;
}

TEST(NavCore, IconPixelsAreReadFromPackedDibs)
{
    // The accepted pictures are all 3 x 2, since the checks in the loop assume that size.
    const struct {
        std::vector<uint8_t> dib;
        bool ok;
    } cases[] = {
        {Dib(3, 2, 24), true},      // bottom-up, rows padded to 12 bytes
        {Dib(3, -2, 24), true},     // top-down
        {Dib(3, 2, 32), true},
        {Dib(3, 2, 24, 2), true},   // a colour table before the bits
        {Dib(3, 2, 8), false},      // palette pictures are not icons here
        {Dib(0, 2, 24), false},
        {Dib(3, 0, 24), false},
        {std::vector<uint8_t>(39, 0), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // -1 can never be a real size, so finding it afterwards shows that a refused DIB left the
        // outputs alone.
        int w = -1, h = -1;
        std::vector<uint8_t> rgb;
        // An assertion that stops the test, because the pixel checks below would otherwise read
        // from an empty buffer.
        ASSERT_EQ(navcore::DibToRgb(cases[i].dib, w, h, rgb), cases[i].ok) << i;
        if (!cases[i].ok) {
            EXPECT_EQ(w, -1) << i;
            continue;
        }
        ASSERT_EQ(w, 3);
        ASSERT_EQ(h, 2);
        // Two rows of three pixels, three bytes each, with the stored padding gone: 2 * 3 * 3 =
        // 18.
        ASSERT_EQ(rgb.size(), 18u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = &rgb[size_t(y * 3 + x) * 3];
                // Each pixel must name its own place, so flipped rows, swapped colours or a wrong
                // stride would all show up here.
                EXPECT_EQ(std::vector<int>({p[0], p[1], p[2]}), std::vector<int>({x, y, 7})) << i;
            }
    }
    // Bits cut short.
    std::vector<uint8_t> cut = Dib(3, 2, 24);
    // The byte removed is only padding of the last stored row, yet the DIB is refused: the reader
    // wants every row at its full 12 bytes.
    cut.pop_back();
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    EXPECT_FALSE(navcore::DibToRgb(cut, w, h, rgb));
}

TEST(NavCore, IconsShrinkIntoTheirSquareKeepingTheirShape)
{
    // The first two rows check both orientations: 54 * 44 / 100 is 23.76, rounded to 24. A 32 x 32
    // picture already fits and is not enlarged. The short side of 500 x 1 would scale to 0 and is
    // held at 1, and an empty size is treated as 1 x 1.
    const struct {
        int w, h, side, outW, outH;
    } cases[] = {
        {100, 54, 44, 44, 24}, {54, 100, 44, 24, 44}, {32, 32, 44, 32, 32}, {500, 1, 44, 44, 1}, {0, 0, 44, 1, 1},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        navcore::FitInSquare(c.w, c.h, c.side, w, h);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.outW, c.outH)) << c.w << "x" << c.h;
    }
}

} // namespace

TEST(NavCore, LabelFontHeightFollowsDpiAndTouchMode)
{
    // At 96 dpi in touch mode, (768 + 28) / 56 gives 14 pixels, read back as 10.5 points and cut
    // to 10, hence -200. The heights therefore do not grow steadily with the resolution: 120 dpi
    // without touch gives less than 96.
    struct Case {
        int dpi;
        bool touch;
        int height;
    } cases[] = {
        {96, false, -160}, {120, false, -140}, {144, false, -160},
        {96, true, -200},  {120, true, -200},  {0, false, -160},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navcore::NavLabelFontHeight(c.dpi, c.touch), c.height) << c.dpi << (c.touch ? " touch" : "");
}

TEST(NavCore, FormsWindowTakesAtMostHalfOfTheSpaceBelowItsCaption)
{
    // Caption bottom 26, limit 430: half of (430 - 26 - 4) is 200.
    struct Case {
        // The wanted height is the larger of frameHeight / 10 and content + 4. For 2010 that is
        // 201, one more than the 200 available, so the height is cut and the scroll bar is
        // expected even though the content is only 50.
        int frameHeight, content, height;
        bool scrollBar;
    } cases[] = {
        {1000, 50, 100, false},  // a tenth of the frame, whatever few forms there are
        {2000, 50, 200, false},  // a tenth that just fits
        {2010, 50, 200, true},   // a tenth that does not: the half, scrolled
        {500, 196, 200, false},  // the content and its margin fit exactly
        {500, 600, 200, true},
    };
    for (const Case& c : cases) {
        const navcore::NavFormsHeight got = navcore::NavFormsWindowHeight(c.frameHeight, c.content, 26, 430);
        EXPECT_EQ(got.height, c.height) << c.frameHeight << " " << c.content;
        EXPECT_EQ(got.scrollBar, c.scrollBar) << c.frameHeight << " " << c.content;
    }
    // The limit lies above the caption's bottom, so the space comes out negative and the height
    // must stop at 0.
    EXPECT_EQ(navcore::NavFormsWindowHeight(1000, 50, 26, 20).height, 0);
}
