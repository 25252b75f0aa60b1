/*
 * Turns a case workbook into a list of printable pages and draws them to a printer, a preview or a
 * PDF. BuildPrintBook obtains the book and CollectPages derives m_pages and the parallel m_outline
 * from it; both output routes build the book on demand and reuse it afterwards. Printing goes
 * through PreparePrinting, PreparePage and PrintPage, while PrintToPdf runs its own loop over
 * CPDFExport. Both end in DrawPage, which fits one page's bounds onto the device. WriteCasePdf
 * wraps the PDF route for callers without a view.
 */
#include "print/print_context.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/marquee_scope.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/print_book.h"
#include "drawing/workbook.h"
#include "forms/diagram_view.h"
#include "forms/fi_rich_text.h"
#include "platform/gdi/device_context.h"
#include "print/pdf_export.h"
#include "print/print_book_seam.h"
#include "print/print_host.h"
#include "print/print_info.h"
#include "print/printer_dc.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"

namespace {
constexpr uint32_t kStrPreparingPages = 5449;
constexpr uint32_t kStrPreparingPdf = 5453;
constexpr uint32_t kStrPdfEngineFailed = 7257;
constexpr uint32_t kStrResourceAllocation = 8422;
constexpr uint16_t kPropPrintSetup = 27;
constexpr uint16_t kPropLabel = 18;
constexpr uint16_t kPropGuid = 60;
constexpr uint16_t kPropGroupLabel = 75;
constexpr uint16_t kPropNavLabel = 1015;
constexpr uint16_t kPropPageWidth = 1010;
constexpr uint16_t kPropPageHeight = 1011;
// Margin of a diagram page (inches).
constexpr double kDiagramPageMargin = 0.5;

// World y grows upwards, so top must exceed bottom. Bounds with no width or no height fail, which
// keeps empty scenes out of the page list.
bool PrintableBounds(const WorldRect& b)
{
    return b.right > b.left && b.top > b.bottom;
}

std::wstring PageOutlineText(kDrawing& page)
{
    // The navigation label wins over the plain label; the display name is used when both are
    // empty.
    for (uint16_t id : {kPropNavLabel, kPropLabel}) {
        std::wstring text = page.GetProperty(id);
        if (!text.empty())
            return text;
    }
    return page.GetDisplayName();
}

// Plays the rich-text fields' cached text into a PDF form page: the page's own drawing
// leaves their text out there, so it stays text in the document.
void PlayRichTextIntoPdf(SDC& sdc, kDrawing& page, int dpi)
{
    kLayer* entry = page.FindLayer(L"Form Entry");
    cairo_t* cr = sdc.GetCairo();
    if (!entry || !cr)
        return;
    for (kShape* shape : entry->GetShapes().Shapes()) {
        auto* rich = dynamic_cast<fiRichText*>(shape);
        // meta stays null for shapes that are not rich text, are not printed on this device or
        // have no cached metafile; those are skipped.
        const richtext::Metafile* meta = rich && rich->Qry_IsPrinted(sdc) ? rich->CachedMetafile() : nullptr;
        if (!meta)
            continue;
        WorldRect text, strip;
        rich->GetTextRect(page.GetScale(), text, strip);
        POINT corners[2] = {{text.left, text.top}, {text.right, text.bottom}};
        sdc.LPtoDP(corners, 2);
        // The y axis can flip on the way to device pixels, so the corners are put in order again
        // by minimum and absolute difference.
        const double x = std::min(corners[0].x, corners[1].x), y = std::min(corners[0].y, corners[1].y);
        const double w = std::abs(corners[1].x - corners[0].x), h = std::abs(corners[1].y - corners[0].y);
        if (w <= 0 || h <= 0)
            continue;
        cairo_save(cr);
        // x, y, w and h are already device pixels, so the current transform is replaced by a plain
        // pixel-to-point scale. At 600 dpi, pixel 600 lands at 72 points, one inch.
        cairo_identity_matrix(cr);
        cairo_scale(cr, 72.0 / dpi, 72.0 / dpi);
        meta->Play(cr, x, y, w, h);
        cairo_restore(cr);
    }
}
} // namespace

kPrintContext::kPrintContext(kPrintView* view, CDossekDoc* document, kWrkBk* workbook, int firstPage, int lastPage)
    : m_view(view), m_document(document), m_workbook(workbook), m_firstPage(firstPage), m_lastPage(lastPage)
{
    // Without a document the setup text is empty, which yields letter portrait.
    m_paper = Paper::Clamp(Paper::FromPrintSetup(document ? document->GetDocProperty(kPropPrintSetup) : L""));
}

