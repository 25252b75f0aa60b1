// Rich-text fields: rectangles, the rendering cache and its continuation, SETTEXT with
// and without undo, links, the data value and the required check, insertion.
#include "forms/fi_rich_text.h"

#include <gtest/gtest.h>

#include "core/vi_color.h"
#include "forms/fe_item.h"
#include "forms/fi_text.h"
#include "forms/form_test_world.h"
#include "platform/richtext/rtf.h"
#include "shapes/cmd.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "tests/support/string_table.h"

using namespace form_test;

namespace {

// One world unit is one twip: paper inches, world inches, 1440 units an inch.
const DgmScale kTwips(2, 4, 1.0, 1440);

std::wstring Narrative(int sentences)
{
    std::wstring rtf = L"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\f0\\fs20 ";
    for (int i = 0; i < sentences; ++i)
        rtf += L"The witness " + std::to_wstring(i) + L" saw the van leave the car park at speed. ";
    return rtf + L"\\par}";
}

// A window that counts its invalidations.
struct CountingWindow : kViewWindow {
    int invalidated = 0;
    void InvalidateDeviceRect(const RECT&, bool) override { ++invalidated; }
};

struct RichWorld {
    World w;
    CountingWindow view;
    kDrawing* form = w.AddForm(L"Scene");
    fiRichText* item = nullptr;

    RichWorld()
    {
        form->SetScale(kTwips);
        item = new fiRichText(WorldRect{0, 2880, 4320, 0}, L"Narrative");  // 3 x 2 inches
        form->FindLayer(L"Form Entry")->AddShape(item, false);
    }
    size_t SetText(const std::wstring& text, bool window, kToolContext& ctx, std::unique_ptr<kCmdMachine>& machine)
    {
        machine = std::make_unique<kCmdMachine>(form);
        machine->PushId(World::LayerId(form));
        machine->PushId(uint32_t(item->GetId()));
        ctx.window = window ? &view : nullptr;
        const int32_t length = int32_t(richtext::ReadText(text).Length());
        event_shapeAttrib e(&ctx, L"SETTEXT", L"", text, L"", length, 0, 0);
        item->Exec_Command(e, *machine);
        return machine->CommandCount();
    }
};

// A context over an image of the form: device pixels at 96 dpi, y up in the world.
struct ImageContext {
    SDC dc;
    explicit ImageContext(const WorldRect& world)
    {
        const int w = int((world.right - world.left) * 96 / 1440), h = int((world.top - world.bottom) * 96 / 1440);
        dc.CreateImageDC(w, h);
        dc.SetScaleRecord(kTwips);
        RECT device{0, 0, w, h};
        dc.FitWorldToDevice(device, world, 0);
    }
};

} // namespace

TEST(RichTextField, MarginsAndRectangles)
{
    RichWorld rw;
    struct Case {
        const wchar_t* margin;
        int32_t inset;
    } cases[] = {{L"", 80}, {L"0", 80}, {L"3", 80}, {L"10", 200}};
    for (const Case& c : cases) {
        rw.item->SetProperty(RichProp::MarginPts, c.margin);
        WorldRect text, strip, frame;
        rw.item->GetTextRect(kTwips, text, strip);
        EXPECT_EQ(text.left, c.inset) << c.margin;
        EXPECT_EQ(text.top, 2880 - c.inset);
        EXPECT_EQ(strip.bottom, c.inset);
        EXPECT_EQ(strip.top, c.inset + 240);
        EXPECT_EQ(text.bottom, strip.top);
        rw.item->GetFrameRect(frame, kTwips);
        EXPECT_EQ(frame.left, c.inset / 2);
    }
    // The piece that ends a text reaches the figure's bottom edge.
    rw.item->StateBits |= RichMark::EndsText;
    WorldRect text, strip;
    rw.item->GetTextRect(kTwips, text, strip);
    EXPECT_EQ(text.bottom, 0);
    EXPECT_EQ(strip.top, 200 + 240);
}

