// The print book: a separate workbook of prepared pages that a print job prints instead
// of the case's own scenes.
#include "drawing/print_book.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/k_result.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/print_book_host.h"
#include "drawing/workbook.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_selector.h"

namespace {

// Builds the workbook a print job prints, filling it with clones of the case's diagrams and forms,
// pages composed from XML, and overflow pages. Qry_PrintBook obtains a print document from the
// installed host, runs the BookBuild steps against that document's book, and moves the book into
// the request at the end. Pages that have been turned into row output pages stay in the book but
// are flagged, and GetPrintFormIds leaves flagged pages out. Overflow handling comes last because
// it works on pages already in the book. The host and the form hooks are shared globals; an absent
// hook turns its step into a no-op. The photo viewport size helpers use the same host.
constexpr uint16_t kBookMergePrtHost = 1016;
constexpr uint16_t kBookFormNavLabel = 1015;
constexpr uint16_t kBookLassoArea = 1007;
constexpr uint16_t kBookLinkScene = 54;
constexpr uint16_t kBookContinuedPage = 1020;
constexpr uint16_t kBookOverflowPage = 88;
// Every overflow page shows some of its text, so chains end; this bounds a book built
// from a huge text on a page that holds a line.
constexpr size_t kMaxOverflowPages = 5000;
constexpr uint32_t kBookStrNoPrinter = 5047;
constexpr uint32_t kBookSuppressPrint = ShapeFlag::SuppressPrint;  // flag group 1
constexpr uint32_t kBookContinuationPart = 0x1000;  // an item's own flag: a part already laid out

// Owns the book while it is being filled. TakeBook moves it out and leaves m_book null, so Book()
// must not be called afterwards.
class DefaultPrintDocument : public kPrintDocument {
public:
    explicit DefaultPrintDocument(std::unique_ptr<kWrkBk> book) : m_book(std::move(book)) {}
    kDocumentServices* Services() override { return nullptr; }
    kWrkBk& Book() override { return *m_book; }
    std::unique_ptr<kWrkBk> TakeBook() override { return std::move(m_book); }

private:
    std::unique_ptr<kWrkBk> m_book;
};

kPrintBookHost g_defaultBookHost;
// Not owned; null means that g_defaultBookHost answers.
kPrintBookHost* g_bookHost = nullptr;
// Set from other units' static initialisers: constructed on first use.
std::function<void(kDrawing&)>& PrintRowPreparation()
{
    static std::function<void(kDrawing&)> prepare;
    return prepare;
}

bool BookPrintSuppressed(const kDrawing& scene) { return scene.Qry_Flag(1, kBookSuppressPrint) != 0; }

// The caller owns the returned clone and must hand it to a book or a smart pointer. The cast
// relies on a scene's Clone() producing a kDrawing.
kDrawing* BookClone(const kDrawing& scene) { return static_cast<kDrawing*>(scene.Clone()); }

// An SDC on the printer fitted to the page as it prints there (margins from the page's
// bounds, right and bottom edges limited to the page's size) with the page's style.
struct PrinterLayout {
    // Declared before style because the selector is built on it: members are destroyed in reverse
    // order, so the selector goes first.
    SDC dc;
    std::unique_ptr<kStyleSelector> style;
    PrinterLayout(CDC* printer, kDrawing& page, const WorldRect& bounds) : dc(printer, &page.GetScale())
    {
        const DgmScale& scale = page.GetScale();
        // 1440 twips make an inch, so these are the page's size and margins in inches. Height is
        // top minus bottom because y grows upward.
        const double widthIn = scale.LuToTwips(bounds.right - bounds.left) / 1440.0;
        const double heightIn = scale.LuToTwips(bounds.top - bounds.bottom) / 1440.0;
        // The absolute value gives a positive top margin whichever side of the world origin the
        // page's top lies on.
        const double left = scale.LuToTwips(bounds.left) / 1440.0, top = std::abs(scale.LuToTwips(bounds.top)) / 1440.0;
        RECT device = DgmScale::ComputePrintableRect(printer, left, top, 0, 0);
        // Inches times the printer's pixels per inch gives the page's extent in device units: 8.5
        // in at 600 dpi puts the right edge at most 5100 pixels past the left. The min keeps the
        // printable edge when the page is larger.
        device.right = std::min<LONG>(device.right, LONG(device.left + widthIn * printer->GetDeviceCaps(LOGPIXELSX)));
        device.bottom = std::min<LONG>(device.bottom, LONG(device.top + heightIn * printer->GetDeviceCaps(LOGPIXELSY)));
        dc.FitWorldToDevice(device, bounds, 0);
        style = std::make_unique<kStyleSelector>(dc, page.GetStyle());
    }
};

// The state shared by the steps of one build. Qry_PrintBook fills it by aggregate initialisation,
// so the order of the fields matters. The references must outlive the build, and progress must be
// callable because the steps call it without a check.
struct BookBuild {
    kWrkBk& caseBook;
    kPrintBookRequest& request;
    kPrintBookHost& host;
    kPrintDocument& printDoc;
    std::function<void()> progress;
    // Counts inserted pages over both overflow passes, so they share one limit.
    size_t overflowPages = 0;

