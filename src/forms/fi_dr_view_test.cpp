// Diagram view items: the linked diagram and its label, and the rendering cycle against
// a scripted rasterizer (spinner, deadline on a wrapping clock, cache per revision,
// printer resolutions, PDF image and links checked with pypdf).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>

#include "capture/image/is_image.h"
#include "core/json_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "forms/diagram_view.h"
#include "forms/fi_dr_view.h"
#include "figures/closed_figures.h"
#include "forms/form_test_world.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/resources/dib.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/text_style.h"
#include "tests/support/temp_dir.h"

using namespace form_test;

namespace {

std::vector<uint8_t> PngOf(int w, int h)
{
    CISImageEx image;
    image.Allocate(uint32_t(w), uint32_t(h), 24);
    std::vector<uint8_t> png;
    image.SaveToPngBuffer(png);
    return png;
}

// A rasterizer whose answers the test scripts; the clock is the test's.
class ScriptedHost : public kDiagramViewHost {
public:
    uint32_t now = 0;
    int nextId = 0;
    int refuse = 0;
    std::vector<std::string> requests;  // request JSON of every request sent
    struct Answer {
        int code;
        std::vector<uint8_t> bytes;
        std::string reply, error;
    };
    std::deque<Answer> answers;  // GetImage and WaitForImage take them in order
    int polls = 0, posted = 0;
    kDocumentServices* document = nullptr;

    std::string NewRequestId() override { return "req-" + std::to_string(++nextId); }
    int RequestRasterize(const std::string& id, const std::string&, const std::string& request) override
    {
        if (id.empty())
            return RasterizeCode::EmptyId;
        if (refuse)
            return refuse;
        requests.push_back(request);
        return 0;
    }
    int GetImage(const std::string&, std::vector<uint8_t>& bytes, std::string& reply, std::string& error) override
    {
        ++polls;
        if (answers.empty())
            return RasterizeCode::NotReady;
        Answer a = answers.front();
        answers.pop_front();
        bytes = a.bytes;
        reply = a.reply;
        error = a.error;
        return a.code;
    }
    int WaitForImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply, std::string& error,
                     const std::function<void()>& progress, int) override
    {
        if (progress)
            progress();
        const int r = GetImage(id, bytes, reply, error);
        return r == RasterizeCode::NotReady ? 23 : r;
    }
    uint32_t TickCount() override { return now; }
    void ImageRequested(SDC&) override { ++posted; }
    std::vector<std::pair<uint32_t, uint32_t>> progressShown;
    int progressTicks = 0, progressClosed = 0;
    std::function<void()> BeginProgress(uint32_t textId, uint32_t delayMs) override
    {
        progressShown.emplace_back(textId, delayMs);
        return [this] { ++progressTicks; };
    }
    void EndProgress() override { ++progressClosed; }
    kDocumentServices* DocumentOf(const SDC&) override { return document; }
};

class ScopedHost {
public:
    explicit ScopedHost(kDiagramViewHost* h) : m_previous(SetDiagramViewHost(h)) {}
    ~ScopedHost() { SetDiagramViewHost(m_previous); }

private:
    kDiagramViewHost* m_previous;
};

const wchar_t* kSvg = L"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 100'><rect width='9'/></svg>";

struct ViewWorld : World {
    ScriptedHost host;
    ScopedHost scope{&host};
    kDrawing* form = nullptr;
    kDrawing* scene = nullptr;
    fiDrView* view = nullptr;
    SDC dc;

    ViewWorld()
    {
        host.document = &document;
        form = AddForm(L"Report");
        scene = new kDrawing(L"Diagram 1", DgmScale(2, 2, 48.0, 100));
        workbook.Scenes().AddTail(scene);
        scene->SetDiagramSvg(kSvg);
        view = Add<fiDrView>(form, L"View");
        view->SetProperty(ItemProp::LinkScene, L"Diagram 1");
        dc.SetScaleRecord(form->GetScale());
        dc.m_workbook = &workbook;
        dc.m_sceneId = form->GetId();
        dc.m_formEntry = 1;
    }
    void Paint(uint32_t at)
    {
        host.now = at;
        view->Draw(dc);
    }
};

} // namespace

TEST(DiagramView, LinkFollowsRenamesAndIntermediariesOnlyInCases)
{
    ViewWorld w;
    kBroadcastResources record;
    w.view->Ntfy_Broadcast(L"SCNMCHANGE", L"DIAGRAM 1=Site plan", record);
    EXPECT_EQ(w.view->GetProperty(ItemProp::LinkScene), L"Site plan");
    w.view->Ntfy_Broadcast(L"SCNMCHANGE", L"Site plan", record);  // no "=": nothing
    EXPECT_EQ(w.view->GetProperty(ItemProp::LinkScene), L"Site plan");
    w.scene->SetName(L"Site plan");

    auto* borrower = w.Add<fiDrView>(w.form, L"Borrower");
    borrower->SetProperty(ItemProp::LinkIntermed, L"View");
    const kParentResources res = w.Res(w.form);
    EXPECT_EQ(borrower->Qry_LinkedScene(res, false), w.scene);
    EXPECT_EQ(borrower->Qry_LinkedScene(res, true), nullptr);
    w.document.docType = 1;
    EXPECT_EQ(borrower->Qry_LinkedScene(res, false), nullptr);
    w.document.docType = 7;
    w.view->SetProperty(ItemProp::LinkIntermed, L"Other");  // two levels: none
    EXPECT_EQ(borrower->Qry_LinkedScene(res, false), nullptr);
}