TEST(RichTextField, SetTextRecordsOneStepOnlyInAWindow)
{
    RichWorld rw;
    kToolContext ctx;
    SDC dc;
    ctx.dc = &dc;
    std::unique_ptr<kCmdMachine> m;
    rw.item->SetText(nullptr, {}, L"old");
    const std::wstring rtf = Narrative(2);
    ASSERT_EQ(rw.SetText(rtf, true, ctx, m), 1u);
    EXPECT_EQ(m->Command(0)->GetDescription(), L"Set Text.");
    EXPECT_EQ(rw.view.invalidated, 1);
    EXPECT_EQ(rw.item->GetText(), rtf);
    EXPECT_EQ(rw.item->GetPropertyInt(RichProp::PlainLength), int32_t(richtext::ReadText(rtf).Length()));
    m->Execute(ctx);
    m->Undo(ctx);
    EXPECT_EQ(rw.item->GetText(), L"old");
    // The same text again does nothing; the editor view (no window) stores without undo.
    rw.item->SetText(nullptr, {}, rtf);
    EXPECT_EQ(rw.SetText(rtf, true, ctx, m), 0u);
    EXPECT_EQ(rw.SetText(L"plain", false, ctx, m), 0u);
    EXPECT_EQ(rw.item->GetText(), L"plain");
    EXPECT_EQ(rw.item->GetPropertyInt(RichProp::PlainLength), 5);
}

TEST(RichTextField, RenderingFitsOrStopsAtTheFirstHiddenCharacter)
{
    RichWorld rw;
    std::wstring out;
    EXPECT_EQ(rw.item->RenderToMetafile(kTwips, out, 0, true), -1);  // empty text
    EXPECT_EQ(rw.item->CachedMetafile(), nullptr);

    rw.item->SetText(nullptr, {}, Narrative(2));
    EXPECT_EQ(rw.item->RenderToMetafile(kTwips, out, 0, true), -1);
    ASSERT_NE(rw.item->CachedMetafile(), nullptr);

    const std::wstring longText = Narrative(40);
    rw.item->SetText(nullptr, {}, longText);
    const int32_t next = rw.item->RenderToMetafile(kTwips, out, 0, false);
    ASSERT_GT(next, 0);
    EXPECT_EQ(out, longText);
    WorldRect text, strip;
    rw.item->GetTextRect(kTwips, text, strip);
    const richtext::Document doc = richtext::ReadRtf(longText);
    const richtext::FormatResult expected =
        richtext::FormatRange(doc, 0, text.right - text.left, text.top - text.bottom);
    EXPECT_EQ(next, expected.next);
    // Unchanged text and rectangle answer from the cache; a continuation goes on from next.
    const richtext::Metafile* cached = rw.item->CachedMetafile();
    EXPECT_EQ(rw.item->RenderToMetafile(kTwips, out, 0, false), next);
    EXPECT_EQ(rw.item->CachedMetafile(), cached);
    const int32_t after = rw.item->RenderToMetafile(kTwips, out, next, true);
    EXPECT_TRUE(after == -1 || after > next);
    EXPECT_EQ(rw.item->StartChar(), next);
}

TEST(RichTextField, ScreenShowsTextAndTheContinuationNote)
{
    RichWorld rw;
    auto inkIn = [](SDC& dc, int y0, int y1) {
        CBitmap* image = dc.GetImage();
        EXPECT_NE(image, nullptr);
        int inked = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 10; x < 280; ++x)
                inked += (image->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return inked;
    };
    for (bool overflow : {false, true}) {
        rw.item->SetText(nullptr, {}, Narrative(overflow ? 40 : 1));
        rw.item->SetProperty(RichProp::PlainLength, L"10");
        ImageContext img(WorldRect{0, 2880, 4320, 0});
        img.dc.m_interactive = 1;
        img.dc.m_formEntry = 1;
        rw.item->Draw(img.dc);
        EXPECT_EQ(rw.item->NextChar() > 0, overflow);
        // The note lies in the strip of the lowest 12 points above the margin.
        const int stripTop = 192 - (80 + 240) * 96 / 1440, stripBottom = 192 - 80 * 96 / 1440;
        EXPECT_EQ(inkIn(img.dc, stripTop + 2, stripBottom - 2) > 20, overflow);
        EXPECT_GT(inkIn(img.dc, 8, 40), 100);
        RECT focus;
        EXPECT_TRUE(rw.item->Qry_RenderedRect(focus));
    }
    // A read-only document shows no focus marker.
    fiRichText::DocumentReadOnly = [](const SDC&) { return true; };
    ImageContext img(WorldRect{0, 2880, 4320, 0});
    img.dc.m_interactive = 1;
    img.dc.m_formEntry = 1;
    rw.item->Draw(img.dc);
    fiRichText::DocumentReadOnly = nullptr;
    RECT focus;
    EXPECT_FALSE(rw.item->Qry_RenderedRect(focus));
}