    kWrkBk& Book() { return printDoc.Book(); }
    kParentResources Resources(kDrawing* page)
    {
        return kParentResources(printDoc.Services(), &Book(), page, nullptr, nullptr);
    }
    // Lays the page out on the printer and lets the row output hook add its pages to the book. The
    // layout lives only for this call.
    void OutputPages(kDrawing& page, const WorldRect& bounds)
    {
        PrinterLayout layout(request.printer, page, bounds);
        page.Form_RowOutputPagesPrepare(layout.dc, Book(), printDoc.Services(), progress,
                                        host.CaseServices(request.document));
    }
    void AddContainerizedPrintForm(const std::wstring& pageName, const std::wstring& xml, const std::wstring& navLabel);
    void AddFieldMeasurementPrintForm(kDrawing& diagram);
    void AddEvidenceLogPages();
    void Forms();
    void Lasso();
    void PrepareInsertedPage(kDrawing& page);
    void OverflowPages(bool text);
};

// Runs the preparation a page needs after it has joined the book: rows first, then the first-use
// broadcast, then the script's FormPrint event, which therefore sees a prepared page. The
// broadcast record names the book and the page.
void BookBuild::PrepareInsertedPage(kDrawing& page)
{
    if (kDrawing::FormHooks().prepareRows)
        kDrawing::FormHooks().prepareRows(page);
    kBroadcastResources record;
    record.document = printDoc.Services();
    record.workbook = &Book();
    record.drawing = &page;
    page.Ntfy_Broadcast(std::wstring(BroadcastCode::PrepareFirstUse), L"", record);
    host.RaiseFormPrint(printDoc, page);
}

// The overflow pages of rich-text items, then (text) of text items: each goes right
// after the page it continues (or after that page's last overflow page). Pages inserted
// are visited in turn, so an overflow page that overflows again gets its own follow-up;
// the items stop a chain that shows nothing more of their text.
void BookBuild::OverflowPages(bool text)
{
    const kFormHooks& hooks = kDrawing::FormHooks();
    // Detecting an overflow is of no use without the hook that continues it, so the pass needs
    // both.
    if (!(text ? bool(hooks.textOverflow) : bool(hooks.richTextOverflow)) || !hooks.continueOverflow)
        return;
    // The count is read again on each turn, because pages inserted below lengthen the book while
    // it is being walked.
    for (size_t n = 0; n < Book().GetSceneCount(); ++n) {
        progress();
        kDrawing* page = Book().GetSceneAt(int(n));
        kLayer* entry = page ? page->FindLayer(L"Form Entry") : nullptr;
        // The text pass fits a printer layout to the page's bounds, so it skips pages whose bounds
        // are empty; the rich-text pass needs no bounds.
        if (!entry || page->GetSceneType() != 1 || (text && page->GetBounds().IsEmpty()))
            continue;
        // Stays null in the rich-text pass, which measures with the page's scale alone; only the
        // text branch dereferences it.
        std::unique_ptr<PrinterLayout> layout;
        if (text)
            layout = std::make_unique<PrinterLayout>(request.printer, *page, page->GetBounds());
        // A missing or non-numeric property reads as 0, and the page then anchors its own
        // overflow. A page holding "12" here anchors its follow-up at page 12 instead of at
        // itself.
        int32_t anchor = int32_t(std::wcstol(page->GetProperty(kBookContinuedPage).c_str(), nullptr, 10));
        if (anchor == 0)
            anchor = page->GetId();
        // A copy of the list, so the loop holds no iterators into the layer while the hooks run.
        // The shapes themselves must stay alive.
        const std::vector<kShape*> items(entry->GetShapes().Shapes().begin(), entry->GetShapes().Shapes().end());
        for (kShape* item : items) {
            // One unit of work for each item the pass looks at.
            if (text ? IsKindOfNamed(*item, "fiText") && !item->GetProperty(kBookOverflowPage).empty()
                     : IsKindOfNamed(*item, "fiRichText") && !(item->StateBits & kBookContinuationPart))
                progress();
            kOverflowPart rest;
            // The hook is asked about every item, including those not counted as a unit of work
            // above; it decides whether the item overflows and fills rest, whose page field names
            // the template to clone.
            const bool overflows =
                text ? hooks.textOverflow(*item, layout->dc, rest) : hooks.richTextOverflow(*item, page->GetScale(), rest);
            if (!overflows)
                continue;
            std::unique_ptr<kDrawing> next = host.CloneFormsetMasterForm(request.document, rest.page);
            // Without a template, or when the hook declines to continue, the clone is discarded
            // and the next item is tried. Such attempts do not count towards the limit.
            if (!next || !hooks.continueOverflow(*item, *next, rest))
                continue;
            // Page 5001 is the first to be refused: it is dropped with its smart pointer and the
            // pass ends.
            if (++overflowPages > kMaxOverflowPages) {
                LOG_ERR(L"Overflow pages stopped at the limit after " + page->GetName());
                return;
            }
            // Renamed only when the book already holds the template's name.
            if (Book().FindSceneByName(next->GetName()))
                next->SetName(Book().MakeUniqueSceneName(next->GetName()));
            kDrawing* added = next.release();
            // The book takes over the page, and the returned anchor places the next overflow. Two
            // overflowing items on one page thus get their pages in item order.
            anchor = Book().Scenes().AddAfterId(added, anchor);
            PrepareInsertedPage(*added);
            if (const auto& prepare = PrintRowPreparation())
                prepare(*added);
        }
    }
}

// Composes a page from XML, adds it to the book, prepares it and produces its row output pages. A
// page that cannot be composed is logged and skipped, so the rest of the book is still built.
void BookBuild::AddContainerizedPrintForm(const std::wstring& pageName, const std::wstring& xml,
                                          const std::wstring& navLabel)
{
    progress();
    LOG_INF(L"Will compose supplemental print page: " + pageName);
    WorldRect content;
    std::unique_ptr<kDrawing> page = host.ComposeSupplementalPrintPage(printDoc, pageName, xml, content);
    LOG_INF(L"compose complete: " + pageName);
    // Content is rejected only when both dimensions are zero or negative; a rectangle 500 wide and
    // 0 high still passes.
    if (!page || (content.right - content.left <= 0 && content.top - content.bottom <= 0)) {
        LOG_ERR(L"Failed to compose supplemental print page: " + pageName);
        return;
    }
    // This page carries the flag before it is added and prepared; the others receive it only after
    // their output pages exist.
    if (pageName == L"Photo Page")
        page->Exec_FlagSet(1, kBookSuppressPrint, true);
    progress();
    if (!navLabel.empty())
        page->SetProperty(kBookFormNavLabel, navLabel);
    // The name is settled before the page joins the book, so the page cannot clash with itself.
    page->SetName(Book().MakeUniqueSceneName(page->GetName()));
    kDrawing* added = page.release();
    Book().AddFormOrdered(added);
    PrepareInsertedPage(*added);
    OutputPages(*added, content);
    // The output pages print in its place; unflagged, the source page would be listed for printing
    // as well.
    added->Exec_FlagSet(1, kBookSuppressPrint, true);
}

void BookBuild::AddFieldMeasurementPrintForm(kDrawing& diagram)
{
    // The form's navigation label names the diagram if it is set, otherwise the display name does.
    // The tables get this bare caption, while the new page's label gets the string resource in
    // front of it.
    std::wstring caption = diagram.GetProperty(kBookFormNavLabel);
    if (caption.empty())
        caption = diagram.GetDisplayName();
    XmlCursor xml;
    xml.AddElem(L"AllForm");
    if (host.WriteFieldMeasurementTables(diagram, caption, xml, progress) > 0)
        AddContainerizedPrintForm(L"FM Print", xml.GetDoc(), LoadResString(839) + caption);
}

void BookBuild::AddEvidenceLogPages()
{
    // Each list gets its own document and page. A list without items still produces a page with
    // its header.
    for (const kEvidenceLogList& list : host.GetCustomLists(request.document)) {
        XmlCursor xml;
        xml.AddElem(L"AllForm");
        xml.IntoElem();
        xml.AddElem(L"EvidenceLogBody");
        xml.IntoElem();
        xml.AddElem(L"EvidenceLog");
        xml.IntoElem();
        // Writes one field as an element typed fiText with a value child. It does not move into
        // the field, so successive calls give siblings.
        auto value = [&xml](const wchar_t* name, const std::wstring& text) {
            xml.AddElem(name);
            xml.SetAttrib(L"datatype", L"fiText");
            xml.AddChildElem(L"value", text);
        };
        xml.AddElem(L"CH");
        xml.IntoElem();
        value(L"HeaderName", list.name);
        // Back up to EvidenceLog, so the Item elements become siblings of CH and not its children.
        xml.OutOfElem();
        for (const kEvidenceLogList::Item& item : list.items) {
            progress();
            xml.AddElem(L"Item");
            xml.IntoElem();
            value(L"Id", item.id);
            value(L"Code", item.code);
            value(L"Name", item.name);
            value(L"Description", item.description);
            xml.OutOfElem();
        }
        AddContainerizedPrintForm(L"Evidence Log", xml.GetDoc(), L"");
    }
}

// Prints a marked area of one scene: a host page goes into the book, followed by a copy of the
// scene, and the host page's first diagram view is pointed at the copy. The host page and the copy
// are added independently, so one can be present without the other; linking needs both.
void BookBuild::Lasso()
{
    std::unique_ptr<kDrawing> hostPage = host.CloneFormsetMasterForm(request.document, L"Lasso Print");
    if (!hostPage)
        hostPage = host.CloneFormsetMasterForm(request.document, L"Diagram Page");
    kDrawing* lassoHost = hostPage.get();
    if (hostPage)
        Book().Scenes().AddTail(hostPage.release());
    kDrawing* scene = caseBook.FindSceneById(request.lassoSceneId);
    kDrawing* copy = scene ? BookClone(*scene) : nullptr;
    if (copy)
        Book().Scenes().AddTail(copy);
    if (!lassoHost || !copy)
        return;
    // The shape is looked up in the case's scene, while the area is stored on the copy, so the
    // case stays unchanged. The first layer that has the shape wins.
    kShape* lasso = nullptr;
    for (kLayer* layer : scene->GetLayers())
        if (!lasso)
            lasso = layer->FindShape(request.lassoShapeId);
    // The printed area is the overlap of scene and lasso. With a scene of left 0, top 800, right
    // 1000, bottom 0 and a lasso of 600, 500, 1400, -100, the property becomes "600,500,1000,0".
    // Rectangles that do not overlap, or merely touch, set no property.
    const WorldRect a = scene->GetBounds();
    if (lasso && !a.IsEmpty() && !lasso->GetBounds().IsEmpty()) {
        const WorldRect b = lasso->GetBounds();
        // y up: the area's top is the lower of the two tops.
        const WorldRect area{std::max(a.left, b.left), std::min(a.top, b.top), std::min(a.right, b.right),
                             std::max(a.bottom, b.bottom)};
        if (area.right > area.left && area.top > area.bottom) {
            wchar_t text[64];
            std::swprintf(text, 64, L"%d,%d,%d,%d", area.left, area.top, area.right, area.bottom);
            copy->SetProperty(kBookLassoArea, text);
        }
    }
    const std::vector<kShape*> views = lassoHost->GetDiagramViewItems();
    // The link is by name, so the copy must keep the name it has here.
    if (!views.empty())
        views.front()->SetProperty(kBookLinkScene, copy->GetName());
}

// Takes each form along one of three paths: merged into a host page's series, copied and expanded
// into row output pages, or copied as it is. Afterwards it adds measurement tables for the
// diagrams linked to the form, if the setting asks for them.
void BookBuild::Forms()
{
    const bool fmTables = host.GetPrintMeasurementSetting(L"InclFmTable") == 1;
    const std::vector<std::wstring> names = caseBook.GetFormNames();
    for (size_t n = 0; n < names.size(); ++n) {
        const std::wstring& name = names[n];
        kDrawing* form = caseBook.FindSceneByName(name);
        if (!form)
            continue;
        progress();
        const std::wstring hostName = form->GetProperty(kBookMergePrtHost);
        std::unique_ptr<kDrawing> hostPage;
        // If the host has no such template, hostPage stays null and the form takes one of the
        // paths below.
        if (form->Form_HasRowLayout() && !hostName.empty())
            hostPage = host.CloneFormsetMasterForm(request.document, hostName);
        if (hostPage) {
            // The form and the forms right after it naming the same host share one series.
            std::vector<std::unique_ptr<kDrawing>> copies;
            copies.emplace_back(BookClone(*form));
            // Looks one name ahead and advances n only on a match, so the outer loop does not
            // visit merged forms again. With A and B naming host H and C naming another, the group
            // is A and B, and the outer loop goes on with C. A name without a scene also ends the
            // group.
            while (n + 1 < names.size()) {
                kDrawing* next = caseBook.FindSceneByName(names[n + 1]);
                if (!next || next->GetProperty(kBookMergePrtHost) != hostName)
                    break;
                progress();
                copies.emplace_back(BookClone(*next));
                ++n;
            }
            // Raw pointers for the call only: copies still owns the clones and destroys them when
            // this block ends.
            std::vector<kDrawing*> group;
            for (auto& c : copies)
                group.push_back(c.get());
            caseBook.BuildDynamicRowPages(request, hostName, group, std::move(hostPage), Book());
        } else if (form->Form_HasRowDefinitions() || form->Form_HasRowLayout()) {
            kDrawing* copy = BookClone(*form);
            Book().Scenes().AddTail(copy);
            // The script runs before the output pages are made, so its changes to the copy reach
            // them, and the copy's bounds are read after it. The suppress flag comes from the
            // case's form.
            host.RaiseFormPrint(printDoc, *copy);
            if (!BookPrintSuppressed(*form) && !copy->GetBounds().IsEmpty()) {
                OutputPages(*copy, copy->GetBounds());
                copy->Exec_FlagSet(1, kBookSuppressPrint, true);
            }
        } else {
            Book().Scenes().AddTail(BookClone(*form));
        }
        std::vector<uint32_t> linked;
        caseBook.GetLinkedSceneIds(name, printDoc.Services(), linked);
        for (uint32_t id : linked) {
            progress();
            kDrawing* diagram = caseBook.FindSceneById(int(id));
            if (!fmTables || !diagram)
                continue;
            const std::wstring& svg = diagram->GetDiagramSvg();
            // One matching marker is enough, and the break keeps a diagram with several kinds of
            // measurement from getting a page for each kind.
            for (const wchar_t* agent : {L"jqv-agent=\"triangulationNetwork\"", L"jqv-agent=\"stationLine\"",
                                         L"jqv-agent=\"xyMeasurement\""})
                if (svg.find(agent) != std::wstring::npos) {
                    AddFieldMeasurementPrintForm(*diagram);
                    break;
                }
        }
    }
}

} // namespace