TEST(DiagramView, XmlValueCarriesTheSvgOnlyWithAViewBox)
{
    ViewWorld w;
    const kParentResources res = w.Res(w.form);
    w.view->SetPropertyInt(DrViewProp::ViewKey, 3);
    w.view->SetProperty(DrViewProp::ViewZoomTo, L"1,2,3,4");
    w.scene->SetProperty(DrViewProp::Views, L"[{\"key\":3,\"name\":\"North\"}]");
    XmlCursor xml;
    xml.AddElem(L"View");
    w.view->WriteXmlValue(xml, &w.document, w.form, &res, nullptr);
    EXPECT_EQ(xml.GetAttrib(L"viewKey"), L"3");
    EXPECT_EQ(xml.GetAttrib(L"viewZoomTo"), L"1,2,3,4");
    xml.ResetChildPos();
    ASSERT_TRUE(xml.FindChildElem(L"diagramSvg"));
    EXPECT_EQ(xml.GetChildData(), kSvg);
    EXPECT_EQ(xml.GetChildAttrib(L"views"), L"[{\"key\":3,\"name\":\"North\"}]");

    for (const wchar_t* svg : {L"<svg viewBox='0 0 0 10'/>", L"<svg viewBox=\"0,0,200,100\"/>"}) {
        w.scene->SetDiagramSvg(svg);
        XmlCursor empty;
        empty.AddElem(L"View");
        w.view->WriteXmlValue(empty, &w.document, w.form, &res, nullptr);
        empty.ResetChildPos();
        EXPECT_FALSE(empty.FindChildElem()) << Unicode::ToUtf8(svg);
        EXPECT_EQ(empty.GetAttrib(L"viewKey"), L"") << Unicode::ToUtf8(svg);
    }
}

TEST(DiagramView, LabelNumbersTheOccurrenceAndNavigatorListsViews)
{
    ViewWorld w;
    const kParentResources res = w.Res(w.form);
    w.scene->SetProperty(ItemProp::NameInFormset, L"Scene #");
    EXPECT_EQ(w.view->GetDiagramLabel(res), L"Scene");
    w.view->SetProperty(DrViewProp::FormNavLabel, L"Diagram");
    EXPECT_EQ(w.view->GetDiagramLabel(res), L"Diagram");

    w.scene->SetProperty(DrViewProp::Views,
                         L"[{\"key\":0,\"name\":\"All\",\"isPrimary\":true},{\"key\":4,\"name\":\"Detail\"}]");
    std::vector<int32_t> ids{w.scene->GetId(), 99, w.scene->GetId()};
    std::vector<NavigatorEntry> entries;
    w.view->CollectNavigationEntries(res, ids, entries);
    EXPECT_EQ(ids, std::vector<int32_t>{99});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[0].clientKind, 16);
    EXPECT_EQ(entries[0].label, L"Scene #");  // the scene's display name
    EXPECT_EQ(entries[0].name, L"Diagram 1");
    EXPECT_EQ(entries[1].label, L"Detail");
    EXPECT_EQ(entries[1].viewKey, 4);
    EXPECT_EQ(entries[1].menu, 2583);
}

// With [Debug] HighlightActiveEditors the diagram's entry is marked unless its web
// editor is ready; its views are never marked.
TEST(DiagramView, NavigatorMarksDiagramsWithoutAReadyEditor)
{
    ViewWorld w;
    const kParentResources res = w.Res(w.form);
    w.scene->SetProperty(DrViewProp::Views, L"[{\"key\":4,\"name\":\"Detail\"}]");
    auto marks = [&] {
        std::vector<int32_t> ids;
        std::vector<NavigatorEntry> entries;
        w.view->CollectNavigationEntries(res, ids, entries);
        std::vector<int> out;
        for (const NavigatorEntry& e : entries)
            out.push_back(e.mark);
        return out;
    };
    EXPECT_EQ(marks(), (std::vector<int>{0, 0}));
    w.globals.settings[{L"Debug", L"HighlightActiveEditors"}] = L"1";
    EXPECT_EQ(marks(), (std::vector<int>{1, 0}));
    w.document.readyEditors = {w.scene->GetId()};
    EXPECT_EQ(marks(), (std::vector<int>{0, 0}));
}