TEST(RichTextField, ValuesLinksCopiesAndInsertion)
{
    RichWorld rw;
    const std::wstring rtf = L"{\\rtf1 Hello {\\b bold}\\par world\\par}";
    rw.item->SetText(nullptr, {}, rtf);
    EXPECT_EQ(rw.item->GetPlainText(), L"Hello bold\nworld");
    EXPECT_EQ(rw.item->GetDataText(), L"Hello bold\nworld");
    rw.item->SetProperty(RichProp::FormatXml, L"1");
    EXPECT_EQ(rw.item->GetDataText(), rtf);

    // Required: an empty value reports, a linked item never does.
    std::wstring message;
    rw.item->SetProperty(ItemProp::ValidationRule, L"32");
    EXPECT_TRUE(rw.item->CheckRequiredValue(nullptr, message));
    rw.item->SetText(nullptr, {}, L"{\\rtf1 \\par  \\tab }");
    rw.item->SetProperty(RichProp::FormatXml, L"0");
    EXPECT_FALSE(rw.item->CheckRequiredValue(nullptr, message));
    EXPECT_FALSE(message.empty());
    rw.item->SetProperty(ItemProp::LinkItem, L"Source");
    EXPECT_TRUE(rw.item->CheckRequiredValue(nullptr, message));
    EXPECT_TRUE(rw.item->Qry_NotEditable());
    EXPECT_EQ(rw.item->CreateEntryEditor(*rw.form, World::LayerId(rw.form)), nullptr);

    // A copy of a linked item starts empty and takes its text from the source.
    std::unique_ptr<fiRichText> copy(static_cast<fiRichText*>(rw.item->Clone()));
    EXPECT_TRUE(copy->GetText().empty());
    auto* source = rw.w.Add<fiText>(rw.form, L"Source", L"From the text field");
    rw.item->SetProperty(ItemProp::LinkScene, L"Scene");
    SDC dc;
    rw.item->UpdateFromLinkedItem(dc, rw.w.Res(rw.form));
    EXPECT_EQ(rw.item->GetText(), L"From the text field");

    // Insertion: an empty source reports by its label, else its text is appended.
    rw.item->SetProperty(ItemProp::LinkItem, L"");
    rw.item->SetText(nullptr, {}, L"{\\rtf1 Start\\par}");
    auto* empty = rw.w.Add<fiText>(rw.form, L"Empty");
    empty->SetProperty(ItemProp::Label, L"Officer");
    EXPECT_FALSE(rw.item->InsertText(*empty, L"", nullptr, message));
    EXPECT_EQ(message, L"Source item (Officer) is empty");
    EXPECT_TRUE(rw.item->InsertText(*source, L"", nullptr, message));
    EXPECT_EQ(rw.item->GetPlainText(), L"StartFrom the text field");
    EXPECT_TRUE(richtext::IsRtf(rw.item->GetText()));
    EXPECT_EQ(rw.item->GetPropertyInt(RichProp::PlainLength), 24);
}

