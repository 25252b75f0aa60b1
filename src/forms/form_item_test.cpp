// The form item base: designer typing and annotation, empty values, broadcasts,
// references, row numbers and menus, qualification, validation and rules.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "forms/fe_item.h"
#include "forms/form_env.h"
#include "forms/form_helper.h"
#include "forms/fi_text.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_lt_seq.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_combo.h"
#include "forms/fi_cbox.h"
#include "forms/fi_btn.h"
#include "forms/fi_form_row.h"
#include "forms/form_test_world.h"
#include "core/model_build.h"
#include "forms/link_context.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"

using namespace form_test;

// Tests form items in small in-memory worlds, each with a workbook, a document and form globals
// that the test fills as it needs. A test sets properties on items, drives them by direct calls or
// by broadcasts, and checks the resulting text, flags, properties, pixels or XML. Calls that look
// up other items take resources from World::Res, which ties them to one form. Broadcasts that
// collect entries write through a cursor the test owns, so the test has to rewind it before it
// reads. Where inputs vary, a table holds each input beside its expected result.
void InstallDrawingFormHooks();

namespace {

std::wstring Attr(XmlCursor& x, const wchar_t* name)
{
    return x.GetAttrib(name);
}

// Each key gets a new command machine, addressed by the layer id and then the item id, so commands
// of one key cannot be counted with those of the next.
TEST(FormItemBase, DesignerTypingEditsTheNameAsOneUndoStepEach)
{
    World w;
    kDrawing* form = w.AddForm(L"Vehicle");
    auto* item = w.Add<fiText>(form, L"");
    kToolContext ctx;
    // Returns how many commands the key queued and runs them if there are any. The key 'S' is also
    // undone at once, which must take back that letter and nothing typed before it.
    auto type = [&](int key) {
        kCmdMachine m(form);
        m.PushId(World::LayerId(form));
        m.PushId(uint32_t(item->GetId()));
        event_keyboard e(&ctx, 1, key, 1, 0);
        item->Ntfy_keyboard(e, m);
        // Counted before Execute and Undo, so the result tells what the key queued.
        const size_t steps = m.CommandCount();
        if (steps) {
            m.Execute(ctx);
            if (key == 'S')
                m.Undo(ctx);
        }
        return steps;
    };
    EXPECT_EQ(type(8), 0u);  // backspace on an empty name changes nothing
    EXPECT_EQ(type('A'), 1u);
    EXPECT_EQ(item->GetName(), L"A");
    EXPECT_EQ(type('S'), 1u);  // typed, then undone
    EXPECT_EQ(item->GetName(), L"A");
    // The name is still "A" because the 'S' was undone, so a single backspace empties it.
    EXPECT_EQ(type(8), 1u);
    EXPECT_EQ(item->GetName(), L"");
}

// Each item kind names its display name and its designer context menu.
TEST(FormItemBase, KindsNameTheirTypeAndMenu)
{
    const std::unique_ptr<kShape> items[] = {
        std::make_unique<fiText>(),    std::make_unique<fiRichText>(), std::make_unique<fiCombo>(),
        std::make_unique<fiCBox>(),    std::make_unique<fiDrView>(),   std::make_unique<fiEvidLink>(),
        std::make_unique<fiLtSeq>(),   std::make_unique<fiBtn>()};
    // Pairs the type name id with the context menu id. The two arrays are matched by position, so
    // a kind added to one needs its pair at the same index in the other.
    const std::pair<int, int> expected[] = {{5100, 2569}, {5101, 2591}, {5102, 2572}, {5103, 2570},
                                            {5107, 2573}, {5104, 2574}, {5105, 2577}, {5106, 2592}};
    for (size_t i = 0; i < std::size(items); ++i) {
        SCOPED_TRACE(items[i]->GetRuntimeClass()->m_lpszClassName);
        EXPECT_EQ(items[i]->GetTypeNameId(), expected[i].first);
        EXPECT_EQ(items[i]->GetContextMenuId(nullptr, nullptr), expected[i].second);
    }
}

TEST(FormItemBase, DesignerAnnotation)
{
    struct Case {
        const wchar_t *name, *label, *path, *overflow, *expected;
    };
    // A label equal to the name shares one "Name=Lbl=" entry with it, while a different label
    // follows after a semicolon. The path and the overflow form each start a new line. Properties
    // that are empty leave nothing behind, not even a separator, so the third row gives an empty
    // text.
    const Case cases[] = {
        {L"Speed", L"Speed", L"", L"", L"Name=Lbl=Speed"},
        {L"", L"Speed", L"", L"", L"Lbl=Speed"},
        {L"", L"", L"", L"", L""},
        {L"Spd", L"Speed", L"/Case/Spd", L"Notes", L"Name=Spd; Lbl=Speed\r\nXmlPath=/Case/Spd\r\nOverflow Form=Notes"},
    };
    for (const Case& c : cases) {
        fiText t(WorldRect{0, 10, 10, 0}, c.name);
        t.SetProperty(ItemProp::Label, c.label);
        t.SetProperty(ItemProp::XmlPath, c.path);
        t.SetProperty(ItemProp::OverflowFrmNam, c.overflow);
        EXPECT_EQ(t.DesignerAnnotation(), c.expected);
    }
}

// In the designer an item without fill is drawn as a grey annotated copy; an item that
// sets no fill takes the context's current (the layer's) fill into account.
TEST(FormItemBase, DesignerAnnotatesOnlyItemsDrawnWithoutFill)
{
    struct Case {
        const char* what;
        int ownFill;      // -2: none set, -1: none, else the colour
        bool hollowBrush; // the context's current brush
        bool annotated;
    };
    const Case cases[] = {
        {"own fill none", -1, false, true},
        {"own white fill", 0xFFFFFF, true, false},
        {"no own fill, hollow layer brush", -2, true, true},
        {"no own fill, solid layer brush", -2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fiText t(WorldRect{0, 1440, 2880, 0}, L"Speed");
        t.GetStyle().SetLineColor(viColor(viColor::kNone));
        // Leaving the fill unset is a different state from setting it to none. With the same solid
        // brush in the context, the item set to none is annotated and the item without a setting
        // is not, because only the latter looks at the brush.
        if (c.ownFill != -2)
            t.GetStyle().SetFillColor(viColor(c.ownFill), c.ownFill == -1 ? 0 : 1);
        SDC dc;
        dc.CreateImageDC(192, 96);
        dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));
        RECT device{0, 0, 192, 96};
        // The world rectangle equals the item's own rectangle, so the item covers the whole image.
        dc.FitWorldToDevice(device, WorldRect{0, 1440, 2880, 0}, 0);
        dc.m_interactive = 1;
        LOGBRUSH brush{c.hollowBrush ? UINT(BS_NULL) : UINT(BS_SOLID), 0xFFFFFF, 0};
        dc.SelectLogBrush(brush);
        t.Draw(dc);
        int grey = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 192; ++x)
                grey += (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) == 0xC0C0C0;
        // The image has 192 x 96 = 18432 pixels. More than 1000 grey ones mean a filled area and
        // not a few stray pixels.
        EXPECT_EQ(grey > 1000, c.annotated);
    }
}

// The annotated copy shows the annotation in place of the item's own text, also when
// there is nothing to annotate.
TEST(FormItemBase, DesignerAnnotationReplacesTheItemsText)
{
    for (const wchar_t* name : {L"", L"Speed"}) {
        SCOPED_TRACE(name);
        fiText t(WorldRect{0, 1440, 2880, 0}, name);
        t.GetStyle().SetLineColor(viColor(viColor::kNone));
        t.GetStyle().SetFillColor(viColor(viColor::kNone), 0);
        // The item's own text is made of wide letters and coloured green, so that it would show up
        // in the own count if it were still drawn.
        t.SetText(nullptr, {}, L"WWWWWWWW");
        t.GetTextElement()->SetTextColor(viColor(0x00FF00));
        SDC dc;
        dc.CreateImageDC(192, 96);
        dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));
        RECT device{0, 0, 192, 96};
        dc.FitWorldToDevice(device, WorldRect{0, 1440, 2880, 0}, 0);
        dc.m_interactive = 1;
        t.Draw(dc);
        int grey = 0, own = 0, other = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 192; ++x) {
                const uint32_t c = dc.GetImage()->GetPixel(x, y) & 0xFFFFFF;
                // The limits accept shades near pure green as well, so softened letter edges also
                // count as the item's own text.
                const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                if (c == 0xC0C0C0)
                    ++grey;
                else if (g > 0xE0 && r < 0x90 && b < 0x90)
                    ++own;
                else
                    ++other;
            }
        EXPECT_GT(grey, 1000);
        EXPECT_EQ(own, 0);
        // Every pixel is counted as grey, own or other. With an empty name both own and other must
        // be 0, which means that the grey fill covers the whole image.
        EXPECT_EQ(other > 0, *name != 0);  // the annotation's own text
    }
}