TEST(DiagramView, FormEntryRequestsOnceShowsSpinnerAfterHalfASecondAndCachesPerRevision)
{
    ViewWorld w;
    w.Paint(1000);
    ASSERT_EQ(w.host.requests.size(), 1u);
    EXPECT_EQ(w.host.posted, 1);
    EXPECT_NE(w.host.requests[0].find("\"context\":\"thumbnail\""), std::string::npos);
    const auto* pending = w.view->GetPending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->firstPoll, 1500u);
    EXPECT_EQ(pending->deadline, 31500u);

    w.Paint(1499);
    EXPECT_EQ(w.view->GetPending()->count, 0);  // too early for the spinner
    w.Paint(1500);
    w.Paint(1600);
    EXPECT_EQ(w.view->GetPending()->count, 2);
    EXPECT_EQ(w.host.requests.size(), 1u);

    EXPECT_FALSE(w.view->AsyncRenderStatus());
    w.host.answers.push_back({0, PngOf(8, 4), "{}", ""});
    EXPECT_TRUE(w.view->AsyncRenderStatus());
    EXPECT_TRUE(w.view->Qry_CachedImageFits(*w.scene));
    EXPECT_TRUE(w.view->AsyncRenderStatus());  // nothing pending
    w.Paint(2000);
    EXPECT_EQ(w.host.requests.size(), 1u);

    w.scene->SetDiagramSvg(std::wstring(kSvg) + L" ");  // a new revision
    EXPECT_FALSE(w.view->Qry_CachedImageFits(*w.scene));
    w.Paint(2100);
    EXPECT_EQ(w.host.requests.size(), 2u);

    // A refused request records nothing; the next painting tries again.
    w.view->DropRendering();
    w.host.refuse = RasterizeCode::NotJsonObject;
    w.Paint(2200);
    EXPECT_EQ(w.view->GetPending(), nullptr);
    w.host.refuse = 0;
    w.Paint(2300);
    EXPECT_NE(w.view->GetPending(), nullptr);

    // A scene without SVG frees the cache and shows only the overlay.
    w.scene->SetDiagramSvg(L"");
    w.Paint(2400);
    EXPECT_EQ(w.view->GetPending(), nullptr);
    EXPECT_EQ(w.view->GetCachedImage(), nullptr);
    RECT focus;
    EXPECT_TRUE(w.view->Qry_RenderedRect(focus));
}

// The requests as the rasterizer client builds them: thumbnails in whole pixels at 150 per
// inch kept within 600..2400 at the item's aspect ratio; printing and PDF in inches as
// "%f" texts.
TEST(DiagramView, RequestSizesFollowTheRasterizerClient)
{
    struct Case {
        double widthIn, heightIn;
        int ew, eh;  // thumbnail pixels
    };
    // 2 x 1.5 in is 300 x 225 pixels (raised to 600 x 450), 6 x 4 in stays 900 x 600,
    // 40 x 10 in is 6000 x 1500 (lowered to 2400 x 600).
    const Case cases[] = {{2, 1.5, 600, 450}, {6, 4, 900, 600}, {40, 10, 2400, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widthIn);
        ViewWorld w;
        const DgmScale& scale = w.dc.GetScale();
        const int32_t wu = scale.TwipsToLu(int(c.widthIn * 1440)), hu = scale.TwipsToLu(int(c.heightIn * 1440));
        w.view->SetFigure(new cfRect(WorldRect{0, 0, wu, -hu}));
        const double inW = scale.LuToTwips(wu) / 1440.0, inH = scale.LuToTwips(hu) / 1440.0;
        ASSERT_EQ(int(inW * 150), int(c.widthIn * 150));  // the item is the size meant
        ASSERT_EQ(int(inH * 150), int(c.heightIn * 150));

        JsonDocument thumb;
        ASSERT_TRUE(JsonUtil::ParseJson(Unicode::FromUtf8(w.view->BuildThumbnailRequest(w.dc)), thumb));
        EXPECT_EQ(thumb[L"width"].GetInt(), c.ew);
        EXPECT_EQ(thumb[L"height"].GetInt(), c.eh);
        EXPECT_EQ(thumb[L"resolutionPixels"].GetInt(), 150);
        EXPECT_FALSE(thumb.HasMember(L"resolutionUnit"));

        JsonDocument print;
        ASSERT_TRUE(JsonUtil::ParseJson(Unicode::FromUtf8(w.view->BuildInchRequest(w.dc, "print|preview", 300)), print));
        char width[64], height[64];
        snprintf(width, sizeof width, "%f", inW);
        snprintf(height, sizeof height, "%f", inH);
        ASSERT_TRUE(print[L"width"].IsString());
        EXPECT_EQ(Unicode::ToUtf8(print[L"width"].GetString()), width);
        EXPECT_EQ(Unicode::ToUtf8(print[L"height"].GetString()), height);
        EXPECT_EQ(Unicode::ToUtf8(print[L"margin"].GetString()), "0.000000");
        EXPECT_EQ(Unicode::ToUtf8(print[L"resolutionUnit"].GetString()), "in");
        EXPECT_EQ(print[L"resolutionPixels"].GetInt(), 300);
    }
}

TEST(DiagramView, DeadlineOnAWrappingClockShowsTheFailureSymbolUntilTheAnswer)
{
    ViewWorld w;
    const uint32_t start = 0xFFFFFF00u;  // the clock wraps during the wait
    w.Paint(start);
    const uint32_t firstPoll = start + 500, deadline = firstPoll + 30000;
    w.Paint(start + 200);
    EXPECT_EQ(w.view->GetPending()->count, 0);
    w.Paint(firstPoll + 10);  // past zero: spinner, not time-out
    EXPECT_EQ(w.view->GetPending()->count, 1);
    EXPECT_EQ(w.view->GetCachedImage(), nullptr);
    w.Paint(deadline - 1);
    EXPECT_EQ(w.view->GetCachedImage(), nullptr);
    w.Paint(deadline);
    ASSERT_NE(w.view->GetCachedImage(), nullptr);
    EXPECT_TRUE(w.view->GetCachedImage()->failure);
    EXPECT_FALSE(w.view->Qry_CachedImageFits(*w.scene));
    w.Paint(deadline + 100);
    EXPECT_EQ(w.host.requests.size(), 1u);  // still waiting for the same answer

    w.host.answers.push_back({0, PngOf(8, 4), "{}", ""});
    EXPECT_TRUE(w.view->AsyncRenderStatus());
    EXPECT_FALSE(w.view->GetCachedImage()->failure);
    EXPECT_TRUE(w.view->Qry_CachedImageFits(*w.scene));
}