// The default ignores the case document and wraps the book alone, so items on its pages see no
// document services.
std::unique_ptr<kPrintDocument> kPrintBookHost::MakePrintDocument(CDossekDoc*, std::unique_ptr<kWrkBk> book)
{
    return std::make_unique<DefaultPrintDocument>(std::move(book));
}

// The host is not owned: it must stay alive until another one, or null, is installed.
kPrintBookHost* SetPrintBookHost(kPrintBookHost* host)
{
    kPrintBookHost* previous = g_bookHost;
    g_bookHost = host;
    return previous;
}

std::function<void(kDrawing&)> SetPrintRowPreparation(std::function<void(kDrawing&)> prepare)
{
    // After the swap the parameter holds the previous function, which is what gets returned.
    std::swap(prepare, PrintRowPreparation());
    return prepare;
}

kPrintBookHost& PrintBookHost() { return g_bookHost ? *g_bookHost : g_defaultBookHost; }

namespace {
// Goes from logical units to world units, then to metres, and divides by 0.0254 metres per inch. A
// length of 2 world units of 0.3048 m is 0.6096 m, or 24 inches.
double LuToInches(const DgmScale& scale, int32_t lu)
{
    return scale.LuToWorld(lu) * DgmScale::WorldUnitSize(scale.worldUnit) / 0.0254;
}

void SizeInInches(const kDrawing& page, const kShape& item, double& width, double& height)
{
    const WorldRect b = item.GetBounds();
    width = LuToInches(page.GetScale(), b.right - b.left);
    height = LuToInches(page.GetScale(), b.top - b.bottom);
}
} // namespace