TEST(FormItemBase, EmptyValuesAndNamePaths)
{
    fiText t(WorldRect{0, 10, 10, 0}, L"Unit:1:Speed");
    // Blanks and line breaks alone still count as an empty value.
    t.SetText(nullptr, {}, L"   \r\n");
    EXPECT_TRUE(t.IsValueEmpty());
    t.SetText(nullptr, {}, L"x");
    EXPECT_FALSE(t.IsValueEmpty());
    // The text is still "x" here. With both hiding flags set the item reads as empty all the same.
    t.FlagWord |= ItemShapeFlag::HideInFrmEditor | ItemShapeFlag::SuppressPrint;
    EXPECT_TRUE(t.IsValueEmpty());
    // The path is the name up to its last colon: "Unit:1:Speed" gives "Unit:1". A name without a
    // colon gives an empty path.
    EXPECT_EQ(t.GetNamePath(), L"Unit:1");
    EXPECT_EQ(fiText(WorldRect{}, L"Speed").GetNamePath(), L"");
}

TEST(FormItemBroadcasts, GuidsIgnoreAndDocumentName)
{
    World w;
    kDrawing* form = w.AddForm(L"Vehicle");
    auto* a = w.Add<fiText>(form, L"A");
    auto* b = w.Add<fiText>(form, L"B");
    a->SetProperty(ItemProp::FormItemGUID, L"KEEP");
    kBroadcastResources rec;
    a->Ntfy_Broadcast(L"ASSIGN_GUIDS", L"", rec);
    b->Ntfy_Broadcast(L"ASSIGN_GUIDS", L"", rec);
    EXPECT_EQ(a->GetProperty(ItemProp::FormItemGUID), L"KEEP");
    EXPECT_TRUE(GlobalUtil::IsGuidString(b->GetProperty(ItemProp::FormItemGUID)));
    // Without "renew" an existing GUID was kept above; with it the same broadcast replaces the
    // GUID.
    a->Ntfy_Broadcast(L"ASSIGN_GUIDS", L"renew", rec);
    EXPECT_NE(a->GetProperty(ItemProp::FormItemGUID), L"KEEP");

    b->FlagWord |= ItemShapeFlag::HideInFrmEditor;
    // The broadcast goes to both items, but only b, which is hidden in the form editor, may come
    // out marked as ignored.
    a->Ntfy_Broadcast(L"CC_IGNORE", L"", rec);
    b->Ntfy_Broadcast(L"CC_IGNORE", L"", rec);
    EXPECT_FALSE(a->FlagWord & ItemShapeFlag::IgnoreItem);
    EXPECT_TRUE(b->FlagWord & ItemShapeFlag::IgnoreItem);

    a->SetProperty(ItemProp::LinkItem, L"printdossekname");
    a->SetText(nullptr, {}, L"old");
    // The item's link name makes it show the document name. Directory and extension are dropped,
    // so "/cases/Case 12.zkvt" replaces "old" with "Case 12".
    a->Ntfy_Broadcast(L"DOCNAME_CHANGE", L"/cases/Case 12.zkvt", rec);
    EXPECT_EQ(a->GetText(), L"Case 12");
}

TEST(FormItemBroadcasts, BriefingAndCaseNoteEntries)
{
    World w;
    kDrawing* form = w.AddForm(L"Vehicle");
    auto* t = w.Add<fiText>(form, L"Speed", L"55");
    t->SetProperty(ItemProp::Label, L"Speed limit");
    XmlCursor xml;
    xml.AddElem(L"Items");
    xml.IntoElem();
    kBroadcastResources rec;
    // Items write their entries through this cursor. It stands inside Items, so the new elements
    // become children of that element.
    rec.issues = &xml;
    // A null row means that no entry is expected at all, whereas an empty text means an entry
    // whose attribute is empty.
    struct Case {
        const wchar_t *legacy, *output;
        bool dynamic;
        const wchar_t *row, *column, *table;
    };
    // For "table-Speed[2]1" the table is the text between "table-" and the bracket, the column is
    // the 1 after the bracket, and the row is the zero-based 2 plus one, so 3. Without the
    // "table-" prefix the table stays empty, but row and column are still given.
    const Case cases[] = {
        {L"table-Speed[2]1", L"5", true, L"3", L"1", L"Speed"},
        {L"x[2]0", L"5", true, L"3", L"0", L""},
        {L"table-Speed[2]1", L"3", true, L"", L"", L""},  // no row outside output type 5
        {L"x", L"0", true, nullptr, nullptr, nullptr},     // below 1: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legacy);
        // FindElem searches on from the current position, so the cursor is rewound before the
        // previous case's entries are removed, and again before the new ones are read.
        xml.ResetMainPos();
        while (xml.FindElem())
            xml.RemoveElem();
        t->SetProperty(ItemProp::LegacyName, c.legacy);
        t->SetProperty(ItemProp::BriefingOutput, c.output);
        t->SetPropertyInt(ItemProp::DynRowIndex, 2);
        // The marks are assigned and not added, so that nothing is left over from the previous
        // case.
        t->StateBits = c.dynamic ? ItemMark::DynamicRow : 0;
        t->Ntfy_Broadcast(L"BRIEFING_ITEMS_GET", L"", rec);
        xml.ResetMainPos();
        if (!c.row) {
            EXPECT_FALSE(xml.FindElem(L"Item"));
            continue;
        }
        ASSERT_TRUE(xml.FindElem(L"Item"));
        EXPECT_EQ(Attr(xml, L"Name"), c.legacy);
        EXPECT_EQ(Attr(xml, L"Label"), L"Speed limit");
        EXPECT_EQ(Attr(xml, L"Text"), L"55");
        EXPECT_EQ(Attr(xml, L"ItemType"), L"fiText");
        EXPECT_EQ(Attr(xml, L"Row"), c.row);
        EXPECT_EQ(Attr(xml, L"Column"), c.column);
        EXPECT_EQ(Attr(xml, L"TableName"), c.table);
    }
    // A title item answers only the title collection.
    xml.ResetMainPos();
    while (xml.FindElem())
        xml.RemoveElem();
    // The class takes the item out of the ordinary collection although its output type of 1 is
    // high enough for an entry there.
    t->SetProperty(ItemProp::Class, L"ppttitle");
    t->SetProperty(ItemProp::BriefingOutput, L"1");
    t->Ntfy_Broadcast(L"BRIEFING_ITEMS_GET", L"", rec);
    xml.ResetMainPos();
    EXPECT_FALSE(xml.FindElem(L"Item"));
    t->Ntfy_Broadcast(L"TITLE_PPT_BRIEFING_ITEMS_GET", L"", rec);
    xml.ResetMainPos();
    EXPECT_TRUE(xml.FindElem(L"Item"));

    // Case notes only from items marked so.
    xml.RemoveElem();
    // The title entry has just been removed, so an Item found after this broadcast could only be a
    // case note.
    t->Ntfy_Broadcast(L"CASENOTES_GET", L"", rec);
    xml.ResetMainPos();
    EXPECT_FALSE(xml.FindElem(L"Item"));
    t->ItemFlags |= ItemFlag::CaseNote;
    t->Ntfy_Broadcast(L"CASENOTES_GET", L"", rec);
    xml.ResetMainPos();
    ASSERT_TRUE(xml.FindElem(L"Item"));
    EXPECT_EQ(Attr(xml, L"Name"), L"Speed");
}

TEST(FormItemBroadcasts, LocalizationOfSystemForms)
{
    World w;
    w.globals.systemLabels[L"Officer"] = L"Beamter:  ";
    w.globals.strings[{L"SystemForm_Format", L"PrintPageNumber"}] = L"Seite #";
    kDrawing* form = w.AddForm(L"Cover");
    auto* a = w.Add<fiText>(form, L"Officer");
    auto* b = w.Add<fiText>(form, L"Unknown");
    b->SetProperty(ItemProp::Label, L"Keep");
    b->SetProperty(ItemProp::LinkItem, L"PrintPageNumber");
    kBroadcastResources rec;
    a->Ntfy_Broadcast(L"LOCALIZE_SYSTEM_FORM", L"", rec);
    b->Ntfy_Broadcast(L"LOCALIZE_SYSTEM_FORM", L"", rec);
    // The two blanks after the colon in the label table come out as one, in the label and in the
    // text alike.
    EXPECT_EQ(a->GetProperty(ItemProp::Label), L"Beamter: ");
    EXPECT_EQ(a->GetText(), L"Beamter: ");
    EXPECT_TRUE(a->StateBits & ItemMark::Localized);
    // The item's name has no entry in the label table, so its label stays. Its format is found
    // separately, under the name of its link.
    EXPECT_EQ(b->GetProperty(ItemProp::Label), L"Keep");
    EXPECT_EQ(b->GetProperty(ItemProp::Format), L"Seite #");
}