// The failure symbol's X is as heavy as the symbol is large: a weight of 4 in its
// 100 x 100 world, whatever unit the page's world has.
TEST(DiagramView, FailureSymbolLinesScaleWithTheItem)
{
    ViewWorld w;
    SDC dc;
    ASSERT_TRUE(dc.CreateImageDC(200, 200));
    dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));  // world units are twips
    dc.FitWorldToDevice(RECT{0, 0, 200, 200}, WorldRect{0, 2880, 2880, 0}, 0);
    w.view->SetFailureImage();
    w.view->DrawCachedImage(dc, *w.scene, RECT{0, 0, 200, 200});
    int red = 0;
    for (int x = 0; x < 200; ++x)
        red += (dc.GetImage()->GetPixel(x, 70) & 0xFFFFFF) == RGB(255, 0, 0);
    // Two strokes of 8 pixels at 45 degrees cross the row, about 11 pixels each.
    EXPECT_GE(red, 18);
    EXPECT_LE(red, 28);
}

// A diagram read without a revision (an older case keeps none) shows its answer and is
// not rendered again at every painting.
TEST(DiagramView, ADiagramWithoutRevisionIsRenderedOnce)
{
    ViewWorld w;
    w.scene->SetProperty(DrViewProp::SvgRevision, L"");
    w.Paint(0);
    ASSERT_EQ(w.host.requests.size(), 1u);
    w.host.answers.push_back({0, PngOf(8, 4), "{}", ""});
    EXPECT_TRUE(w.view->AsyncRenderStatus());
    EXPECT_TRUE(w.view->Qry_CachedImageFits(*w.scene));
    w.Paint(1000);
    w.Paint(2000);
    EXPECT_EQ(w.host.requests.size(), 1u);
    EXPECT_EQ(w.view->GetPending(), nullptr);
    // A new text gives a revision: the cache no longer fits and one new request goes out.
    w.scene->SetDiagramSvg(L"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'/>");
    EXPECT_FALSE(w.view->Qry_CachedImageFits(*w.scene));
    w.Paint(3000);
    EXPECT_EQ(w.host.requests.size(), 2u);
}

TEST(DiagramView, AnswersWithinHalfASecondNeverSpinAndErrorsCacheTheFailureSymbol)
{
    ViewWorld w;
    w.Paint(10);
    w.host.answers.push_back({0, PngOf(8, 4), "{}", ""});
    w.host.now = 400;
    EXPECT_TRUE(w.view->AsyncRenderStatus());
    w.Paint(600);
    EXPECT_EQ(w.host.requests.size(), 1u);
    EXPECT_FALSE(w.view->GetCachedImage()->failure);

    kBroadcastResources record;
    w.view->Ntfy_Broadcast(L"UNCACHE_IMAGE", L"", record);
    EXPECT_EQ(w.view->GetCachedImage(), nullptr);
    w.Paint(700);
    w.host.answers.push_back({5, {}, "", "browser gone"});
    EXPECT_TRUE(w.view->AsyncRenderStatus());
    EXPECT_TRUE(w.view->GetCachedImage()->failure);
    EXPECT_TRUE(w.view->Qry_CachedImageFits(*w.scene));  // no retry for this revision

    // Bytes that are no image become the failure symbol for that revision: no retry.
    w.view->DropRendering();
    w.Paint(800);
    w.host.answers.push_back({0, {'n', 'o', 'p', 'e'}, "{}", ""});
    EXPECT_TRUE(w.view->AsyncRenderStatus());
    w.Paint(900);
    EXPECT_TRUE(w.view->GetCachedImage()->failure);
    w.Paint(1000);
    EXPECT_EQ(w.host.requests.size(), 3u);

    // Clone, clear and load start without rendering state.
    std::unique_ptr<kShape> copy(w.view->Clone());
    EXPECT_EQ(static_cast<fiDrView*>(copy.get())->GetCachedImage(), nullptr);
    w.view->SetProperty(DrViewProp::DrawingBBox, L"0,1,2,3");
    EXPECT_FALSE(w.view->IsValueEmpty());
    w.view->ClearValue();
    EXPECT_TRUE(w.view->IsValueEmpty());
    EXPECT_EQ(w.view->GetCachedImage(), nullptr);
}