// A first and last page of 0 leave the page range open at both ends.
kPrintContext::kPrintContext(kPrintView* view, CDossekDoc* document, kWrkBk* workbook, const kPrintArea& area)
    : kPrintContext(view, document, workbook, 0, 0)
{
    m_area = area;
}

kPrintContext::~kPrintContext() = default;

kDrawing* kPrintContext::GetPage(int index) const
{
    return index >= 0 && index < int(m_pages.size()) ? m_pages[size_t(index)] : nullptr;
}

kPaperSize kPrintContext::GetPageSize(int index) const
{
    kDrawing* page = GetPage(index);
    // A form needs both its width and height properties to have its own size. With one missing, or
    // for a diagram, the job's paper applies.
    if (page && page->GetSceneType() == 1 && !page->GetProperty(kPropPageWidth).empty() &&
        !page->GetProperty(kPropPageHeight).empty()) {
        kPaperSize size;
        page->GetFormPageSize(size.widthInches, size.heightInches);
        return Paper::Clamp(size);
    }
    return m_paper;
}

const std::vector<kPrintOutlineStep>& kPrintContext::GetOutlineSteps(int index) const
{
    // The method returns a reference, so an index out of range needs an empty list that outlives
    // the call.
    static const std::vector<kPrintOutlineStep> none;
    return index >= 0 && index < int(m_outline.size()) ? m_outline[size_t(index)] : none;
}

void kPrintContext::BuildPrintBook(kResult& result)
{
    // The page list and outline come from the old book, so they are dropped with it. A build that
    // fails below then leaves the job with zero pages.
    m_book.reset();
    m_pages.clear();
    m_outline.clear();
    if (!m_workbook) {
        result = KRESULT(0);
        result.AddMessage(kStrResourceAllocation).ReplaceArgInt(10);
        return;
    }
    kMarqueeScope busy(kStrPreparingPages);
    std::unique_ptr<CDC> printer = CreateDefaultPrinterDC();
    if (!printer && m_outputMode == kOutputPdf) {
        // A PDF needs no printer: pages are laid out as on a printer of the job's paper.
        printer = CreatePrinterPageDC(m_paper, kPdfDpi);
    }
    kPrintBookRequest request;
    request.document = m_document;
    request.lassoSceneId = m_area.sceneId;
    request.lassoShapeId = m_area.shapeId;
    // The request borrows this pointer; printer stays alive until the method returns. Outside PDF
    // mode it may be null.
    request.printer = printer.get();
    request.progress = [] { BusyPump(); };
    result = RequestPrintBook(*m_workbook, request);
    if (result.Failed())
        return;
    // A builder that reports success without delivering a book is treated as a failure, since
    // CollectPages dereferences m_book.
    if (!request.book) {
        result = KRESULT(0);
        result.AddMessage(kStrResourceAllocation).ReplaceArgInt(10);
        return;
    }
    m_book = std::move(request.book);
    CollectPages();
}

void kPrintContext::CollectPages()
{
    m_pages.clear();
    m_outline.clear();
    int number = 0;
    for (kDrawing* scene : m_book->GetScenes()) {
        // The suppress flag is tested here for forms alone; a diagram carrying it still counts as
        // a page.
        if (scene->GetSceneType() == 1 && (scene->FlagWord & ShapeFlag::SuppressPrint))
            continue;
        if (!PrintableBounds(scene->GetBounds()))
            continue;
        // The range counts printable scenes, not all scenes. For diagram A, suppressed form B and
        // diagrams C, D and E, a range of 2 to 3 gives A number 1, skips B, keeps C and D, and
        // stops at E.
        ++number;
        if (m_firstPage > 0 && number < m_firstPage)
            continue;
        if (m_lastPage > 0 && number > m_lastPage)
            break;
        m_pages.push_back(scene);
    }
    // Outline: one entry a page; pages of a form group go under one entry of the group.
    std::wstring openGroup;
    for (kDrawing* page : m_pages) {
        std::vector<kPrintOutlineStep> steps;
        const std::wstring group = page->GetSceneType() == 1 ? page->GetProperty(kPropGroupLabel) : std::wstring();
        // Groups are recognised by comparing neighbouring pages. Forms a and b of group G followed
        // by diagram c give {0, G}, {1, a} for the first page, {0, b} for the second and {-1}, {0,
        // c} for the third. Pages of one group separated by another page get two group entries.
        if (group != openGroup) {
            if (!openGroup.empty())
                steps.push_back({-1, {}});
            if (!group.empty())
                steps.push_back({0, group});
        }
        int step = 0;
        if (!group.empty() && group != openGroup)
            step = 1;
        openGroup = group;
        steps.push_back({step, PageOutlineText(*page)});
        m_outline.push_back(std::move(steps));
    }
}