// Finds the photo area on the master's "Photo Page": an evidence link named "Viewport" wins at
// once, otherwise the link with the largest area. When it returns false, width and height are
// untouched, and UpdateViewSizeProperties relies on that for its defaults.
bool kWrkBk::GetPhotoViewportSize(CDossekDoc* doc, double& width, double& height)
{
    kWrkBk* master = PrintBookHost().GetFormsetMasterWorkbook(doc);
    kDrawing* page = master ? master->FindSceneByName(L"Photo Page") : nullptr;
    kLayer* entry = page ? page->FindLayer(L"Form Entry") : nullptr;
    if (!entry)
        return false;
    std::vector<kShape*> links;
    for (kShape* s : entry->GetShapes().Shapes())
        if (IsKindOfNamed(*s, "fiEvidLink")) {
            if (GlobalUtil::EqualsNoCase(s->GetProperty(17), L"Viewport")) {
                SizeInInches(*page, *s, width, height);
                return true;
            }
            links.push_back(s);
        }
    double best = 0;
    for (kShape* s : links) {
        double w = 0, h = 0;
        SizeInInches(*page, *s, w, h);
        // Links of 3 x 2 and 4 x 3 inches give areas 6 and 12, so 4 x 3 is reported. Of equal
        // areas the first stays, and a link with zero area is not chosen.
        if (w * h > best) {
            best = w * h;
            width = w;
            height = h;
        }
    }
    return best > 0;
}