TEST(DiagramView, PrinterResolutionIsTheSmallerAxisCappedAt300)
{
    struct Case {
        int dpiX, dpiY, expected;
    } cases[] = {{600, 600, 300}, {150, 300, 150}, {300, 300, 300}, {299, 400, 299}};
    for (const Case& c : cases) {
        ViewWorld w;
        w.dc.m_formEntry = 0;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
        cairo_t* cr = cairo_create(surface);
        GdiDeviceInfo info;
        info.dpiX = c.dpiX;
        info.dpiY = c.dpiY;
        info.width = info.height = 64;
        ASSERT_TRUE(w.dc.AttachCairo(cr, info, true));
        w.host.answers.push_back({0, PngOf(8, 4), "{}", ""});
        w.view->Draw(w.dc);
        ASSERT_EQ(w.host.requests.size(), 1u);
        EXPECT_NE(w.host.requests[0].find("\"resolutionPixels\":" + std::to_string(c.expected) + ","),
                  std::string::npos)
            << w.host.requests[0];
        EXPECT_NE(w.host.requests[0].find("\"context\":\"print|preview\""), std::string::npos);
        EXPECT_TRUE(w.view->Qry_CachedImageFits(*w.scene));
        w.view->Draw(w.dc);  // the printed image is reused for the same revision
        EXPECT_EQ(w.host.requests.size(), 1u);
        w.dc.DeleteDC();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

TEST(DiagramView, OffscreenPrintingShowsProgressWhileItWaits)
{
    for (bool offscreen : {false, true}) {
        ViewWorld w;
        w.dc.m_formEntry = 0;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
        cairo_t* cr = cairo_create(surface);
        GdiDeviceInfo info;
        info.dpiX = info.dpiY = 300;
        info.width = info.height = 64;
        ASSERT_TRUE(w.dc.AttachCairo(cr, info, true));
        w.dc.m_offscreen = offscreen;
        w.host.answers.push_back({0, PngOf(8, 4), "{}", ""});
        w.view->Draw(w.dc);
        ASSERT_EQ(w.host.requests.size(), 1u);
        if (offscreen) {
            EXPECT_EQ(w.host.progressShown,
                      (std::vector<std::pair<uint32_t, uint32_t>>{{5459u, 1000u}}));
            EXPECT_EQ(w.host.progressTicks, 1);
            EXPECT_EQ(w.host.progressClosed, 1);
        } else {
            EXPECT_TRUE(w.host.progressShown.empty());
            EXPECT_EQ(w.host.progressClosed, 0);
        }
        w.dc.DeleteDC();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

namespace {

class RecordingPdf : public kFormPdfTarget {
public:
    int images = 0;
    std::vector<std::wstring> links;
    void DrawBitmap(const CBitmap&, int, int, int, int) override { ++images; }
    void AddLink(int, int, int, int, const std::wstring& destination) override { links.push_back(destination); }
};

} // namespace

TEST(DiagramView, PdfLinksOnlyForMarkersWithIdSizeAndNumericLabel)
{
    ViewWorld w;
    w.dc.m_formEntry = 0;
    RecordingPdf pdf;
    w.dc.m_pdfTarget = &pdf;
    const std::string reply = R"J({"attachmentPositions":[
        {"left":1,"top":1,"right":20,"bottom":20,"id":"att-1","label":"12"},
        {"left":1,"top":1,"right":20,"bottom":20,"id":"att-2","label":"A"},
        {"left":1,"top":1,"right":20,"bottom":20,"id":"","label":"3"},
        {"left":5,"top":5,"right":5,"bottom":20,"id":"att-4","label":"4"},
        {"left":1,"top":1,"right":20,"bottom":20,"id":"att-5"},
        7, "x", {"left":1e300,"right":2e300,"top":0,"bottom":9,"id":"att-6","label":"6"}]})J";
    w.host.answers.push_back({0, PngOf(8, 4), reply, ""});
    w.view->Draw(w.dc);
    EXPECT_EQ(pdf.images, 1);
    EXPECT_EQ(pdf.links, (std::vector<std::wstring>{L"att-1", L"att-5"}));
    EXPECT_NE(w.host.requests[0].find("\"context\":\"PDF\""), std::string::npos);
    EXPECT_NE(w.host.requests[0].find("\"resolutionPixels\":200,"), std::string::npos);
    EXPECT_EQ(w.view->GetCachedImage(), nullptr);  // PDF output leaves the cache alone

    // A failed answer draws nothing and makes no link.
    RecordingPdf second;
    w.dc.m_pdfTarget = &second;
    w.host.answers.push_back({7, {}, reply, "failed"});
    w.view->Draw(w.dc);
    EXPECT_EQ(second.images, 0);
    EXPECT_TRUE(second.links.empty());
}

// An answer that is no image: the decode failure and the missing bitmap are logged, no
// picture is drawn, and the links of the successful answer are still made.
TEST(DiagramView, PdfAnswerThatIsNoImageLogsTheDecodeFailure)
{
    const std::string reply =
        R"J({"attachmentPositions":[{"left":1,"top":1,"right":20,"bottom":20,"id":"att-1","label":"1"}]})J";
    const std::vector<std::vector<uint8_t>> answers = {{}, {'n', 'o', 't', ' ', 'p', 'n', 'g'}};
    for (const auto& bytes : answers) {
        SCOPED_TRACE(bytes.size());
        ViewWorld w;
        w.dc.m_formEntry = 0;
        RecordingPdf pdf;
        w.dc.m_pdfTarget = &pdf;
        w.host.answers.push_back({0, bytes, reply, ""});
        std::string log;
        Log::GetLogger().SetLineObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
        w.view->Draw(w.dc);
        Log::GetLogger().SetLineObserver({});
        EXPECT_EQ(pdf.images, 0);
        EXPECT_EQ(pdf.links, (std::vector<std::wstring>{L"att-1"}));
        const size_t load = log.find("CISImageUtility::load() returned an error.");
        EXPECT_NE(load, std::string::npos) << log;
        EXPECT_NE(log.find("CISImageUtility::initializeLibrary() error.", load == std::string::npos ? 0 : load),
                  std::string::npos)
            << log;
    }
}

TEST(DiagramView, PdfPageHoldsImageAndInternalLinksOnly)
{
    TempDir dir;
    const std::string path = (dir / "page.pdf").string();
    ViewWorld w;
    w.dc.m_formEntry = 0;
    {
        CDC page;
        ASSERT_TRUE(page.CreatePdfDC(path, 8.5, 11, 72));
        kCairoPdfTarget target(page.GetCairo(), 72);
        target.AddDestination(L"att-1", 0, 0);
        target.AddDestination(L"att-2", 0, 0);
        w.dc.m_pdfTarget = &target;
        const std::string reply = R"J({"attachmentPositions":[
            {"left":0,"top":0,"right":50,"bottom":50,"id":"att-1","label":"1"},
            {"left":60,"top":0,"right":90,"bottom":50,"id":"att-2","label":"2"},
            {"left":0,"top":0,"right":50,"bottom":50,"id":"javascript:alert(1)","label":"3"},
            {"left":0,"top":0,"right":50,"bottom":50,"id":"http://x.test/a","label":"4"}]})J";
        w.view->SetFigure(new cfRect(WorldRect{2540, -2540, 2540 * 4, -2540 * 4}));
        w.host.answers.push_back({0, PngOf(40, 30), reply, ""});
        w.view->Draw(w.dc);
        page.DeleteDC();
    }
    const std::string script = R"(