bool kPrintContext::PreparePrinting(kPrintInfo& info)
{
    // A book built earlier is reused, so repeated calls do not lay the case out again.
    if (!m_book) {
        kResult result;
        BuildPrintBook(result);
        if (result.Failed()) {
            result.Log(Log::ERR);
            GetPrintHost().ShowStopMessage(result.GetMessageText());
            m_abandoned = true;
            return false;
        }
    }
    info.SetMinPage(1);
    // The maximum is at least 1 even for an empty book. PreparePage then finds page 1 beyond a
    // count of 0 and stops the job.
    info.SetMaxPage(unsigned(std::max(1, GetPageCount())));
    // Preview and direct printing bypass the print dialog and ask the view if there is one;
    // without a view they simply go ahead.
    if (info.preview || info.direct)
        return m_view ? m_view->DoPreparePrinting(info) : true;
    return GetPrintHost().ShowPrintDialog(info);
}

void kPrintContext::PreparePage(CDC& dc, kPrintInfo& info)
{
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    dc.SetWindowOrg(0, 0);
    if (info.curPage > unsigned(GetPageCount()))
        info.continuePrinting = false;
}

void kPrintContext::PrintPage(CDC& dc, kPrintInfo& info)
{
    // curPage starts at 1 and indexes at 0. A curPage of 0 gives -1, for which GetPage returns
    // null and nothing is drawn.
    const int index = int(info.curPage) - 1;
    if (!GetPage(index))
        return;
    info.rectDraw = RECT{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
    DrawPage(dc, index, false);
}

void kPrintContext::DrawPage(CDC& dc, int index, bool pdf)
{
    kDrawing* page = GetPage(index);
    if (!page)
        return;
    const WorldRect bounds = page->GetBounds();
    if (!PrintableBounds(bounds))
        return;
    const int dpiX = dc.GetDeviceCaps(LOGPIXELSX), dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0)
        return;
    // From here on every way out must restore this state; the returns above happen before anything
    // is saved.
    const int saved = dc.SaveDC();
    {
        // The last argument is 0 for PDF or printer output and 1 for a screen preview.
        SDC sdc(&dc, &page->GetScale(), pdf || dc.IsPrinting() ? 0 : 1);
        sdc.m_document = m_document;
        sdc.m_attachments = m_document ? &m_document->Attachments() : nullptr;
        sdc.m_workbook = m_book.get();
        sdc.m_sceneId = page->GetId();
        RECT device;
        if (page->GetSceneType() == 1) {
            // A form lies on its page as laid out: its bounds' left and top are the margins.
            const DgmScale& scale = page->GetScale();
            // There are 1440 twips to the inch, so a left bound of 720 twips is a margin of 0.5
            // inch.
            const double left = scale.LuToTwips(bounds.left) / 1440.0;
            const double top = std::fabs(scale.LuToTwips(bounds.top) / 1440.0);
            const double width = scale.LuToTwips(bounds.right - bounds.left) / 1440.0;
            const double height = scale.LuToTwips(bounds.top - bounds.bottom) / 1440.0;
            // The right and bottom margins are 0 because the two lines below limit the rectangle
            // to the form's own extent. With a left margin of 0.5 and a width of 7.5 inches at 600
            // dpi, the right edge is at most pixel 4800, so a small form is not given the whole
            // sheet to fill.
            device = DgmScale::ComputePrintableRect(&dc, left, top, 0, 0);
            device.right = std::min<LONG>(device.right, DgmScale::Truncate((left + width) * dpiX));
            device.bottom = std::min<LONG>(device.bottom, DgmScale::Truncate((top + height) * dpiY));
        } else {
            device = DgmScale::ComputePrintableRect(&dc, kDiagramPageMargin, kDiagramPageMargin, kDiagramPageMargin,
                                                    kDiagramPageMargin);
        }
        // Margins can use up the whole page: two half-inch margins leave nothing of a diagram page
        // one inch wide.
        if (device.right <= device.left || device.bottom <= device.top) {
            dc.RestoreDC(saved);
            return;
        }
        sdc.FitWorldToDevice(device, bounds, 0);
        // Declared outside the if because sdc keeps a plain pointer to it while the layers are
        // drawn.
        std::unique_ptr<kCairoPdfTarget> target;
        if (pdf) {
            target = std::make_unique<kCairoPdfTarget>(dc.GetCairo(), dpiX);
            sdc.m_pdfTarget = static_cast<kFormPdfTarget*>(target.get());
            sdc.m_noGdiArcs = 1;  // arcs go into the PDF as polylines
        }
        // Output drawing: printed layers and shapes only, in the output passes.
        page->DrawLayers(sdc, 2);
        // Played after the layers, so the text lies on top of the form's own drawing. It must also
        // come before RestoreDC, because it relies on the mapping set up for sdc.
        if (pdf && page->GetSceneType() == 1)
            PlayRichTextIntoPdf(sdc, *page, dpiX);
        // target is destroyed before sdc, being declared later, so the pointer is cleared first.
        sdc.m_pdfTarget = nullptr;
    }
    dc.RestoreDC(saved);
    if (pdf) {
        // Registers the page under its GUID as a named place that links can refer to. A GUID that
        // fails the name check gets no destination.
        const std::wstring guid = page->GetProperty(kPropGuid);
        if (CDC::IsSafePdfName(guid))
            dc.AddPdfDestination(guid, 0, 0);
    }
}