// Stores the size in inches at which this scene is shown, taken from the form item that views it
// or, for an unviewed scene of type 10, from the photo viewport. If neither gives a size, the
// properties keep their old values.
void kDrawing::UpdateViewSizeProperties(CDossekDoc* doc, kWrkBk* workbook)
{
    if (!workbook)
        return;
    std::wstring formName, itemName;
    double width = 0, height = 0;
    bool known = false;
    if (FindViewingForm(*workbook, formName, itemName)) {
        if (kDrawing* form = workbook->FindSceneByName(formName))
            for (kShape* item : form->GetDiagramViewItems())
                if (GlobalUtil::EqualsNoCase(item->GetProperty(17), itemName)) {
                    SizeInInches(*form, *item, width, height);
                    known = true;
                    break;
                }
    } else if (GetSceneType() == 10) {
        // Fallback size, stored as "5.00" and "4.00" when the master has no usable viewport; the
        // call overwrites it only on success.
        width = 5.0;
        height = 4.0;
        workbook->GetPhotoViewportSize(doc, width, height);
        known = true;
    }
    if (!known)
        return;
    wchar_t text[64];
    std::swprintf(text, 64, L"%.2f", width);
    SetProperty(1008, text);
    std::swprintf(text, 64, L"%.2f", height);
    SetProperty(1009, text);
}