import sys, pypdf
r = pypdf.PdfReader(sys.argv[1])
p = r.pages[0]
out = []
for a in p.get("/Annots", []):
    a = a.get_object()
    if a.get("/Subtype") != "/Link":
        continue
    kind = "uri" if "/A" in a and "/URI" in a["/A"] else "dest"
    d = a.get("/Dest")
    out.append(kind + ":" + (str(d) if d is not None else ""))
def count(res):
    n = 0
    res = res.get_object() if res is not None else {}
    xo = res.get("/XObject")
    for x in (xo.get_object() if xo is not None else {}).values():
        x = x.get_object()
        if x.get("/Subtype") == "/Image":
            n += 1
        elif x.get("/Subtype") == "/Form":
            n += count(x.get("/Resources"))
    return n
imgs = count(p.get("/Resources"))
print(imgs, ";".join(sorted(out)))
)";
    const auto file = dir / "check.py";
    std::ofstream(file) << script;
    std::string out;
    if (FILE* p = ::popen(("/usr/bin/python3 " + file.string() + " " + path).c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    EXPECT_EQ(out.substr(0, 2), "1 ") << out;
    EXPECT_EQ(out.find("uri:"), std::string::npos) << out;
    EXPECT_NE(out.find("dest:att-1"), std::string::npos) << out;
    EXPECT_NE(out.find("dest:att-2"), std::string::npos) << out;
    EXPECT_EQ(out.find("javascript"), std::string::npos) << out;
}

namespace {

// Where a PDF page puts the picture and the links, in points from the page's top left.
class PlacingPdf : public kFormPdfTarget {
public:
    std::vector<RECT> images, links;
    void DrawBitmap(const CBitmap&, int x, int y, int w, int h) override { images.push_back(RECT{x, y, x + w, y + h}); }
    void AddLink(int x, int y, int w, int h, const std::wstring&) override { links.push_back(RECT{x, y, x + w, y + h}); }
};

} // namespace

TEST(DiagramView, PdfPictureLiesWhereThePageDrawsTheItemAlsoAboveTheOrigin)
{
    // The page is mapped as a form page prints: the form's bounds fitted at 1/2540 inch a
    // unit, their left and top as the margins. Below the origin the item's own numbers
    // give the same place; above it they gave a negative height and no picture.
    struct Case {
        const char* what;
        WorldRect item;
        RECT points;  // left, top, right, bottom
    };
    const Case cases[] = {
        {"below the origin", WorldRect{2540, -2540, 2540 * 4, -2540 * 3}, RECT{72, 72, 288, 216}},
        {"above the origin", WorldRect{2540, 2540 * 3, 2540 * 4, 2540}, RECT{72, 72, 288, 216}},
        {"across the origin", WorldRect{2540, 2540, 2540 * 4, -2540}, RECT{72, 72, 288, 216}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ViewWorld w;
        w.form->SetScale(DgmScale(2, 4, 1.0, 2540));
        w.view->SetFigure(new cfRect(c.item));
        CDC page;
        ASSERT_TRUE(page.CreatePdfDC((dir / "page.pdf").string(), 8.5, 11, 144));
        {
            SDC sdc(&page, &w.form->GetScale(), 0);
            sdc.m_workbook = &w.workbook;
            sdc.m_sceneId = w.form->GetId();
            // One inch of margin on the left and at the top, at 144 pixels an inch.
            sdc.FitWorldToDevice(RECT{144, 144, 144 + 3 * 144, 144 + 2 * 144}, c.item, 0);
            PlacingPdf pdf;
            sdc.m_pdfTarget = &pdf;
            const std::string reply =
                R"J({"attachmentPositions":[{"left":0,"top":0,"right":300,"bottom":200,"id":"att-1","label":"1"}]})J";
            w.host.answers.push_back({0, PngOf(600, 400), reply, ""});
            w.view->Draw(sdc);
            ASSERT_EQ(pdf.images.size(), 1u);
            const RECT& r = pdf.images[0];
            EXPECT_NEAR(r.left, c.points.left, 1);
            EXPECT_NEAR(r.top, c.points.top, 1);
            EXPECT_NEAR(r.right, c.points.right, 1);
            EXPECT_NEAR(r.bottom, c.points.bottom, 1);
            // The link over the picture's top left half lies on it.
            ASSERT_EQ(pdf.links.size(), 1u);
            EXPECT_NEAR(pdf.links[0].left, c.points.left, 1);
            EXPECT_NEAR(pdf.links[0].top, c.points.top, 1);
            EXPECT_NEAR(pdf.links[0].right, (c.points.left + c.points.right) / 2, 1);
            EXPECT_NEAR(pdf.links[0].bottom, (c.points.top + c.points.bottom) / 2, 1);
        }
        page.DeleteDC();
    }
}

// The prompt lies centred along the bottom, grey on a white ground that reaches past a
// narrow view's sides; the frame is drawn again over that ground, and the context keeps
// its brush.
TEST(DiagramView, FormEntryPromptOnWhiteAlongTheBottomUnderTheFrame)
{
    SetResStringLoader([](uint32_t id) { return id == 8419 ? std::wstring(L"click here to edit this diagram") : L""; });
    ViewWorld w;
    w.scene->SetDiagramSvg(L"");  // the overlay alone
    const WorldRect world{0, 720, 720, 0};
    w.view->SetFigure(new cfRect(world));
    SDC dc;
    ASSERT_TRUE(dc.CreateImageDC(96, 96));
    dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));  // world units are twips
    dc.FitWorldToDevice(RECT{24, 24, 72, 72}, world, 0);
    {
        cairo_t* cr = cairo_create(dc.GetImage()->Surface());
        cairo_set_source_rgb(cr, 0, 0, 1);  // a blue page
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    dc.m_formEntry = 1;
    dc.m_workbook = &w.workbook;
    dc.m_sceneId = w.form->GetId();
    CBrush brush(RGB(10, 20, 30));
    CBrush* const oldBrush = dc.CDC::SelectObject(&brush);
    w.view->Draw(dc);
    SetResStringLoader({});
    EXPECT_EQ(dc.GetCurrentBrush(), &brush);  // the context's brush is back
    dc.CDC::SelectObject(oldBrush);
    auto at = [&](int x, int y) { return dc.GetImage()->GetPixel(x, y) & 0xFFFFFF; };
    int ground = 0, frame = 0, blueAbove = 0;
    for (int x = 0; x < 96; ++x)
        ground += at(x, 64) == RGB(255, 255, 255);
    for (int x = 25; x <= 70; ++x)
        frame += at(x, 71) == RGB(128, 128, 128);
    for (int y = 65; y <= 70; ++y)
        frame += (at(24, y) == RGB(128, 128, 128)) + (at(71, y) == RGB(128, 128, 128));
    for (int y = 30; y <= 60; ++y)
        blueAbove += at(48, y) == RGB(0, 0, 255);
    EXPECT_EQ(ground, 96 - 2);    // the white ground across the line, but for the two sides
    EXPECT_EQ(frame, 46 + 12);    // bottom side and both sides beside the prompt
    EXPECT_EQ(blueAbove, 31);     // no fill above the prompt
}

// The picture lies inside the item shrunk by 1.8 % of its longer side, however narrow
// the item: a very tall, thin one shows no picture rather than one beside it.
TEST(DiagramView, ThePictureStaysInsideANarrowItem)
{
    SetResStringLoader([](uint32_t) { return std::wstring(); });
    const struct {
        int width;  // pixels; every item is 180 high, so 3 pixels come off each side
        bool shown;
    } items[] = {{100, true}, {20, true}, {5, true}, {2, false}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.width);
        ViewWorld w;
        // 14.4 twips a pixel: the item's frame is one pixel wide.
        w.view->SetFigure(new cfRect(WorldRect{720, 2736, 720 + item.width * 144 / 10, 144}));
        SDC dc;
        ASSERT_TRUE(dc.CreateImageDC(200, 200));
        dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));
        dc.FitWorldToDevice(RECT{0, 0, 200, 200}, WorldRect{0, 2880, 2880, 0}, 0);
        {
            cairo_t* cr = cairo_create(dc.GetImage()->Surface());
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        dc.m_formEntry = 1;
        dc.m_workbook = &w.workbook;
        dc.m_sceneId = w.form->GetId();
        w.view->Draw(dc);  // asks for the picture
        w.host.answers.push_back({0, PngOf(4, 100), "{}", ""});
        ASSERT_TRUE(w.view->AsyncRenderStatus());
        w.view->Draw(dc);
        int inside = 0, outside = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const COLORREF c = dc.GetImage()->GetPixel(x, y) & 0xFFFFFF;
                if (c == RGB(0, 0, 255) || c == RGB(128, 128, 128) || c == RGB(255, 255, 255))
                    continue;  // page, frame, text ground
                (x > 50 && x < 50 + item.width && y > 10 && y < 190 ? inside : outside)++;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(inside > 0, item.shown) << inside;
    }
    SetResStringLoader({});
}