// A translated message without the label's place, or none at all, still reports the
// empty source instead of failing.
TEST(RichTextField, EmptySourceMessageOfAnyTranslation)
{
    const struct {
        const wchar_t* table;
        const wchar_t* message;
    } cases[] = {
        {L"Source item (%1) is empty", L"Source item (Officer) is empty"},
        {L"The source item is empty", L"The source item is empty"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        RichWorld rw;
        auto* empty = rw.w.Add<fiText>(rw.form, L"Empty");
        empty->SetProperty(ItemProp::Label, L"Officer");
        test_strings::ScopedStringTable strings({{5229, c.table}});
        std::wstring message = L"before";
        bool inserted = true;
        EXPECT_NO_THROW(inserted = rw.item->InsertText(*empty, L"", nullptr, message));
        EXPECT_FALSE(inserted);
        EXPECT_EQ(message, c.message);
    }
}

// The placeholder of an empty item in form entry is a frame with rounded corners.
TEST(RichTextField, PlaceholderFrameHasRoundedCorners)
{
    RichWorld rw;
    rw.item->GetStyle().SetLineColor(viColor(viColor::kNone));  // the placeholder's grey frame
    ImageContext img(WorldRect{0, 2880, 4320, 0});
    img.dc.m_interactive = 1;
    img.dc.m_formEntry = 1;
    rw.item->Draw(img.dc);
    auto inked = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += (img.dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_GT(inked(130, 160, 0, 4), 0);  // the top edge
    EXPECT_EQ(inked(0, 3, 0, 3), 0);      // the top-left corner is rounded off
    EXPECT_EQ(inked(285, 288, 189, 192), 0);
}

// An item with an outline of its own gets no second, rounded frame; the focus marker
// is the box the prompt was laid out in, a tenth of its height wider on each side.
TEST(RichTextField, PlaceholderOfAnOutlinedItemAndItsFocusMarker)
{
    RichWorld rw;
    rw.item->GetStyle().SetLineColor(viColor(0));
    ImageContext img(WorldRect{0, 2880, 4320, 0});
    img.dc.m_interactive = 1;
    img.dc.m_formEntry = 1;
    rw.item->Draw(img.dc);
    CBitmap* image = img.dc.GetImage();
    auto inked = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += (image->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_GT(inked(0, 3, 0, 3), 0);  // the item's own square corner
    EXPECT_EQ(inked(3, 8, 3, 8), 0);  // no rounded arc inside it
    // The grey prompt's ink, in device pixels (y down).
    int left = 288, right = -1, top = 192, bottom = -1;
    for (int y = 4; y < 188; ++y)
        for (int x = 4; x < 284; ++x)
            if ((image->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left);
    RECT focus;
    ASSERT_TRUE(rw.item->Qry_RenderedRect(focus));
    POINT corners[2] = {{focus.left, focus.top}, {focus.right, focus.bottom}};
    img.dc.LPtoDP(corners, 2);
    // The box holds the ink, and no more than a line's spacing and the widening beyond it.
    const int tenth = (corners[1].y - corners[0].y) / 10;
    EXPECT_LE(corners[0].x, left);
    EXPECT_GE(corners[1].x, right);
    EXPECT_LE(corners[0].y, top);
    EXPECT_GE(corners[1].y, bottom);
    EXPECT_LE(left - corners[0].x, tenth + 4);
    EXPECT_LE(corners[1].x - right, tenth + 4);
}

TEST(RichTextField, NavigatorEntryOpensTheRichTextViewBelowItsForm)
{
    RichWorld rw;
    rw.item->SetProperty(ItemProp::Label, L"Statement");
    std::vector<int32_t> ids{7};
    std::vector<NavigatorEntry> entries;
    rw.item->CollectNavigationEntries(rw.w.Res(rw.form), ids, entries);
    ASSERT_EQ(entries.size(), 1u);
    const NavigatorEntry& e = entries[0];
    EXPECT_EQ(e.label, L"Statement");
    EXPECT_EQ(e.name, L"Narrative");
    EXPECT_EQ(e.level, 1);
    EXPECT_EQ(e.menu, 0);
    EXPECT_EQ(e.clientKind, 32);
    EXPECT_EQ(e.id, rw.item->GetId());
    EXPECT_EQ(e.hostId, rw.form->GetId());
    EXPECT_EQ(e.hostName, rw.form->GetName());
    EXPECT_EQ(e.viewKey, 0);
    EXPECT_EQ(ids, std::vector<int32_t>{7});
}

TEST(RichTextField, WritesNoStatusText)
{
    RichWorld rw;
    std::wstring rich, plain;
    rw.item->AppendStatusText(rich, kTwips);
    EXPECT_EQ(rich, L"");
    fiText text(WorldRect{0, 2880, 4320, 0}, L"Plain");  // a closed-figure item tells its size
    text.AppendStatusText(plain, kTwips);
    EXPECT_NE(plain, L"");
}