std::wstring kWrkBk::UpdatePhotoForm(CDossekDoc* doc) { return PrintBookHost().UpdatePhotoForm(*this, doc); }

// Passes the forms and a first host page to the dynamic row hook, which adds the pages to
// printBook. Without the hook, the host page is discarded and nothing is added.
void kWrkBk::BuildDynamicRowPages(kPrintBookRequest& job, const std::wstring& hostName,
                                  const std::vector<kDrawing*>& forms, std::unique_ptr<kDrawing> host,
                                  kWrkBk& printBook)
{
    const auto& pages = kDrawing::FormHooks().dynamicRowPages;
    if (!pages)
        return;
    CDossekDoc* document = job.document;
    // Supplies further host pages when the series needs more than one. It captures its values by
    // copy, so it does not depend on job, and its result can be null.
    pages(forms, std::move(host),
          [document, hostName] { return PrintBookHost().CloneFormsetMasterForm(document, hostName); }, printBook);
}

// Lists the scenes of type 1 that are not flagged, in book order, replacing whatever ids held.
void kWrkBk::GetPrintFormIds(std::vector<uint32_t>& ids) const
{
    ids.clear();
    for (kDrawing* scene : GetScenes())
        if (scene->GetSceneType() == 1 && !BookPrintSuppressed(*scene))
            ids.push_back(uint32_t(scene->GetId()));
}