// The prompt's font is the program's default at 6 points bold, not the font the context
// holds from the shape drawn before.
TEST(DiagramView, FormEntryPromptKeepsItsFontWhateverTheContextHolds)
{
    ViewWorld w;
    w.scene->SetDiagramSvg(L"");  // the overlay alone
    w.view->SetFigure(new cfRect(WorldRect{0, 1440, 2880, 0}));
    auto focusAfter = [&](const wchar_t* face, int32_t height) {
        SDC dc;
        EXPECT_TRUE(dc.CreateImageDC(200, 100));
        dc.SetScaleRecord(DgmScale(2, 4, 1.0, 1440));  // world units are twips
        dc.FitWorldToDevice(RECT{0, 0, 200, 100}, WorldRect{0, 1440, 2880, 0}, 0);
        dc.m_formEntry = 1;
        dc.m_workbook = &w.workbook;
        dc.m_sceneId = w.form->GetId();
        if (face) {
            LOGFONTW before;
            InitDefaultLogFont(before);
            before.SetFaceName(face);
            before.lfHeight = height;
            dc.SelectLogFont(before);
        }
        w.view->Draw(dc);
        return w.view->FocusRect;
    };
    const RECT plain = focusAfter(nullptr, 0);
    EXPECT_GT(plain.right - plain.left, 0);
    for (const auto& [face, height] : {std::pair{L"Courier New", -240}, std::pair{L"Liberation Serif", -400}}) {
        SCOPED_TRACE(face);
        const RECT r = focusAfter(face, height);
        EXPECT_EQ(r.left, plain.left);
        EXPECT_EQ(r.right, plain.right);
        EXPECT_EQ(r.top, plain.top);
        EXPECT_EQ(r.bottom, plain.bottom);
    }
}