bool kPrintContext::PrintToPdf(std::wstring path, bool showProgress, bool openAfter, std::wstring& errorText)
{
    errorText.clear();
    // Set before any build below, so that the book can be laid out without a default printer.
    m_outputMode = kOutputPdf;
    kPrintHost& host = GetPrintHost();
    // An empty path asks the user, starting from the PDF folder in the settings. Cancelling counts
    // as a failure with its own text.
    if (path.empty()) {
        std::wstring folder;
        if (CSettingsMgr* settings = GetDossekDocHost().GetUserSettings())
            folder = settings->GetProfileStringW(L"Folders", L"PDF", L"");
        std::optional<std::wstring> chosen = host.AskPdfPath(folder);
        if (!chosen || chosen->empty()) {
            errorText = L"Save window cancelled";
            return false;
        }
        path = *chosen;
    }
    // The engine's destructor finalizes it, so returning early from any point below also discards
    // an unfinished document.
    CPDFExport engine;
    if (!engine.InitializeEx(GetDossekDocHost().GetProductName())) {
        errorText = LoadResString(kStrPdfEngineFailed);
        return false;
    }
    if (!m_book) {
        kResult built;
        BuildPrintBook(built);
        if (built.Failed()) {
            errorText = built.GetMessageText();
            return false;
        }
    }
    // Checked before BeginDoc, so a case without pages creates no working file.
    if (GetPageCount() == 0) {
        errorText = L"The case has no pages to print.";
        return false;
    }
    if (!engine.BeginDoc(path)) {
        errorText = engine.GetErrorText();
        return false;
    }
    std::unique_ptr<kPrintProgress> progress = showProgress ? host.OpenProgress(kStrPreparingPdf) : nullptr;
    int pages = 0;
    for (int i = 0; i < GetPageCount(); ++i) {
        const kPaperSize size = GetPageSize(i);
        // Sizes are cut to whole points: A4 becomes 595 x 841. GetPageSize keeps the sides within
        // 1 to 120 inches, so this asks for 72 to 8640 points.
        if (!engine.StartPageEx(int(size.widthInches * 72.0), int(size.heightInches * 72.0))) {
            errorText = L"The PDF page could not be started.";
            engine.Finalize();
            return false;
        }
        // Outline entries are accepted only while a page is open, so they belong between
        // StartPageEx and EndPage.
        for (const kPrintOutlineStep& step : GetOutlineSteps(i))
            engine.Outline(step.levelStep, step.text);
        if (CDC* dc = engine.DC())
            DrawPage(*dc, i, true);
        engine.EndPage();
        ++pages;
        if (progress)
            progress->SetPercent(pages * 100 / GetPageCount());
        BusyPump();
    }
    if (!engine.EndDoc(pages)) {
        // The engine's reason is copied before the engine is closed.
        errorText = engine.GetErrorText();
        engine.Finalize();
        return false;
    }
    engine.Finalize();
    // Closes the progress display before the finished file is opened.
    progress.reset();
    if (openAfter)
        host.OpenFile(path);
    return true;
}

// Builds the book explicitly so that a preparation failure is reported apart from an export
// failure: the first message names the target, the second the case. PrintToPdf then finds the book
// in place and does not rebuild it. An empty target would make PrintToPdf ask for a path.
kResult WriteCasePdf(CDossekDoc& document, const std::wstring& target, const std::wstring& caseName)
{
    kWrkBk* workbook = document.GetWorkbook();
    kPrintContext job(nullptr, &document, workbook);
    job.SetOutputMode(kPrintContext::kOutputPdf);
    kResult built;
    job.BuildPrintBook(built);
    if (built.Failed()) {
        kResult failed = KRESULT(0);
        failed.AddMessageText(L"Failure occurred preparing print book for PDF export (" + target +
                              L") error is: " + built.GetMessageText());
        return failed;
    }
    std::wstring error;
    if (!job.PrintToPdf(target, false, false, error)) {
        kResult failed = KRESULT(0);
        failed.AddMessageText(L"Failure occurred exporting dossek to PDF file (" + caseName +
                              L") error is: " + error);
        return failed;
    }
    return kResult();
}