kResult kWrkBk::Qry_PrintBook(kPrintBookRequest& request)
{
    // Cleared first, so a request that fails does not keep a book from an earlier run.
    request.book.reset();
    if (!request.printer) {
        kResult r = KRESULT(0);
        r.AddMessage(kBookStrNoPrinter);
        return r;
    }
    kPrintBookHost& host = PrintBookHost();
    std::unique_ptr<kPrintDocument> printDoc = host.MakePrintDocument(request.document, std::make_unique<kWrkBk>());
    if (!printDoc) {
        kResult r = KRESULT(0);
        r.AddMessage(8422).ReplaceArg(L"10");
        return r;
    }
    // An empty callback is replaced with one that does nothing, which lets the steps call progress
    // freely.
    BookBuild build{*this, request, host, *printDoc, request.progress ? request.progress : [] {}};
    const int saved = request.printer->SaveDC();
    const std::wstring markers = host.GetPrintMeasurementSetting(L"InclFmMarkers") == 1 ? L"1" : L"0";
    if (request.lassoSceneId == 0) {
        for (const std::wstring& name : GetDiagramNames()) {
            kDrawing* diagram = FindSceneByName(name);
            if (!diagram)
                continue;
            build.progress();
            kDrawing* copy = BookClone(*diagram);
            kBroadcastResources none;
            // Sent to the copy, so the marker setting does not alter the case's own diagram.
            copy->Ntfy_Broadcast(std::wstring(BroadcastCode::FmPrintMarkers), markers, none);
            build.Book().Scenes().AddTail(copy);
        }
        build.Forms();
    } else {
        build.Lasso();
    }
    // Runs for lasso jobs too, unlike the photo and attachment pages below.
    build.AddEvidenceLogPages();
    if (request.lassoSceneId == 0) {
        const std::vector<std::wstring> images = host.GetImageGuids(request.document);
        if (!images.empty()) {
            XmlCursor xml;
            xml.AddElem(L"AllForm");
            xml.IntoElem();
            xml.AddElem(L"ImageBody");
            xml.IntoElem();
            // All images go into one document, and so onto one composed page, each in its own
            // Image element.
            for (const std::wstring& guid : images) {
                xml.AddElem(L"Image");
                xml.IntoElem();
                xml.AddElem(L"Viewport");
                xml.SetAttrib(L"datatype", L"fiEvidLink");
                xml.AddChildElem(L"imageGuid", guid);
                xml.OutOfElem();
            }
            build.AddContainerizedPrintForm(L"Photo Page", xml.GetDoc(), L"");
        }
        XmlCursor index;
        if (host.WriteOtherAttachmentsIndex(request.document, index))
            build.AddContainerizedPrintForm(L"Other Attachments", index.GetDoc(), L"");
    }
    // Both passes need the finished set of pages. The text pass also visits the pages that the
    // rich-text pass inserted.
    build.OverflowPages(false);
    build.OverflowPages(true);
    // The steps' printer layouts are all destroyed by now, so the saved state is restored after
    // their last use of the device context.
    request.printer->RestoreDC(saved);
    request.book = printDoc->TakeBook();
    return kResult();
}

// Needs both form layers and the hook; otherwise it adds nothing. The context describes the print
// document, while job carries the case's own services and may be null.
void kDrawing::Form_RowOutputPagesPrepare(SDC& printer, kWrkBk& printBook, kDocumentServices* document,
                                          const std::function<void()>& progress, kDocumentServices* job)
{
    if (!FindLayer(L"Form Entry") || !FindLayer(L"Form Lines") || !FormHooks().rowOutputPages)
        return;
    const kParentResources context(document, &printBook, this, nullptr, nullptr);
    FormHooks().rowOutputPages(*this, printer, printBook, context, progress, job);
}