// Without the spinner strip a frame still shows, and the failure is logged.
TEST(DiagramView, SpinnerWithoutItsImagesLogsTheError)
{
    const ResourceLibrary* previous = ResourceLibrary::Current();
    ResourceLibrary::SetCurrent(nullptr);
    std::string log;
    Log::GetLogger().SetLineObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
    ViewWorld w;
    w.Paint(1000);
    EXPECT_EQ(log.find("PaintSpinner"), std::string::npos);  // no spinner before the first poll
    w.Paint(1500);
    EXPECT_EQ(w.view->GetPending()->count, 1);
    Log::GetLogger().SetLineObserver({});
    ResourceLibrary::SetCurrent(previous);
    EXPECT_NE(log.find("Error in fiDrView::PaintSpinner(): "), std::string::npos) << log;
}

TEST(DiagramView, ViewBoxReader)
{
    double b[4];
    EXPECT_TRUE(ParseSvgViewBox(L"<svg viewBox=\"-5 2 10 20\">", b));
    EXPECT_EQ(b[0], -5);
    EXPECT_EQ(b[3], 20);
    // The diagram reader's rules: no commas, the first double-quoted viewBox anywhere
    // wins, else the root's attribute of a well-formed text.
    EXPECT_FALSE(ParseSvgViewBox(L"<svg viewBox=\"-5,2 10 20\">", b));
    EXPECT_TRUE(ParseSvgViewBox(L"<svg width='3'><g viewBox=\"0 0 1 1\"/></svg>", b));
    EXPECT_TRUE(ParseSvgViewBox(L"<svg viewBox='0 0 10 4'/>", b));
    EXPECT_FALSE(ParseSvgViewBox(L"<svg viewBox='0 0 10 4'>", b));
    EXPECT_FALSE(ParseSvgViewBox(L"<svg viewBox='0 0 10'>", b));
    EXPECT_FALSE(ParseSvgViewBox(L"<svg width='3'><g viewBox='0 0 1 1'/></svg>", b));
    EXPECT_FALSE(ParseSvgViewBox(L"<svg viewBox='0 0 nan 4'>", b));
    EXPECT_FALSE(ParseSvgViewBox(L"no svg", b));
}

TEST(DiagramView, SpinnerFramesComeFromTheResourceStrip)
{
    const std::filesystem::path path =
        std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "the English resource library is not built";
    const ResourceLibrary* lib = ResourceLibrary::Open(path);
    ASSERT_NE(lib, nullptr);
    const ResourceLibrary* previous = ResourceLibrary::Current();
    ResourceLibrary::SetCurrent(lib);
    std::optional<Dib> strip = Dib::Decode(lib->LoadBitmap(248));
    ASSERT_TRUE(strip);
    const int frames = strip->width / 32;
    EXPECT_EQ(frames, fiDrView::kSpinnerFrames);
    // Frame 1 and frame frames + 1 are the same; black shows as white.
    for (int count : {1, frames + 1}) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateImage(32, 32, RGB(255, 255, 255)));
        ASSERT_TRUE(fiDrView::MakeSpinnerFrame(count, bitmap));
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint32_t p = strip->Pixel(32 + x, y) & 0xFFFFFF;
                const COLORREF want = p == 0 ? RGB(255, 255, 255) : RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                differing += bitmap.GetPixel(x, y) != want;
            }
        EXPECT_EQ(differing, 0) << count;
    }
    ResourceLibrary::SetCurrent(previous);
    CBitmap none;
    ASSERT_TRUE(none.CreateImage(32, 32, RGB(255, 255, 255)));
    if (!previous) {
        EXPECT_FALSE(fiDrView::MakeSpinnerFrame(0, none));
    }
}