TEST(FormItemReferences, FormsRowsAndPatterns)
{
    World w;
    // The Vehicle forms stand on both sides of the cover, so the search order decides whose Make a
    // reference finds.
    kDrawing* before = w.AddForm(L"Vehicle", L"Vehicle");
    kDrawing* cover = w.AddForm(L"Cover", L"Cover");
    kDrawing* after = w.AddForm(L"Vehicle", L"Vehicle");
    auto* makeBefore = w.Add<fiText>(before, L"Make");
    w.Add<fiText>(after, L"Make");
    auto* holder = w.Add<fiText>(cover, L"Holder");
    auto* own = w.Add<fiText>(cover, L"Make");
    const kParentResources res = w.Res(cover);
    EXPECT_EQ(holder->FindLinkedItem(L"Make", res), own);
    // Blanks around the whole reference are ignored.
    EXPECT_EQ(holder->FindLinkedItem(L" Vehicle!Make ", res), makeBefore);  // nearer going back
    EXPECT_EQ(holder->FindLinkedItem(L"Cover!Make", res), own);
    EXPECT_EQ(holder->FindLinkedItem(L"Nowhere!Make", res), nullptr);

    // In a row, a plain name is first tried as a sibling.
    auto* rowSpeed = w.Add<fiText>(cover, L"Unit:1:Speed");
    auto* speed = w.Add<fiText>(cover, L"Speed");
    auto* inRow = w.Add<fiText>(cover, L"Unit:1:Total");
    // This item has a row key and the path "Unit:1", so "Speed" is tried as "Unit:1:Speed" before
    // the plain name. The holder has neither and gets the plain "Speed".
    inRow->SetProperty(ItemProp::RowKey, L"1");
    holder->SetProperty(ItemProp::RowKey, L"");
    EXPECT_EQ(inRow->FindLinkedItem(L"Speed", res), rowSpeed);
    EXPECT_EQ(holder->FindLinkedItem(L"Speed", res), speed);

    // A row not there yet is recognised by its row-zero counterpart: only indexes of
    // digits become [0], other bracket texts stay as written.
    w.Add<fiText>(cover, L"Amount[0]");
    w.Add<fiText>(cover, L"Sec[a]:Item[0]");
    w.Add<fiText>(cover, L"Grid[0]:Cell[b]");
    // "Sec[a]:Item[7]" is looked up as "Sec[a]:Item[0]", which exists, but "Sec[b]:Item[7]"
    // becomes "Sec[b]:Item[0]", which does not. "Amount" has no index and so is no row reference,
    // even though "Amount[0]" is there.
    const struct {
        const wchar_t* reference;
        bool firstRowExists;
    } rows[] = {
        {L"Amount[5]", true},      {L"Sec[a]:Item[7]", true}, {L"Grid[3]:Cell[b]", true},
        {L"Sec[b]:Item[7]", false}, {L"Amount", false},        {L"Missing[2]", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(holder->ResolveFirstRowReferenceText(r.reference, res), r.firstRowExists) << r.reference;
    // So a formula naming such a row compiles and drops the operand.
    holder->SetProperty(ItemProp::Formula, L"=add(Sec[a]:Item[7],2)");
    std::wstring message;
    EXPECT_TRUE(holder->CompileFormula(res, message)) << message;
    EXPECT_EQ(message, L"");

    fiText pattern(WorldRect{}, L"Row[3]:Speed");
    EXPECT_TRUE(formItem::NameMatchesRowPattern(pattern, L"Row[*]:Speed"));
    EXPECT_FALSE(formItem::NameMatchesRowPattern(pattern, L"Row[*]:Size"));
    EXPECT_FALSE(formItem::NameMatchesRowPattern(pattern, L"Col[*]:Speed"));
}

// A row's relative names start from its whole name, an item's from its name before the
// last ':'.
TEST(FormItemReferences, RowsResolveRelativeNamesFromTheirWholeName)
{
    World w;
    kDrawing* form = w.AddForm(L"Units");
    auto* nested = w.Add<fiFormRow>(form, L"Veh:Sketch");
    auto* item = w.Add<fiText>(form, L"Veh:Sketch:View");
    // A leading ":" appends to the starting path, and "-n:" first drops n parts from its end. From
    // the row "Veh:Sketch", "-1:Diagram:DiagramLabel" drops "Sketch" and gives
    // "Veh:Diagram:DiagramLabel", while "-2:Date" drops both parts and leaves "Date". The item
    // "Veh:Sketch:View" starts from "Veh:Sketch", so it resolves the same "-1:" name to the same
    // result.
    const struct {
        const formItem* holder;
        const wchar_t* name;
        const wchar_t* resolved;
    } cases[] = {
        {nested, L":View", L"Veh:Sketch:View"},
        {nested, L"-1:Diagram:DiagramLabel", L"Veh:Diagram:DiagramLabel"},
        {nested, L"-2:Date", L"Date"},
        {item, L":Name", L"Veh:Sketch:Name"},
        {item, L"-1:Diagram:DiagramLabel", L"Veh:Diagram:DiagramLabel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.holder->ResolveRelativeName(c.name), c.resolved) << c.name;

    // A row's plain reference is first tried in the row itself.
    auto* one = w.Add<fiText>(form, L"Unit:1:Speed");
    auto* two = w.Add<fiText>(form, L"Unit:2:Speed");
    // Both items carry the same formset name, so only the row part of their names tells them
    // apart.
    for (fiText* t : {one, two})
        t->SetProperty(ItemProp::FormsetName, L"Speed");
    auto* row = w.Add<fiFormRow>(form, L"Unit:2");
    row->SetProperty(ItemProp::RowKey, L"2");
    // The row's whole name and the reference make "Unit:2:Speed", so the Speed of row 1 is passed
    // over although it was added first.
    EXPECT_EQ(row->FindLinkedItem(L"Speed", w.Res(form)), two);
}

// A "[*]" pattern takes each row index from the name; the rest must match with case.
TEST(FormItemReferences, RowPatternsMatchTheNameWithCase)
{
    // In "Grid[*][*]" each star takes an index of its own, here 1 and 4. A pattern without a star,
    // as in the last two rows, must equal the whole name.
    const struct {
        const wchar_t* name;
        const wchar_t* pattern;
        bool match;
    } cases[] = {
        {L"Item[2]", L"Item[*]", true},
        {L"item[2]", L"Item[*]", false},
        {L"Item[2]", L"ITEM[*]", false},
        {L"Row[3]:Speed", L"Row[*]:speed", false},
        {L"Grid[1][4]", L"Grid[*][*]", true},
        {L"Grid[1][4]", L"grid[*][*]", false},
        {L"Item[2]", L"Item[2]", true},
        {L"Item[2]", L"item[2]", false},
    };
    for (const auto& c : cases) {
        fiText item(WorldRect{}, c.name);
        EXPECT_EQ(formItem::NameMatchesRowPattern(item, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    }
}

// A "[*]" reference expands to the matching items in list order, keeping its form part
// and modifier, also when one is empty but marked.
// A linked item drawn on a case's page reaches an attachment's form through its
// evidence-link item; the case comes from the drawing context.
TEST(FormItemReferences, DrawnLinkThroughAnAttachmentTakesTheCaseOfTheContext)
{
    World w;
    kDrawing* form = w.AddForm(L"Vehicle");
    // Photo is the step between the two documents: its GUID G1 leads to the attached workbook,
    // whose Report scene holds the Make item.
    w.Add<fiEvidLink>(form, L"Photo")->SetProperty(ItemProp::LinkEvidGuid, L"G1");
    kWrkBk attached;
    auto* report = new kDrawing(L"Report", DgmScale(2, 2, 48.0, 100));
    report->AddLayer(L"Form Entry");
    attached.Scenes().AddTail(report);
    w.Add<fiText>(report, L"Make", L"Ford");
    w.document.attachments[L"G1"] = &attached;
    auto* linked = w.Add<fiText>(form, L"Linked", L"Ford");
    linked->SetProperty(ItemProp::LinkItem, L"Make");
    linked->SetProperty(ItemProp::LinkIntermed, L"Photo");
    linked->SetProperty(ItemProp::LinkScene, L"Report");

    // The hook is global and its lambda refers to this test's world. Being declared after w, this
    // guard is destroyed before it, so the hook is cleared while the world still exists.
    struct Restore {
        ~Restore() { LinkContextDocument() = nullptr; }
    } restore;
    LinkContextDocument() = [&w](const SDC& dc) -> kDocumentServices* {
        // The document is given only for a context that belongs to this world's workbook, so the
        // link depends on the workbook set in dc below.
        return dc.m_workbook == &w.workbook ? &w.document : nullptr;
    };
    SDC dc;
    dc.m_workbook = &w.workbook;
    dc.m_sceneId = form->GetId();
    // Both items started with "Ford". Changing the source to "Opel" only now means that the linked
    // text can change through nothing but the refresh.
    report->FindLayer(L"Form Entry")->FindFormItemByName(L"Make", false)->SetText(nullptr, {}, L"Opel");
    linked->RefreshLink(dc);
    EXPECT_EQ(linked->GetText(), L"Opel");
}

TEST(FormItemReferences, RowWildcardExpansionKeepsFormPartAndModifier)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    // "Other[1]" stands between the two matches, so the expansion has to skip it and still keep
    // the list order.
    for (const wchar_t* name : {L"Item[1]", L"Other[1]", L"Item[2]"})
        w.Add<fiText>(form, name);
    // The result is empty both for a reference without a star and for a star that matches nothing.
    // Otherwise the part before "!" and the part after "." are repeated for each hit. An empty
    // part keeps its mark, as in "!Item[1]" and "Item[1].".
    const struct {
        const wchar_t* reference;
        const wchar_t* expanded;
    } cases[] = {
        {L"Item", L""},
        {L"Item[*]", L"Item[1],Item[2]"},
        {L"Page1!Item[*].text", L"Page1!Item[1].text,Page1!Item[2].text"},
        {L"!Item[*]", L"!Item[1],!Item[2]"},
        {L"Item[*].", L"Item[1].,Item[2]."},
        {L"Nope[*]", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFormItemPattern(*form, c.reference), c.expanded) << c.reference;
}

TEST(FormItemRows, RowNumbersMenusAndQualification)
{
    fiText t(WorldRect{}, L"N");
    kLayer layer(L"Form Entry");
    // The index counts from zero and is shown plus one, so index 1 with count 3 reads "2 of 3".
    t.SetPropertyInt(ItemProp::DynRowIndex, 1);
    t.SetPropertyInt(ItemProp::DynRowCount, 3);
    struct Case {
        const wchar_t *format, *expected;
    };
    // The first "#" becomes the row number, the second the row count, and a third stays as
    // written. A format without "#" gets a blank and the number at its end. Percent signs have no
    // special meaning and pass through unchanged.
    for (const Case& c : {Case{L"# of #", L"2 of 3"}, Case{L"Vehicle", L"Vehicle 2"}, Case{L"%s #%n", L"%s 2%n"},
                          Case{L"# # #", L"2 3 #"}}) {
        t.SetProperty(ItemProp::Format, c.format);
        EXPECT_EQ(formItem::FormatRowNumber(t, layer), c.expected);
    }

    // With index 0 and count 1 the row is the first and the last at once. The five commands listed
    // below are then greyed, while 40116 stays enabled.
    t.SetPropertyInt(ItemProp::DynRowIndex, 0);
    t.SetPropertyInt(ItemProp::DynRowCount, 1);
    auto menu = t.CreateRowContextMenu();
    ASSERT_EQ(menu->menuId, 2613);
    for (int32_t grey : {40112, 40110, 40114, 40111, 40115})
        EXPECT_TRUE(menu->Find(grey)->grayed) << grey;
    EXPECT_FALSE(menu->Find(40116)->grayed);
    // The limit now equals the row count of 1, and this greys 40113.
    t.SetPropertyInt(ItemProp::DynRowLimit, 1);
    EXPECT_TRUE(t.CreateRowContextMenu()->Find(40113)->grayed);

    // The row's name and XML path end in their separators, so the item's own parts can be joined
    // on directly: "/Case/Unit/" and "Speed" give "/Case/Unit/Speed".
    fiText row(WorldRect{}, L"Unit:1:");
    row.SetProperty(ItemProp::XmlPath, L"/Case/Unit/");
    row.SetProperty(ItemProp::ClassCode, L"C");
    fiText item(WorldRect{}, L"");
    item.SetProperty(ItemProp::FormsetName, L"Speed");
    // Adding FormsetOffset to a property id addresses the formset's value of that property, from
    // which the qualified path is built.
    item.SetProperty(uint16_t(ItemProp::XmlPath + ItemProp::FormsetOffset), L"Speed");
    item.SetProperty(ItemProp::LegacyName, L"Speed[0]");
    // The row text replaces the index in the legacy name, so "Speed[0]" becomes "Speed[4]". The
    // item also takes over the row's class code.
    item.QualifyForRow(row, L"4");
    item.QualifyXmlPath(row);
    EXPECT_EQ(item.GetName(), L"Unit:1:Speed");
    EXPECT_EQ(item.GetProperty(ItemProp::XmlPath), L"/Case/Unit/Speed");
    EXPECT_EQ(item.GetProperty(ItemProp::LegacyName), L"Speed[4]");
    EXPECT_EQ(item.GetProperty(ItemProp::ClassCode), L"C");
    fiText bare(WorldRect{}, L"");
    // Qualifying starts again from the formset name and not from the current "Unit:1:Speed". A
    // holder without a name therefore gives plain "Speed", and repeated calls do not pile up
    // prefixes.
    item.QualifyProperty(ItemProp::Name, bare);
    EXPECT_EQ(item.GetName(), L"Speed");
    // With no formset name the result is "unnamed", without the row's prefix.
    item.SetProperty(ItemProp::FormsetName, L"");
    item.QualifyProperty(ItemProp::Name, row);
    EXPECT_EQ(item.GetName(), L"unnamed");
}

TEST(FormItemValidation, RequiredMessagesAndColours)
{
    World w;
    kDrawing* form = w.AddForm(L"Vehicle");
    auto* t = w.Add<fiText>(form, L"Speed");
    t->SetProperty(ItemProp::Label, L"Speed limit");
    t->SetPropertyInt(ItemProp::ValidationRule, 32);
    const kParentResources res = w.Res(form);
    std::wstring message;
    EXPECT_FALSE(t->ValidateValue(&res, message));
    EXPECT_EQ(message, L"Speed limit is required.");
    // The tool tip takes the place of the message that is otherwise made from the label.
    t->SetProperty(ItemProp::ToolTip, L"Enter the limit");
    EXPECT_FALSE(t->ValidateValue(&res, message));
    EXPECT_EQ(message, L"Enter the limit");
    // With neither a label nor a name the display label falls back on the name of the item's kind.
    EXPECT_EQ(fiText(WorldRect{}, L"").GetDisplayLabel(), L"(unlabeled Text Box)");

    // These fields put the context into form entry on this workbook and form, where the colours
    // below are expected.
    SDC dc;
    dc.m_formEntry = 1;
    dc.m_workbook = &w.workbook;
    dc.m_sceneId = form->GetId();
    t->SetPropertyInt(ItemProp::ValidationRule, 16);
    t->SetText(nullptr, {}, L"60");
    // A filled value gets the colour for a satisfied rule, and the same rule gives the warning
    // colour once the text is empty.
    EXPECT_EQ(t->ValidationBackgroundColor(dc), DefaultFormColor(kFormColor::BgRequiredNo));
    t->SetText(nullptr, {}, L"");
    EXPECT_EQ(t->ValidationBackgroundColor(dc), DefaultFormColor(kFormColor::BgIfInvalidWarning));
    t->SetPropertyInt(ItemProp::ValidationRule, 64);
    EXPECT_EQ(t->ValidationBackgroundColor(dc), DefaultFormColor(kFormColor::BgRequiredForSave));
    // The value is still empty, so the rule alone would give a colour. Being read-only turns it
    // off, and the flag is removed again so that the link below is tested as a cause by itself.
    t->ItemFlags |= ItemFlag::ReadOnly;
    EXPECT_EQ(t->ValidationBackgroundColor(dc), -1);
    t->ItemFlags &= ~ItemFlag::ReadOnly;
    t->SetProperty(ItemProp::LinkItem, L"Other");
    EXPECT_EQ(t->ValidationBackgroundColor(dc), -1);
}

// The property check as the designer runs it: the FORM_VALIDATE_PROPERTIES broadcast to
// each item, then every ItemIssue element as `show` reads it (without one, its indication).
std::vector<std::wstring> PropertyCheckIssues(
    World& w, kDrawing* form, std::initializer_list<kShape*> items,
    const std::function<std::wstring(XmlCursor&)>& show = nullptr,
    std::map<std::wstring, std::wstring>* xmlErrors = nullptr)
{
    XmlCursor xml;
    xml.AddElem(L"Issues");
    xml.IntoElem();
    kBroadcastResources rec;
    rec.issues = &xml;
    // The map of XML output errors is optional and is handed on by pointer, so it stays the
    // caller's. Without one the items see null.
    rec.secondMap = xmlErrors;
    rec.parentResources = std::make_shared<kParentResources>(w.Res(form));
    for (kShape* item : items)
        item->Ntfy_Broadcast(L"FORM_VALIDATE_PROPERTIES", L"", rec);
    std::vector<std::wstring> seen;
    // The items wrote through this same cursor, so it is rewound first. Issues are then read in
    // document order, which follows the order of the items in the list and of the checks within
    // each item.
    xml.ResetMainPos();
    while (xml.FindElem(L"ItemIssue"))
        seen.push_back(show ? show(xml) : xml.GetAttrib(L"Indication"));
    return seen;
}

TEST(FormItemValidation, PropertyCheckIssuesInOrder)
{
    World w;
    // The rule reads "Missing.code", and the expected issue names only the part before the dot,
    // since that is the item that cannot be found.
    w.globals.rules[L"Weather"] = L"<Rule Action=\"protect\"><Rule Dep=\"Missing.code\" Value=\"x\"/></Rule>";
    kDrawing* form = w.AddForm(L"Vehicle");
    auto* t = w.Add<fiText>(form, L"A");
    t->SetProperty(ItemProp::FormsetName, L"Bad:Name");
    // The blank before the equals sign is enough to fail the formula check.
    t->SetProperty(ItemProp::Formula, L" =a");
    t->SetProperty(ItemProp::EnableRule, L"Weather");
    t->SetProperty(ItemProp::LinkItem, L"Nowhere");
    t->SetProperty(ItemProp::XmlPath, L"/Case/A(1)");
    t->ItemFlags |= ItemFlag::SuppressXmlVal | ItemFlag::RememberMe;
    // The braces make this GUID invalid for the check. The second item has the same digits without
    // braces and raises no issue.
    t->SetProperty(ItemProp::FormItemGUID, L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    auto* printField = w.Add<fiText>(form, L"B");
    // No item has this name, yet no missing link source is reported, because the link names a
    // print field.
    printField->SetProperty(ItemProp::LinkItem, L"PrintRowNumber");
    printField->SetProperty(ItemProp::FormItemGUID, L"6F9619FF-8B86-D011-B42D-00C04FC964FF");

    const std::vector<std::wstring> seen = PropertyCheckIssues(w, form, {t, printField}, [](XmlCursor& x) {
        return x.GetAttrib(L"QualifiedName") + L"|" + x.GetAttrib(L"Severity") + L"|" + x.GetAttrib(L"Indication");
    });
    const std::vector<std::wstring> expected = {
        L"A|Error|Invalid character(s) in name property",
        L"A|Error|A formula must start with \"=\" or \"prop\" or \"flag\"",
        L"A|Error|Enablement rule source item is not found. Rule term is Missing",
        L"A|Error|Link source item is not found",
        L"A|Error|Invalid character(s) in XML path property",
        L"A|Warning|Suppress XML Output flag is True but the XML Path property is not empty",
        L"A|Warning|Remember Me flag is True but form has no Remember Me button",
        L"A|Error|Form Item's GUID is invalid",
    };
    EXPECT_EQ(seen, expected);
}

// The property check's name, link, overflow, remember and XML path issues, one setting
// at a time on an item "A" of the form "Vehicle" beside an item "B" and a row item.
TEST(FormItemValidation, PropertyCheckIssueCases)
{
    const std::wstring guid = L"6F9619FF-8B86-D011-B42D-00C04FC964FF";
    struct Case {
        const char* what;
        // Runs after the shared setup with the world, the form and item "A", so a case states only
        // the setting that it is about.
        std::function<void(form_test::World&, kDrawing&, formItem&)> set;
        std::vector<std::wstring> issues;
    };
    const Case cases[] = {
        {"brackets and blanks outside a row",
         [](auto&, auto&, formItem& a) { a.SetProperty(ItemProp::FormsetName, L"Row [1] a"); },
         {}},
        {"brackets in a row",
         [](auto&, auto&, formItem& a) {
             // The case before this one accepts brackets outside a row. A row key, even "0", makes
             // the same characters invalid.
             a.SetProperty(ItemProp::FormsetName, L"Row[1]");
             a.SetProperty(RowProp::RowKey, L"0");
         },
         {L"Invalid character(s) in name property"}},
        {"linked and hidden in the editor and in print",
         [](auto&, auto&, formItem& a) {
             a.SetProperty(ItemProp::LinkItem, L"B");
             // Both hiding flags are set, yet only the form editor issue is expected. The print
             // issue appears when the item is hidden in print alone, as in the next case.
             a.FlagWord |= ItemShapeFlag::HideInFrmEditor | ItemShapeFlag::SuppressPrint;
         },
         {L"A linked item cannot be hidden in the form editor."}},
        {"linked and hidden in print",
         [](auto&, auto&, formItem& a) {
             // The lower-case "b" still finds item "B", so no missing link source is reported
             // beside the print issue.
             a.SetProperty(ItemProp::LinkItem, L"b");
             a.FlagWord |= ItemShapeFlag::SuppressPrint;
         },
         {L"A linked item cannot be hidden in the print/pdf output."}},
        {"linked with dependents",
         [](form_test::World& w, kDrawing& form, formItem& a) {
             a.SetProperty(ItemProp::LinkItem, L"B");
             auto* c = w.Add<fiText>(&form, L"C");
             // The issue names the dependent by its formset name "Cee" and not by its name "C".
             c->SetProperty(ItemProp::FormsetName, L"Cee");
             a.AddDependent(kDep{form.GetId(), uint32_t(c->GetId())});
             a.AddDependent(kDep{form.GetId(), 99999}); // gone: left out
         },
         {L"A linked item cannot be reliably used as a source item for a formula or enablement rule."
          L"\r\nDependent form items:\r\n\tCee in form Veh"}},
        {"missing intermediary",
         [](auto&, auto&, formItem& a) {
             a.SetProperty(ItemProp::LinkItem, L"B");
             a.SetProperty(ItemProp::LinkIntermed, L"Nowhere");
         },
         {L"Link intermediary item is not found"}},
        {"overflow form missing",
         [](auto&, auto&, formItem& a) { a.SetProperty(ItemProp::OverflowFrmNam, L"Over"); },
         {L"Overflow form not found in formset"}},
        {"overflow item missing",
         [](form_test::World& w, auto&, formItem& a) {
             // The globals keep a function that builds the master form on demand. This one makes a
             // form with an entry layer but no items, so the form is found and the item is not.
             w.globals.masterForms[L"Over"] = [] {
                 auto d = std::make_unique<kDrawing>(L"Over", DgmScale(2, 2, 48.0, 100));
                 d->AddLayer(L"Form Entry");
                 return d;
             };
             a.SetProperty(ItemProp::OverflowFrmNam, L"Over");
         },
         {L"Overflow item (A) not found in overflow form"}},
        {"overflow item found ignoring case",
         [](form_test::World& w, auto&, formItem& a) {
             w.globals.masterForms[L"Over"] = [] {
                 auto d = std::make_unique<kDrawing>(L"Over", DgmScale(2, 2, 48.0, 100));
                 d->AddLayer(L"Form Entry")->AddShape(new fiText(WorldRect{0, 10, 10, 0}, L"a"), false);
                 return d;
             };
             a.SetProperty(ItemProp::OverflowFrmNam, L"Over");
         },
         {}},
        {"remember group without its list button",
         [](form_test::World& w, kDrawing& form, formItem& a) {
             a.SetProperty(ItemProp::RememberGroup, L"G");
             auto* b = w.Add<fiBtn>(&form, L"Btn");
             b->SetPropertyInt(ItemProp::BtnAction, 8);
             // The button's action is the same here and in the next case. Only its group decides:
             // "H" does not serve an item of group "G".
             b->SetProperty(ItemProp::RememberGroup, L"H");
         },
         {L"Form has no Remember List button with the specified Remember Group Name"}},
        {"remember group with its list button",
         [](form_test::World& w, kDrawing& form, formItem& a) {
             a.SetProperty(ItemProp::RememberGroup, L"G");
             auto* b = w.Add<fiBtn>(&form, L"Btn");
             b->SetPropertyInt(ItemProp::BtnAction, 8);
             b->SetProperty(ItemProp::RememberGroup, L"G");
         },
         {}},
        {"a row item's XML path is checked in its formset value",
         [](auto&, auto&, formItem& a) {
             a.SetProperty(RowProp::RowKey, L"0");
             a.SetProperty(ItemProp::XmlPath, L"/Case/A(1)");
             a.SetProperty(uint16_t(ItemProp::XmlPath + ItemProp::FormsetOffset), L"/Case/A[*]");
         },
         {L"Invalid character(s) in XML path property"}},
        {"an XML output error of the item",
         [](auto&, auto&, formItem& a) { a.SetProperty(ItemProp::XmlPath, L"/Case/A(1)"); },
         {L"written twice"}},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps added items, master forms and dependents out of the
        // cases that follow.
        SCOPED_TRACE(c.what);
        form_test::World w;
        kDrawing* form = w.AddForm(L"Vehicle", L"Veh");
        auto* a = w.Add<fiText>(form, L"A");
        // Both items get a well-formed GUID, so the GUID check adds no issue to any case. Sharing
        // the same one is not reported either.
        w.Add<fiText>(form, L"B")->SetProperty(ItemProp::FormItemGUID, guid);
        a->SetProperty(ItemProp::FormItemGUID, guid);
        c.set(w, *form, *a);
        std::map<std::wstring, std::wstring> xmlErrors;
        // Output errors are keyed by the form's display name, "::" and the item's name. The error
        // is then the only issue expected, although the path "/Case/A(1)" is reported for its
        // characters when no such error is given.
        if (c.issues == std::vector<std::wstring>{L"written twice"})
            xmlErrors[form->GetDisplayName() + L"::A"] = L"written twice";
        EXPECT_EQ(PropertyCheckIssues(w, form, {a}, {}, &xmlErrors), c.issues);
    }
}

// The metadata form of a new attachment takes its MIME type from the system table, never
// from a formset table of the same name.
TEST(FormItemValidation, AttachmentMetadataMimeTypeComesFromTheSystemTable)
{
    InstallDrawingFormHooks();
    World w;
    w.globals.masterProperties[17] = L"File Info";
    w.globals.masterForms[L"File Info"] = [] {
        auto form = std::make_unique<kDrawing>(L"File Info", DgmScale(2, 2, 48.0, 100));
        form->AddLayer(L"Form Entry");
        for (const wchar_t* name : {L"Attachment_MimeType", L"Attachment_FileExt"})
            form->FindLayer(L"Form Entry")->AddShape(new fiText(WorldRect{0, 1000, 4000, 0}, name), false);
        return form;
    };
    // Both tables know the key "pdf" and their names differ only by the "^" in front, so the
    // expected type shows which one was read.
    w.globals.Table(L"MimeType", {{L"pdf", L"formset text", L""}});
    w.globals.Table(L"^MimeType", {{L"pdf", L"application/pdf", L""}});
    kWrkBk file;
    file.SetProperty(82, L"11");
    // The extension is in capitals here, but the form shows "pdf" and the table entry under the
    // lower-case key is found.
    file.SetProperty(8, L"/cases/Report.PDF");
    kDrawing* form = file.CreateAttachmentMetadataForm(&w.document);
    ASSERT_TRUE(form);
    // The new form has a fixed name and does not keep the master form's "File Info".
    EXPECT_EQ(form->GetName(), L"Attachment Metadata");
    kLayer* entry = form->FindLayer(L"Form Entry");
    EXPECT_EQ(entry->FindFormItemByName(L"Attachment_MimeType", false)->GetText(), L"application/pdf");
    EXPECT_EQ(entry->FindFormItemByName(L"Attachment_FileExt", false)->GetText(), L"pdf");
}

// Renumbering a case's form rows ends by applying every item's enable rule; other
// documents are left alone.
TEST(FormItemRules, UpdatingACasesFormRowsAppliesTheEnableRules)
{
    // The rule must take effect for document type 7 and must leave the items alone for type 1.
    for (const int32_t docType : {7, 1}) {
        World w;
        w.document.docType = docType;
        w.globals.rules[L"Wet"] = L"<Rule Action=\"Protect\"><Rule Dep=\"Weather\" Value=\"Rain\"/></Rule>";
        kDrawing* form = w.AddForm(L"Scene");
        auto* weather = w.Add<fiText>(form, L"Weather", L"Rain");
        auto* keep = w.Add<fiText>(form, L"Keep", L"kept");
        auto* free = w.Add<fiText>(form, L"Free", L"free");
        keep->SetProperty(ItemProp::EnableRule, L"Wet");
        UpdateFormRows(w.workbook, w.Res(form));
        EXPECT_EQ(keep->HasItemFlag(ItemFlag::ReadOnly), docType == 7) << docType;
        EXPECT_FALSE(free->HasItemFlag(ItemFlag::ReadOnly)) << docType;
        // The rule's item knows the rule's holder: a new value there applies the rule.
        EXPECT_EQ(weather->GetDependents().size(), docType == 7 ? 1u : 0u) << docType;
        weather->SetText(nullptr, {}, L"Sun");
        // For type 7 this reaches Keep through the registered dependency and unlocks it, as "Sun"
        // does not match "Rain". For type 1 there is no dependent and Keep was never locked, so
        // the expectation is the same.
        weather->RecalcDependents(w.Res(form));
        EXPECT_FALSE(keep->HasItemFlag(ItemFlag::ReadOnly)) << docType;
    }
}

TEST(FormItemRules, ProtectUnprotectAndSetProperty)
{
    World w;
    // EWP="false" keeps the text "kept" when the rule locks the item.
    w.globals.rules[L"Wet"] = L"<Rule Action=\"Protect\"><Rule Dep=\"Weather\" Value=\"Rain\" EWP=\"false\"/></Rule>";
    // The same condition, but nested in a Ruleset and without EWP, so locking also clears the
    // value.
    w.globals.rules[L"Dry"] = L"<Rule><Ruleset Action=\"protect\"><Rule Dep=\"Weather\" Value=\"Rain\"/></Ruleset></Rule>";
    // An unprotect ruleset without rules can have no match, so the item is locked. There is also
    // no rule that could ask for clearing, so "v" stays.
    w.globals.rules[L"Never"] = L"<Rule Action=\"unprotect\"/>";
    // The rule matches "Yes" while Weather starts as "Rain", so the first application writes the
    // default "Other" and only the second writes "Confirmed".
    w.globals.rules[L"Label"] = L"<Rule Action=\"setprop(Label)\" Default=\"Other\">"
                                L"<Rule Dep=\"Weather\" Value=\"Yes\" Prop=\"Confirmed\"/></Rule>";
    kDrawing* form = w.AddForm(L"Scene");
    auto* weather = w.Add<fiText>(form, L"Weather", L"Rain");
    auto* keep = w.Add<fiText>(form, L"Keep", L"kept");
    auto* clear = w.Add<fiText>(form, L"Clear", L"cleared");
    auto* never = w.Add<fiText>(form, L"Never", L"v");
    auto* label = w.Add<fiText>(form, L"Label");
    keep->SetProperty(ItemProp::EnableRule, L"Wet");
    clear->SetProperty(ItemProp::EnableRule, L"Dry");
    never->SetProperty(ItemProp::EnableRule, L"Never");
    label->SetProperty(ItemProp::EnableRule, L"Label");
    const kParentResources res = w.Res(form);
    for (formItem* i : {static_cast<formItem*>(keep), static_cast<formItem*>(clear), static_cast<formItem*>(never),
                        static_cast<formItem*>(label)})
        i->ApplyEnableRule(res);
    EXPECT_TRUE(keep->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(keep->GetText(), L"kept");
    EXPECT_TRUE(clear->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(clear->GetText(), L"");
    EXPECT_TRUE(never->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(never->GetText(), L"v");
    EXPECT_EQ(label->GetProperty(ItemProp::Label), L"Other");
    weather->SetText(nullptr, {}, L"Yes");
    // Weather no longer matches "Rain", and for a protect ruleset no match means unlocking.
    keep->ApplyEnableRule(res);
    label->ApplyEnableRule(res);
    EXPECT_FALSE(keep->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(label->GetProperty(ItemProp::Label), L"Confirmed");

    // Registering reads the rule's items once.
    weather->ClearDependents();
    // The fields of a rule stand in the order Dep, Value, Mod, EWP, Prop. Both terms lead to
    // Weather, one of them through a modifier, and must still leave a single dependent.
    keep->RegisterRuleDependencies(res, kFormRuleset{L"protect", L"", {{L"Weather", L"", L"", L"", L""}, {L"Weather.code", L"", L"", L"", L""}}});
    EXPECT_EQ(weather->GetDependents().size(), 1u);
}

// A protect or setprop rule that changes its item repaints it in the window of the
// resources, also when that window shows another form.
TEST(FormItemRules, ARuleThatChangesItsItemRepaintsItInTheWindow)
{
    // Counts only those invalidations that ask for the background to be erased.
    struct CountingWindow : kViewWindow {
        int invalidated = 0;
        void InvalidateDeviceRect(const RECT&, bool erase) override { invalidated += erase ? 1 : 0; }
    };
    enum Shown { None, Same, Other };
    // The setprop rule has no child rules, so its default is written whatever the other items
    // hold.
    for (const wchar_t* rule : {L"<Rule Action=\"Protect\"><Rule Dep=\"Weather\" Value=\"Rain\"/></Rule>",
                                L"<Rule Action=\"setprop(Label)\" Default=\"Other\"/>"})
        for (Shown shown : {None, Same, Other}) {
            SCOPED_TRACE(testing::Message() << rule << " " << int(shown));
            World w;
            w.globals.rules[L"R"] = rule;
            kDrawing* form = w.AddForm(L"Scene");
            kDrawing* other = w.AddForm(L"Other");
            w.Add<fiText>(form, L"Weather", L"Rain");
            auto* item = w.Add<fiText>(form, L"Item", L"v");
            item->SetProperty(ItemProp::EnableRule, L"R");
            SDC dc;
            CountingWindow window;
            kToolContext ctx;
            ctx.dc = &dc;
            ctx.window = &window;
            // The window shows no drawing, the item's own form or another form, and the repaint is
            // expected in all three cases.
            ctx.drawing = shown == None ? nullptr : shown == Same ? form : other;
            item->ApplyEnableRule(w.Res(form, &ctx));
            EXPECT_GT(window.invalidated, 0);
            // Applied again, the rule changes nothing and repaints nothing.
            window.invalidated = 0;
            item->ApplyEnableRule(w.Res(form, &ctx));
            EXPECT_EQ(window.invalidated, 0);
        }
}

// A setprop rule names its property by code name or by caption (any letter case).
// A rule element with an Action attribute is one ruleset, even when the action is empty
// (it then does nothing); without one, its "Ruleset" children are the rulesets, in order.
TEST(FormItemRules, ARuleWithoutAnActionIsReadFromItsRulesets)
{
    // An element with its own action hides its children, so "Hide" is not read. An empty Action
    // still gives one ruleset, whereas an element with neither action nor children gives none.
    // Children with other names, such as Other, are skipped.
    const struct {
        const wchar_t* xml;
        std::vector<std::wstring> actions;
    } cases[] = {
        {L"<R Action=\"Protect\"><Ruleset Action=\"Hide\"/></R>", {L"Protect"}},
        {L"<R><Ruleset Action=\"Protect\"/><Other/><Ruleset Action=\"Unprotect\"/></R>", {L"Protect", L"Unprotect"}},
        {L"<R Action=\"\"><Ruleset Action=\"Protect\"/></R>", {L""}},
        {L"<R/>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.actions.size());
        XmlCursor xml;
        ASSERT_TRUE(xml.SetDoc(c.xml));
        // ReadRule reads the element the cursor stands on, so R has to be made current first.
        ASSERT_TRUE(xml.FindElem(L"R"));
        std::vector<std::wstring> got;
        for (const kFormRuleset& set : kFormRuleset::ReadRule(xml))
            got.push_back(set.action);
        EXPECT_EQ(got, c.actions);
    }
}

TEST(FormItemRules, SetPropertyNamedByCodeNameOrCaption)
{
    for (const wchar_t* name : {L"LinkItem", L"Link Item Name", L"output format"}) {
        World w;
        w.globals.rules[L"R"] = std::wstring(L"<Rule Action=\"setprop(") + name + L")\" Default=\"Set\"/>";
        kDrawing* form = w.AddForm(L"Scene");
        auto* item = w.Add<fiText>(form, L"Item");
        item->SetProperty(ItemProp::EnableRule, L"R");
        item->ApplyEnableRule(w.Res(form));
        // "LinkItem" and "Link Item Name" are the code name and the caption of one property, so
        // both must lead to the same id.
        const uint16_t id = std::wstring(name) == L"output format" ? ItemProp::Format : ItemProp::LinkItem;
        EXPECT_EQ(item->GetProperty(id), L"Set") << name;
    }
}

TEST(FormItemTargets, PropertyAndFlagTargets)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* t = w.Add<fiText>(form, L"T", L"value");
    const kParentResources res = w.Res(form);
    // Setting the read-only flag through a formula target clears the text too, just as locking by
    // an enable rule does unless EWP forbids it.
    t->SetFormulaTarget(res, L"1", L"flag(ReadOnly)");
    EXPECT_TRUE(t->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(t->GetText(), L"");
    t->SetText(nullptr, {}, L"again");
    t->SetFormulaTarget(res, L"1", L"FLAG(readonly)");  // no change: the value stays
    EXPECT_EQ(t->GetText(), L"again");
    t->SetFormulaTarget(res, L"0", L"flag(ReadOnly)");
    EXPECT_FALSE(t->HasItemFlag(ItemFlag::ReadOnly));
    t->SetFormulaTarget(res, L"Speed", L"prop(Label)");
    EXPECT_EQ(t->GetProperty(ItemProp::Label), L"Speed");
    // An unknown property name and an unknown kind of target are both ignored, so the label set
    // before them survives.
    t->SetFormulaTarget(res, L"x", L"prop(NoSuchName)");
    t->SetFormulaTarget(res, L"x", L"other(Label)");
    EXPECT_EQ(t->GetProperty(ItemProp::Label), L"Speed");
}

TEST(EntryElements, FindTheirItemsByPath)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    // The two items share a name, so a lookup by name could not tell them apart. Each editor must
    // still find its own item.
    auto* a = w.Add<fiText>(form, L"Same");
    auto* b = w.Add<fiText>(form, L"Same");
    auto ea = a->CreateEntryEditor(*form, World::LayerId(form));
    auto eb = b->CreateEntryEditor(*form, World::LayerId(form));
    ASSERT_TRUE(ea && eb);
    EXPECT_EQ(ea->FindItem(*form), a);
    EXPECT_EQ(eb->FindItem(*form), b);
    EXPECT_EQ(ea->GetCursor(), FeCursor::IBeam);
    EXPECT_EQ(ea->GetButtonValue(), 0);
    // RemoveShape gives the shape back to the caller, who deletes it here. The editor looks its
    // item up again on each call, so it returns null and not a pointer to the deleted item.
    delete form->FindLayer(L"Form Entry")->RemoveShape(b->GetId());
    EXPECT_EQ(eb->FindItem(*form), nullptr);
    // An item with a link gets no editor of its own.
    a->SetProperty(ItemProp::LinkItem, L"X");
    EXPECT_EQ(a->CreateEntryEditor(*form, 1), nullptr);
    // Only the page-number name, in any case, goes without an editor.
    struct Case {
        const wchar_t* name;
        bool editor;
    } cases[] = {{L"printpagenumber", false}, {L"PrintPageNumber", false}, {L"PrintCustomerName", true},
                 {L"PrintDossekName", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = w.Add<fiText>(form, c.name);
        EXPECT_EQ(t->CreateEntryEditor(*form, World::LayerId(form)) != nullptr, c.editor);
    }
}

// Refresh reaches the window only for the kinds whose control the window places.
TEST(EntryElements, RefreshAsksTheWindowToPlaceTextAndComboControls)
{
    // Records the indexes of the elements it is asked to place, in the order of the calls.
    struct Window : feOwner {
        std::vector<int32_t> placed;
        void PlaceElementControl(int32_t index) override { placed.push_back(index); }
    } window;
    const WorldRect r{0, 10, 10, 0};
    std::vector<std::unique_ptr<feItem>> elements;
    elements.push_back(std::make_unique<feText>(r, L"T", 1, 2, 0, 0, 0, 0));
    elements.push_back(std::make_unique<feCombo>(r, L"C", 1, 3, L"", 0, 0, 0, false, 0));
    elements.push_back(std::make_unique<feCheckbox>(r, L"X", 1, 4));
    elements.push_back(std::make_unique<feBtn>(r, L"B", 1, 5, 7));
    elements.push_back(std::make_unique<feViewport>(r, L"V", 1, 6));
    elements.push_back(std::make_unique<feImagePort>(r, L"I", 1, 7));
    for (const auto& e : elements)
        e->Refresh();  // no window yet: nothing
    // The indexes start at 10, so the text and combo elements at positions 0 and 1 are recorded as
    // 10 and 11.
    for (size_t i = 0; i < elements.size(); ++i)
        elements[i]->SetOwner(&window, int32_t(i) + 10);
    for (const auto& e : elements)
        e->Refresh();
    EXPECT_EQ(window.placed, (std::vector<int32_t>{10, 11}));
    // The button gives back the 7 passed as its last constructor argument.
    EXPECT_EQ(elements[3]->GetButtonValue(), 7);
}

// Row-wise briefing entries carry what the briefing writes beside the text: a rich-text
// item's RTF, and the diagram (and view) a diagram view shows.
TEST(FormItemBase, BriefingEntriesCarryRichTextAndDiagramLinks)
{
    World w;
    kDrawing* form = w.AddForm(L"Report");
    auto* scene = new kDrawing(L"Site", DgmScale(2, 2, 48.0, 100));
    w.workbook.Scenes().AddTail(scene);
    auto* note = w.Add<fiRichText>(form, L"Note");
    const std::wstring rtf = L"{\\rtf1 Hello {\\b bold}\\par}";
    note->SetText(nullptr, {}, rtf);
    auto* view = w.Add<fiDrView>(form, L"View");
    view->SetProperty(ItemProp::LinkScene, L"Site");
    for (formItem* item : std::initializer_list<formItem*>{note, view}) {
        item->SetProperty(ItemProp::BriefingOutput, L"5");
        item->SetProperty(ItemProp::Label, L"L");
    }
    XmlCursor xml;
    xml.AddElem(L"Items");
    xml.IntoElem();
    kBroadcastResources rec;
    rec.issues = &xml;
    rec.parentResources = std::make_shared<kParentResources>(w.Res(form));
    struct Case {
        const wchar_t* svg;
        int viewKey;
        const wchar_t* link;  // the DgmLink child, null when none
    };
    // A diagram without SVG gives no link. With SVG the link is the scene's name, and a view key
    // other than 0 is added after a dash, so "Site" with key 2 reads "Site-2".
    const Case cases[] = {{L"", 0, nullptr}, {L"<svg/>", 0, L"Site"}, {L"<svg/>", 2, L"Site-2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewKey);
        xml.ResetMainPos();
        while (xml.FindElem())
            xml.RemoveElem();
        scene->SetDiagramSvg(c.svg);
        view->SetPropertyInt(DrViewProp::ViewKey, c.viewKey);
        // The note is asked before the view, and the reading below relies on the entries standing
        // in that order.
        note->Ntfy_Broadcast(L"BRIEFING_ITEMS_GET", L"", rec);
        view->Ntfy_Broadcast(L"BRIEFING_ITEMS_GET", L"", rec);
        xml.ResetMainPos();
        ASSERT_TRUE(xml.FindElem(L"Item"));
        EXPECT_EQ(Attr(xml, L"Text"), note->GetPlainText());
        EXPECT_EQ(Attr(xml, L"RichText"), rtf);
        ASSERT_TRUE(xml.FindElem(L"Item"));
        EXPECT_EQ(Attr(xml, L"ItemType"), L"fiDrView");
        EXPECT_EQ(Attr(xml, L"RichText"), L"");
        // The link is a child element of the entry and not an attribute, so the cursor has to go
        // one level down to find it.
        xml.IntoElem();
        if (c.link) {
            ASSERT_TRUE(xml.FindElem(L"DgmLink"));
            EXPECT_EQ(xml.GetData(), c.link);
        } else {
            EXPECT_FALSE(xml.FindElem(L"DgmLink"));
        }
        xml.OutOfElem();
    }
}

} // namespace

// A formula of a dynamic-row item reads "[]" as its own row, in the designer's check too.
TEST(FormItemValidation, RowFormulaCheckReadsOwnRow)
{
    World w;
    kDrawing* form = w.AddForm(L"Vehicle");
    w.Add<fiText>(form, L"Qty[2]");
    auto* t = w.Add<fiText>(form, L"Total[2]");
    // This index is what "[]" stands for in the formula, so the operand "Qty[]" reads "Qty[2]".
    t->SetPropertyInt(ItemProp::DynRowIndex, 2);
    t->SetProperty(ItemProp::Formula, L"=add(Qty[],1)");
    t->SetProperty(ItemProp::FormItemGUID, L"6F9619FF-8B86-D011-B42D-00C04FC964FF");
    std::wstring message;
    ASSERT_TRUE(t->CompileFormula(w.Res(form), message)) << message;

    EXPECT_EQ(PropertyCheckIssues(w, form, {t}), std::vector<std::wstring>{});
}

// The rendering library reads items as stored: no rewrite of the XML path, edit table or
// formula, and a light sequence neither kept nor written.
TEST(FormItemArchive, LibraryBuildKeepsReferencesAndDropsLightSequences)
{
    // Switches the build setting for one scope. The member initialiser of was runs before the
    // constructor body, so it holds the earlier setting, which the destructor puts back even when
    // an assertion leaves the test early.
    struct LibraryBuild {
        bool was = ModelBuild::IsRenderingLibrary();
        explicit LibraryBuild(bool on) { ModelBuild::SetRenderingLibrary(on); }
        ~LibraryBuild() { ModelBuild::SetRenderingLibrary(was); }
    };
    fiText text(WorldRect{0, 100, 100, 0}, L"Speed");
    text.SetProperty(ItemProp::XmlPath, L"\\Case\\Speed");
    text.SetProperty(ItemProp::EditTable, L"tables/Colours");
    text.SetProperty(ItemProp::Formula, L"a+b");
    // Saved once, before the loop changes the setting, so both rows read the same bytes and differ
    // only in how they are loaded.
    const std::unique_ptr<ShapeMemBlock> textBlock = SaveObjectToMemory(text);
    // Outside the library, loading turns backslashes into slashes, cuts "tables/" off the edit
    // table and puts "=" before the formula. Under the library setting the three texts come back
    // as they were saved.
    const struct {
        bool library;
        const wchar_t *path, *table, *formula;
    } rows[] = {{true, L"\\Case\\Speed", L"tables/Colours", L"a+b"}, {false, L"/Case/Speed", L"Colours", L"=a+b"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.library ? "library" : "program");
        LibraryBuild build(r.library);
        const std::unique_ptr<kShape> back = LoadObjectFromMemory(textBlock.get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetProperty(ItemProp::XmlPath), r.path);
        EXPECT_EQ(back->GetProperty(ItemProp::EditTable), r.table);
        EXPECT_EQ(back->GetProperty(ItemProp::Formula), r.formula);
    }

    fiLtSeq signal(WorldRect{0, 3000, 1000, 0}, L"Signal");
    signal.Lamps = {1, 2, 0x103};
    signal.Layout = 1;
    signal.Alignment = 3;
    const std::unique_ptr<ShapeMemBlock> programBlock = SaveObjectToMemory(signal);
    std::unique_ptr<ShapeMemBlock> libraryBlock;
    {
        LibraryBuild build(true);
        // The block was saved with three lamps, so an empty list here shows that reading under the
        // library setting drops them.
        auto* read = dynamic_cast<fiLtSeq*>(LoadObjectFromMemory(programBlock.get()).release());
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->Lamps.empty());
        delete read;
        libraryBlock = SaveObjectToMemory(signal);
    }
    // The library setting has ended with the block above, so the loader is again the one that
    // keeps lamps. Their absence now shows that the library never wrote them; layout and alignment
    // come back as 0 too.
    std::unique_ptr<kShape> written = LoadObjectFromMemory(libraryBlock.get());
    auto* back = dynamic_cast<fiLtSeq*>(written.get());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Lamps.empty());
    EXPECT_EQ(back->Layout, 0);
    EXPECT_EQ(back->Alignment, 0);
    // The block saved by the program still gives all three lamps, so reading under the library
    // setting did not alter it.
    std::unique_ptr<kShape> kept = LoadObjectFromMemory(programBlock.get());
    EXPECT_EQ(dynamic_cast<fiLtSeq*>(kept.get())->Lamps, signal.Lamps);
}
