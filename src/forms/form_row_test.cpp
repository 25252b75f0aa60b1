/*
 * Exercises form rows on a small crash form holding a repeating Vehicle row and a single Notes row
 * below it. The command tests call a row's own operations or go through FormRowCommands, then find
 * rows by key and items by qualified name to check order, numbering and position. Where a test
 * calls the row operations directly, it links the form again before reading names and counts. The
 * remaining tests build rows without a workbook and check archive formats, pixels drawn in each
 * output mode, and classification colours.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "core/file_util.h"
#include "forms/cmd_recalc_form_rows.h"
#include "forms/form_row_fixture.h"
#include "shapes/drawing_context.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"

using row_test::kRowHeight;
using row_test::RowWorld;

namespace {
// The row commands find their target through ids, layer first and then shape. Such a path keeps
// naming the same shape after its row has moved to another key.
std::vector<uint32_t> PathOf(kLayer& layer, kShape* s) { return {uint32_t(layer.GetId()), uint32_t(s->GetId())}; }
} // namespace

// Building the fixture is enough to get linked rows, since nothing is linked here by hand. Items
// are then reachable as row name, colon, item name.
TEST(FormRow, LinkingNamesAndNumbersTheOccurrences)
{
    RowWorld w;
    fiFormRow* v = w.Row(L"0");
    ASSERT_TRUE(v);
    // The repeating row carries its index in the name even while it occurs once; Notes, which does
    // not repeat, keeps a bare name.
    EXPECT_EQ(v->GetName(), L"Vehicle[0]");
    EXPECT_EQ(v->GetPropertyInt(RowProp::RowIndex), 0);
    EXPECT_EQ(v->GetPropertyInt(RowProp::RowCount), 1);
    EXPECT_FALSE(v->GetProperty(ItemProp::Guid).empty());
    EXPECT_TRUE(w.Item(L"Vehicle[0]:Make"));
    EXPECT_TRUE(w.Item(L"Notes:Note"));
    EXPECT_EQ(w.Row(L"1")->GetName(), L"Notes");
}

TEST(FormRow, InsertCloneAndDeleteOccurrences)
{
    RowWorld w;
    auto res = w.Res(w.form);
    fiFormRow* first = w.Row(L"0");
    first->GetStyle(); // the row stays alive through the insert
    fiFormRow* added = first->Exec_InsertRow(res);
    ASSERT_TRUE(added);
    // Names, indexes and counts are read only after this link pass, which brings them into line
    // with the new keys. The same call follows each later change in this test.
    w.Link();
    // The new occurrence takes the place; the old one and everything below move down.
    EXPECT_EQ(added->GetProperty(RowProp::RowKey), L"0");
    EXPECT_EQ(first->GetProperty(RowProp::RowKey), L"1");
    // Heights run downwards into negative values from a first row at 0, so the row with top-level
    // key n has its top at -n * kRowHeight as long as the rows are equally high.
    EXPECT_EQ(first->Top(), -kRowHeight);
    EXPECT_EQ(w.Row(L"2")->GetName(), L"Notes");
    EXPECT_EQ(w.Row(L"2")->Top(), -2 * kRowHeight);
    EXPECT_EQ(first->GetName(), L"Vehicle[1]");
    EXPECT_EQ(first->GetPropertyInt(RowProp::RowCount), 2);
    // The row's shapes lie on two layers. The insert has to bring the line shape along as well,
    // which makes one line for each of the two occurrences.
    EXPECT_EQ(w.Lines().GetShapes().Shapes().size(), 2u);

    // The text marks this occurrence, so that a clone, which takes over the values, can be told
    // from a plain insert. The clone goes below its source: the source has key 1, the copy gets 2
    // and Notes moves to 3.
    w.Item(L"Vehicle[1]:Make")->SetText(nullptr, {}, L"Volvo");
    fiFormRow* copy = first->Exec_CloneRow(res);
    ASSERT_TRUE(copy);
    w.Link();
    EXPECT_EQ(copy->GetProperty(RowProp::RowKey), L"2");
    EXPECT_EQ(copy->Top(), -2 * kRowHeight);
    EXPECT_EQ(w.Item(L"Vehicle[2]:Make")->GetDataText(), L"Volvo");
    EXPECT_EQ(w.Row(L"3")->Top(), -3 * kRowHeight);

    // Although called on the first row, this adds after the last occurrence of the same row and
    // not at the end of the form: keys 0 to 2 are taken, the new one gets 3, and Notes goes on to
    // 4.
    fiFormRow* bottom = w.Row(L"0")->Exec_InsertRowAtBottom(res);
    ASSERT_TRUE(bottom);
    w.Link();
    EXPECT_EQ(bottom->GetProperty(RowProp::RowKey), L"3");
    EXPECT_EQ(bottom->GetPropertyInt(RowProp::RowCount), 4);
    EXPECT_EQ(w.Row(L"4")->GetName(), L"Notes");

    // Deleting the middle occurrence closes the gap and renumbers.
    w.Row(L"1")->Exec_DeleteRow(res);
    // Key 1 was the row held in first, so that pointer is not used again. The clone moves up from
    // 2 to 1 and brings its Volvo along, the bottom row moves from 3 to 2, and Notes from 4 to 3.
    w.Link();
    EXPECT_EQ(w.Row(L"1")->GetName(), L"Vehicle[1]");
    EXPECT_EQ(w.Item(L"Vehicle[1]:Make")->GetDataText(), L"Volvo");
    EXPECT_EQ(w.Row(L"1")->Top(), -kRowHeight);
    EXPECT_EQ(w.Row(L"3")->GetName(), L"Notes");
    EXPECT_EQ(w.Row(L"3")->Top(), -3 * kRowHeight);
    EXPECT_EQ(w.Row(L"0")->GetPropertyInt(RowProp::RowCount), 3);
}

// A row's shapes are copied under a new key only when both keys name a row; the result
// is the row's height, or 0 with nothing copied.
TEST(FormRow, CopyingARowNeedsBothKeys)
{
    // The copying works on a bare drawing with no workbook around it. Key 7 names no row in the
    // form, so it has the same outcome as an empty source key.
    kDrawing master(L"Crash", DgmScale(2, 2, 48.0, 100));
    row_test::BuildCrashForm(master);
    const struct {
        const wchar_t* from;
        const wchar_t* to;
        int32_t height;
        size_t lines, entries;
    } cases[] = {
        {L"0", L"0.1", row_test::kRowHeight, 1, 2},
        {L"0", L"", 0, 0, 0},
        {L"", L"2", 0, 0, 0},
        {L"7", L"2", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
        // The lists are fresh for each case, because their sizes are compared with the number of
        // shapes that this one call hands back.
        std::vector<kShape*> lines, entries;
        EXPECT_EQ(master.Form_CloneRowShapes(CRowKey(c.from), CRowKey(c.to), -5000, nullptr, lines, entries, nullptr),
                  c.height);
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(entries.size(), c.entries);
        for (kShape* s : entries)
            EXPECT_EQ(s->GetProperty(RowProp::RowKey), c.to);
        // The copies were not put into a layer. They belong to the caller, who has to delete them
        // from both lists.
        for (kShape* s : lines)
            delete s;
        for (kShape* s : entries)
            delete s;
    }
    // A row that the formset keys otherwise is not copied with its items: no copy carries
    // the old key, so the result is 0 although the items went over.
    row_test::RowWorld w;
    w.Row(L"1")->SetProperty(34972, L"9");
    std::vector<kShape*> lines, entries;
    EXPECT_EQ(w.form->Form_CloneRowShapes(CRowKey(L"1"), CRowKey(L"2"), -5000, nullptr, lines, entries, nullptr), 0);
    // A result of 0 does not mean that the lists are empty. The one item copied here still has to
    // be freed by the caller.
    EXPECT_EQ(entries.size(), 1u);
    for (kShape* s : entries)
        delete s;
}

TEST(FormRow, MovesKeepTheLayoutOfTheRow)
{
    RowWorld w;
    auto res = w.Res(w.form);
    w.Row(L"0")->Exec_InsertRow(res);
    w.Row(L"0")->Exec_InsertRow(res);
    w.Link();
    // Each occurrence gets its starting index as text. The text travels with the shapes while the
    // names are given out anew, so the two together show which row went where.
    for (int i = 0; i < 3; ++i)
        w.Item(L"Vehicle[" + std::to_wstring(i) + L"]:Make")->SetText(nullptr, {}, std::to_wstring(i));

    // The snapshot serves as the reference for the moves that must change nothing. Its size is
    // compared again at the end, after the real moves.
    const auto before = w.Snapshot();
    w.Row(L"0")->Exec_MoveRow(res, -32767); // the first to the top: nothing changes
    w.Row(L"0")->Exec_MoveRow(res, -1);     // no row above the first
    w.Row(L"2")->Exec_MoveRow(res, 1);      // none below the last
    w.Link();
    EXPECT_EQ(w.Snapshot(), before);

    kShape* make0 = w.Item(L"Vehicle[0]:Make");
    // The distance from the item to the top of its row is taken before the move. Moving a row has
    // to shift its items by the same amount as the row, so the distance must come out equal under
    // the new key.
    const int32_t offsetInRow = make0->GetBounds().top - w.Row(L"0")->Top();
    w.Row(L"0")->Exec_MoveRow(res, 1);
    w.Link();
    EXPECT_EQ(make0->GetProperty(RowProp::RowKey), L"1");
    EXPECT_EQ(w.Item(L"Vehicle[1]:Make")->GetDataText(), L"0");
    EXPECT_EQ(w.Item(L"Vehicle[0]:Make")->GetDataText(), L"1");
    EXPECT_EQ(w.Row(L"1")->Top(), -kRowHeight);
    EXPECT_EQ(make0->GetBounds().top - w.Row(L"1")->Top(), offsetInRow);

    // The large step goes past the last occurrence and stops there. The texts read 1, 0, 2 before
    // this move and 0, 2, 1 after it, so Vehicle[2] holds 1.
    w.Row(L"0")->Exec_MoveRow(res, 32767);
    w.Link();
    EXPECT_EQ(w.Item(L"Vehicle[2]:Make")->GetDataText(), L"1");
    EXPECT_EQ(w.Row(L"2")->Top(), -2 * kRowHeight);
    EXPECT_EQ(w.Row(L"3")->Top(), -3 * kRowHeight); // Notes stays below
    // Every id is still there once.
    EXPECT_EQ(w.Snapshot().size(), before.size());
}

// Collapsing has to keep enough to undo itself: the row remembers its old height, and its items
// note the key of the row that hid them. A second toggle uses this and clears it.
TEST(FormRow, TogglingCollapseTwiceRestoresTheLayout)
{
    RowWorld w;
    auto res = w.Res(w.form);
    w.Row(L"0")->Exec_InsertRow(res);
    w.Link();
    const auto before = w.Snapshot();
    fiFormRow* row = w.Row(L"0");
    row->Exec_ToggleCollapse(res);
    EXPECT_EQ(row->GetPropertyInt(RowProp::RowHeightExpanded), kRowHeight);
    // The collapsed row takes up no height, so the next one moves up from -kRowHeight to 0.
    EXPECT_EQ(w.Row(L"1")->Top(), 0);
    // The value is the key of the collapsed row, here row 0, and not a yes or no flag. An item
    // with such a mark fails Qry_NotCollapsed.
    EXPECT_EQ(w.Item(L"Vehicle[0]:Make")->GetProperty(RowProp::CollapsedBy), L"0");
    EXPECT_FALSE(w.Item(L"Vehicle[0]:Make")->Qry_NotCollapsed());
    row->Exec_ToggleCollapse(res);
    // The remembered height must be gone after expanding, not merely equal to the current one; the
    // snapshot below compares the layout itself.
    EXPECT_TRUE(row->GetProperty(RowProp::RowHeightExpanded).empty());
    EXPECT_TRUE(w.Item(L"Vehicle[0]:Make")->Qry_NotCollapsed());
    EXPECT_EQ(w.Snapshot(), before);
}

TEST(FormRow, RowCommandsRespectTheOccurrenceLimit)
{
    RowWorld w;
    kToolContext ctx;
    ctx.document = &w.document;
    ctx.workbook = &w.workbook;
    fiFormRow* row = w.Row(L"0");
    row->SetPropertyInt(RowProp::RowOccursMax, 2);
    // The path is taken once and used for all commands. The insert puts a new row at key 0 and
    // pushes the addressed item down to key 1, but its ids stay the same.
    auto path = PathOf(w.Entry(), w.Item(L"Vehicle[0]:Make"));
    // Execute gives 1 when the command changed the form and 0 when it was refused. No link call
    // follows it in this test, so the command has to leave the counts and names up to date itself.
    EXPECT_EQ(FormRowCommands::Execute(*w.form, path, FormRowCommands::kInsert, ctx), 1);
    EXPECT_EQ(w.Row(L"1")->GetPropertyInt(RowProp::RowCount), 2);
    // The inserted occurrence is built from the master form and did not get the limit set above on
    // the old row. Both rows are given it, so the refusals do not depend on which one is asked.
    w.Row(L"0")->SetPropertyInt(RowProp::RowOccursMax, 2);
    w.Row(L"1")->SetPropertyInt(RowProp::RowOccursMax, 2);
    for (int32_t code : {FormRowCommands::kInsert, FormRowCommands::kInsertAtBottom, FormRowCommands::kClone})
        EXPECT_EQ(FormRowCommands::Execute(*w.form, path, code, ctx), 0) << code;
    EXPECT_EQ(w.Row(L"2")->GetName(), L"Notes");
    // The command machine path: the drawing hands the command to the forms model.
    EXPECT_EQ(w.form->RecalcFormRows(path, FormRowCommands::kDelete, ctx), 1);
    EXPECT_EQ(w.Row(L"1")->GetName(), L"Notes");
    EXPECT_EQ(w.Row(L"0")->GetPropertyInt(RowProp::RowCount), 1);
}

// New occurrences are built from the master form, even for a clone. With no master registered,
// each of the three operations has to return null before it has touched the layout.
TEST(FormRow, OperationsWithoutTemplateChangeNothing)
{
    RowWorld w;
    w.globals.masterForms.clear();
    auto res = w.Res(w.form);
    const auto before = w.Snapshot();
    EXPECT_EQ(w.Row(L"0")->Exec_InsertRow(res), nullptr);
    EXPECT_EQ(w.Row(L"0")->Exec_CloneRow(res), nullptr);
    EXPECT_EQ(w.Row(L"0")->Exec_InsertRowAtBottom(res), nullptr);
    EXPECT_EQ(w.Snapshot(), before);
}

TEST(FormRow, ContextMenuOfTheOnlyOccurrence)
{
    RowWorld w;
    auto menu = w.Row(L"0")->CreateRowContextMenu();
    EXPECT_EQ(menu->menuId, 2612);
    // These entries are present but grayed while the row occurs once. Find returns null for an
    // absent entry, so the loop also relies on each of them being in the menu.
    for (int32_t c : {40503, 40501, 40505, 40502, 40506})
        EXPECT_TRUE(menu->Find(c)->grayed) << c;
    for (int32_t c : {40507, 40504, 40510})
        EXPECT_FALSE(menu->Find(c)->grayed) << c;
    w.Row(L"0")->SetPropertyInt(RowProp::FormRowSpecialUse, 1);
    menu = w.Row(L"0")->CreateRowContextMenu();
    // The special use removes this entry altogether instead of graying it, whereas 40503 stays in
    // the menu and stays grayed.
    EXPECT_EQ(menu->Find(40507), nullptr);
    EXPECT_TRUE(menu->Find(40503)->grayed);
}

// Three generations of the row format must still load. Schema 1 has no flags, so they read as 0.
// Schema 2 has them, and its auto-add bit is turned into the property value 20 and cleared. Schema
// 3 keeps the bit as it was stored.
TEST(FormRow, SchemaTwoAutoAddBitBecomesAProperty)
{
    for (uint8_t schema : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        fiFormRow src(WorldRect{0, 0, 10, -10}, L"R");
        src.RowFlags = RowFlag::ObsoleteAutoAdd | RowFlag::RowGuidInXml;
        CArchive ar;
        {
            // The record is written by hand in the order the reader expects: the schema byte, the
            // flags from schema 2 on, then the base class data.
            SerializeByte(ar, schema);
            if (schema >= 2) {
                uint32_t flags = src.RowFlags;
                SerializeOptionalUInt(ar, flags, schema, 2);
            }
            // The qualified call skips the row's own Serialize, which would put a second schema
            // header into the bytes.
            src.formItem::Serialize(ar);
        }
        fiFormRow back;
        CArchive in(ar.TakeStoredBytes());
        back.Serialize(in);
        if (schema == 1) {
            EXPECT_EQ(back.RowFlags, 0u);
            EXPECT_TRUE(back.GetProperty(RowProp::FormRowAutoAdd).empty());
        } else if (schema == 2) {
            EXPECT_EQ(back.RowFlags, RowFlag::RowGuidInXml);
            EXPECT_EQ(back.GetPropertyInt(RowProp::FormRowAutoAdd), 20);
        } else {
            EXPECT_EQ(back.RowFlags, RowFlag::ObsoleteAutoAdd | RowFlag::RowGuidInXml);
        }
    }
}

TEST(FormRow, ArchiveRoundTripKeepsFlagsAndSettings)
{
    fiFormRow row(WorldRect{0, 0, 5000, -1000}, L"Vehicle[0]");
    row.RowFlags = RowFlag::RowGuidInXml | RowFlag::RowSupPrint;
    row.ItemFlags = ItemFlag::RowTextAuto;
    row.SetProperty(RowProp::RowKey, L"1.2");
    row.SetPropertyInt(RowProp::FormRowType, 10);
    row.SetPropertyInt(RowProp::RowOccursMax, 4);
    CArchive out;
    out.WriteObject(&row);
    std::vector<uint8_t> bytes = out.TakeStoredBytes();
    // The fuzz seeds of the figure archive target are these bytes.
    if (const char* dir = std::getenv("VISTREL_WRITE_ROW_SEED")) {
        std::ofstream(std::string(dir) + "/form_row_s3.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    CArchive in(std::move(bytes));
    // The object is read as a plain CObject, so the archive itself has to name the class. The cast
    // then proves that a form row was created.
    std::unique_ptr<CObject> o = in.ReadObject(RUNTIME_CLASS(CObject));
    auto* back = dynamic_cast<fiFormRow*>(o.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->RowFlags, row.RowFlags);
    EXPECT_EQ(back->ItemFlags, row.ItemFlags);
    EXPECT_EQ(back->Key().Format(), L"1.2");
    EXPECT_EQ(back->GetPropertyInt(RowProp::RowOccursMax), 4);
    EXPECT_EQ(back->RowRect(), row.RowRect());
    EXPECT_TRUE(back->Qry_IsFormRow());
}

TEST(FormRow, TimestampsStampEmptyTargetsOnce)
{
    RowWorld w;
    auto* date = w.Add<fiText>(w.form, L"Date");
    date->SetProperty(ItemProp::Format, L"%Y-%m-%d %H");
    auto* time = w.Add<fiText>(w.form, L"Time", L"kept");
    fiFormRow* row = w.Row(L"1");
    // The list is split at commas and the blanks around a name are dropped. The suffix (GMT) asks
    // for UTC, and an empty entry or a name without an item is passed over.
    row->SetProperty(RowProp::RowTimestampTgt, L"Date(GMT), Time ,,Missing");
    // A field copying the stamped one follows it, as after a typed value.
    auto* copy = w.Add<fiText>(w.form, L"Copy");
    copy->SetProperty(ItemProp::Formula, L"=Date");
    SDC entry;
    entry.m_formEntry = 1;
    kToolContext window;
    // The stamping runs in a context whose drawing surface is in form entry mode.
    window.dc = &entry;
    auto res = w.Res(w.form, &window);
    std::wstring message;
    // The formulas and the format are compiled before the dependencies are registered, and both
    // come before the stamp, so that Copy is recalculated when Date changes.
    for (formItem* i : {static_cast<formItem*>(date), static_cast<formItem*>(copy)})
        ASSERT_TRUE(i->CompileFormula(res, message)) << message;
    copy->RegisterDependencies(res);
    row->StampRowTimestamps(res);
    const std::wstring stamp = row->GetProperty(RowProp::Timestamp);
    EXPECT_FALSE(stamp.empty());
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // UTC is needed because the target was listed with (GMT). The format also prints the hour, so
    // only the first ten characters, the date, are compared.
    gmtime_r(&now, &tm);
    wchar_t buf[64];
    std::wcsftime(buf, 64, L"%Y-%m-%d", &tm);
    EXPECT_EQ(date->GetText().substr(0, 10), buf);
    EXPECT_EQ(time->GetText(), L"kept");
    EXPECT_EQ(copy->GetText(), date->GetText());
    EXPECT_EQ(w.form->History().Count(), 0u); // no undo step
    // An empty Date would qualify for a stamp again. That it stays empty shows that stamping
    // happens once for a row, not once for each empty field.
    date->SetText(nullptr, {}, L"");
    row->StampRowTimestamps(res); // the second time does nothing at all
    EXPECT_EQ(date->GetText(), L"");
    EXPECT_EQ(row->GetProperty(RowProp::Timestamp), stamp);
}

namespace {

TEST(FormRows, PrepareSceneCollapsesHiddenRowsDeepestFirstAndDropsTheRowsLayer)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"Statement", L"Statement");
    form->AddLayer(L"Form Rows");  // empty: no row layout
    fiFormRow* shown = row_test::AddRow(*form, L"0", L"Shown", 0, 0);
    // The last argument is the row type. Type 20 makes this row collapse without the hide flag
    // that the parent and child get below.
    fiFormRow* alternate = row_test::AddRow(*form, L"1", L"Alternate", -row_test::kRowHeight, 20);
    // the parent row encloses its child
    fiFormRow* parent = row_test::AddRow(*form, L"2", L"Parent", -2 * row_test::kRowHeight, 0, 2 * row_test::kRowHeight);
    fiFormRow* child = row_test::AddRow(*form, L"2.1", L"Child", -3 * row_test::kRowHeight, 0);
    for (fiFormRow* hidden : {parent, child})
        hidden->FlagWord |= ItemShapeFlag::HideInFrmEditor;
    form->DrawingFlags |= 0x1;
    form->PrepareScene(L"Statement 1", 0);
    EXPECT_EQ(form->GetName(), L"Statement 1");
    EXPECT_EQ(form->FindLayer(L"Form Rows"), nullptr);
    EXPECT_EQ(form->DrawingFlags & 0x1, 0u);
    EXPECT_TRUE(shown->GetProperty(RowProp::CollapsedBy).empty());
    EXPECT_EQ(alternate->GetProperty(RowProp::CollapsedBy), L"1");
    EXPECT_EQ(child->GetProperty(RowProp::CollapsedBy), L"2");  // its own collapse came first
    EXPECT_EQ(child->GetPropertyInt(RowProp::RowHeightExpanded), row_test::kRowHeight);
    // The parent starts at twice the row height. The child collapses first and takes one height
    // out of it, so the parent remembers 2 - 1 = 1 row height.
    EXPECT_EQ(parent->GetPropertyInt(RowProp::RowHeightExpanded), row_test::kRowHeight);  // without its child
}

} // namespace

// A row draws nothing on printed or exported pages nor unmarked in form entry: only the
// designer shows its outline, and form entry the marked row.
TEST(FormRow, OutlinesShowOnlyInTheDesignerOrWhenMarked)
{
    struct Case {
        int interactive, formEntry, offscreen;
        bool marked, inked, markColour;
    };
    const Case cases[] = {
        {1, 0, 0, false, true, false},  // designer
        {1, 0, 0, true, true, false},   // designer: a plain outline even on a marked row
        {1, 1, 0, false, false, false}, // form entry, unmarked
        {1, 1, 0, true, true, true},    // form entry, marked
        {0, 0, 0, false, false, false}, // printing
        {0, 0, 1, false, false, false}, // off-screen picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interactive << c.formEntry << c.offscreen << c.marked);
        fiFormRow row(WorldRect{100, 1340, 1340, 100}, L"Row");
        // A black pen 30 units wide is two pixels here, since 1440 units are fitted to 96 pixels,
        // 15 units each. The outline therefore leaves visible ink wherever it is drawn.
        row.GetStyle().SetLineColorRGB(0, 0);
        row.GetStyle().SetLineWeight(30);
        row.StateBits = c.marked ? RowMark::Highlighted : 0;
        SDC dc;
        ASSERT_TRUE(dc.CreateImageDC(96, 96));
        dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));
        RECT device{0, 0, 96, 96};
        dc.FitWorldToDevice(device, WorldRect{0, 1440, 1440, 0}, 0);
        dc.m_interactive = c.interactive;
        dc.m_formEntry = c.formEntry;
        dc.m_offscreen = c.offscreen;
        row.Draw(dc);
        int inked = 0, markColour = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                // Only the low 24 bits hold the colour, so the top byte is masked off. Anything
                // but white counts as ink, and the marking colour is counted on its own.
                const uint32_t px = dc.GetImage()->GetPixel(x, y) & 0xFFFFFF;
                inked += px != 0xFFFFFF;
                markColour += px == RGB(0xFF, 0xFF, 0x99);
            }
        EXPECT_EQ(inked > 0, c.inked);
        EXPECT_EQ(markColour > 0, c.markColour);
    }
}

TEST(FormRow, ClassificationOutlineOnOutputPages)
{
    struct Case {
        const wchar_t* classRect;
        const wchar_t* classification;
        int interactive, formEntry;
        bool drawn;
    };
    const Case cases[] = {
        {L"0.1 in,0.1 in,0.1 in,0.1 in", L"Secret", 0, 0, true}, // printed page
        {L"0.1 in,0.1 in,0.1 in,0.1 in", L"Secret", 1, 1, true}, // form entry
        {L"0.1 in,0.1 in,0.1 in,0.1 in", L"Secret", 1, 0, false}, // designer
        {L"0.1 in,0.1 in,0.1 in,0.1 in", L"", 0, 0, false},       // no classification
        {L"", L"Secret", 0, 0, false},                             // no rectangle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interactive << c.formEntry << (c.classification[0] != 0));
        // World units are twips: 15 to a device pixel.
        fiFormRow row(WorldRect{100, 1340, 1340, 100}, L"Row");
        row.GetStyle().SetLineColorRGB(0, 0);
        row.SetProperty(RowProp::RowClassRect, c.classRect);
        row.SetProperty(ItemProp::Classification, c.classification);
        SDC dc;
        ASSERT_TRUE(dc.CreateImageDC(96, 96));
        dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));
        RECT device{0, 0, 96, 96};
        // The row asks the drawing surface whether this is a page, form entry or the designer. The
        // three mode fields decide the result, while scale and row are the same for all cases.
        dc.FitWorldToDevice(device, WorldRect{0, 1440, 1440, 0}, 0);
        dc.m_interactive = c.interactive;
        dc.m_formEntry = c.formEntry;
        // This outline belongs to the overlay pass, so Draw is not called and the row's own
        // outline cannot add ink to the picture.
        row.DrawOverlay(dc);
        auto inked = [&](int x, int y) { return (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF; };
        // Inset 144 (0.1 in) plus half the default 50-twip line: the outline's left edge
        // runs at x = 269 (pixel 18); the row's own edge at x = 100 stays clear.
        EXPECT_EQ(inked(18, 48), c.drawn);
        // The row's edge at 100 falls on pixel 6.7. Pixel 12 covers 180 to 195, in the gap before
        // the outline, which begins at 269 - 25 = 244. Ink there would mean a wrong inset.
        EXPECT_FALSE(inked(7, 48));
        EXPECT_FALSE(inked(12, 48));
    }
}

// A classified row with a classification rectangle takes the colour as its fill; the
// colour "none" takes the fill away; rows without a rectangle keep theirs.
TEST(FormRow, ClassificationColourFillsRowsWithAClassRectangle)
{
    struct Case {
        const wchar_t* classRect;
        int32_t colour;
        bool filled;
    };
    const Case cases[] = {{L"0.1 in", 0x0000FF, true}, {L"0.1 in", 0x1000000, false}, {L"", 0x0000FF, true}};
    for (const Case& c : cases) {
        fiFormRow row(WorldRect{0, 1000, 1000, 0}, L"Row");
        row.SetProperty(RowProp::RowClassRect, c.classRect);
        // The row starts with a fill that none of the cases sets, so a replaced, a removed and an
        // untouched fill can be told apart.
        row.GetStyle().SetFillColorRGB(0x00FF00, 1, 0);
        row.SetClassification(nullptr, L"S", L"Secret", c.colour);
        EXPECT_EQ(row.GetProperty(ItemProp::ClassCode), L"S");
        EXPECT_EQ(row.GetProperty(ItemProp::Classification), L"Secret");
        viColor fill;
        // The colour is read only if a fill was reported; without one the variable holds nothing
        // to compare.
        const bool has = row.GetStyle().GetFillColor(fill);
        EXPECT_EQ(has, c.filled) << c.classRect << c.colour;
        if (has) {
            EXPECT_EQ(fill.GetColor(), *c.classRect ? c.colour : 0x00FF00) << c.classRect;
        }
    }
}

TEST(FormRow, RowCommandsReadyTheFormulasOfNewOccurrences)
{
    RowWorld w;
    // What is stored is a function that builds the master on demand, not a drawing. The fixture's
    // form was built before this, so the Total item reaches it only through new occurrences.
    w.globals.masterForms[L"Crash"] = [] {
        auto d = std::make_unique<kDrawing>(L"Crash", DgmScale(2, 2, 48.0, 100));
        row_test::BuildCrashForm(*d);
        row_test::AddText(*d, L"0", L"Total", 0)->SetProperty(ItemProp::Formula, L"=add(2,3)");
        return d;
    };
    kToolContext ctx;
    ctx.document = &w.document;
    ctx.workbook = &w.workbook;
    for (int32_t code : {FormRowCommands::kInsertAtBottom, FormRowCommands::kClone}) {
        SCOPED_TRACE(code);
        // The command must compile and calculate the formulas of the shapes it adds, as nothing in
        // this test does so: add(2,3) has to show 5 straight away.
        ASSERT_EQ(FormRowCommands::Execute(*w.form, PathOf(w.Entry(), w.Row(L"0")), code, ctx), 1);
        int totals = 0;
        for (kShape* s : w.Entry().GetShapes().Shapes())
            if (auto* item = dynamic_cast<formItem*>(s); item && !item->GetProperty(ItemProp::Formula).empty()) {
                ++totals;
                EXPECT_EQ(item->GetText(), L"5") << item->GetName();
            }
        // Without this the loop could pass by finding no formula at all.
        EXPECT_GT(totals, 0);
    }
}
