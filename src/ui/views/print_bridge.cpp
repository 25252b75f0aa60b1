/*
 * Carries a print job through the toolkit's print loop and translates printer records to and from
 * its settings. RunPrintJob makes sure the job has its book, then hands a bridge to the printer,
 * which asks it for pages by number. For each page the bridge wraps the page's cairo context in a
 * device context and lets the job draw on it. The bridge needs the printer's own print data before
 * printing starts, since it finds the running GTK operation through that.
 */
#include "ui/views/print_bridge.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <wx/dc.h>
#include <wx/gtk/print.h>
#include <wx/graphics.h>

#include "core/log.h"
#include "core/product_family.h"
#include "platform/gdi/device_context.h"
#include "print/print_context.h"
#include "print/print_info.h"
#include "print/printer_record.h"

namespace ui {

namespace {
// The cairo context behind a print or preview page: the printer's own, or that of a
// graphics context.
cairo_t* PageCairoOf(wxDC& dc, bool& referenced)
{
    referenced = false;
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        return static_cast<cairo_t*>(gc->GetNativeContext());
    auto* cr = static_cast<cairo_t*>(dc.GetHandle());
    if (!cr)
        return nullptr;
    // Some toolkit versions hand out a new reference with every call.
    const unsigned before = cairo_get_reference_count(cr);
    // Called again only to see whether the count rises: 2 before and 3 after means that each call
    // adds a reference, and the one from this probe is dropped at once.
    dc.GetHandle();
    referenced = cairo_get_reference_count(cr) > before;
    if (referenced)
        cairo_destroy(cr);
    return cr;
}

// Null when the native data is not GTK's; callers then go on with the toolkit's own fields alone.
GtkPrintSettings* GtkSettingsOf(wxPrintData& data)
{
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    return native ? native->GetPrintConfig() : nullptr;
}

// Pagination: the operation counts all of the job's pages. The toolkit's loop gives the
// operation only the number of pages in the chosen range, against which the operation
// then clamps that range (pages 2 to 3 of 3 would print nothing).
gboolean PaginateWholeJob(GtkPrintOperation* operation, GtkPrintContext*, gpointer pages)
{
    // The page count travels inside the pointer value itself, so nothing has to be allocated or
    // freed. Returning TRUE ends pagination; FALSE would have GTK emit the signal again.
    gtk_print_operation_set_n_pages(operation, GPOINTER_TO_INT(pages));
    return TRUE;
}
} // namespace

// Keeps a reference to the job, which must outlive the bridge.
CPrintBridge::CPrintBridge(kPrintContext& job, const wxString& title) : wxPrintout(title), m_job(job) {}

void CPrintBridge::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    // A job without pages reports 0 to 0; one with three reports 1 to 3, all of them selected.
    const int pages = m_job.GetPageCount();
    *minPage = pages > 0 ? 1 : 0;
    *maxPage = pages;
    *pageFrom = *minPage;
    *pageTo = pages;
}

bool CPrintBridge::HasPage(int page)
{
    return page >= 1 && page <= m_job.GetPageCount();
}

void CPrintBridge::OnBeginPrinting()
{
    wxPrintout::OnBeginPrinting();
    // GTK emits "paginate" after its begin-print stage, so a handler connected here still runs in
    // time to set the count. Without print data or an operation, or in a preview, nothing is
    // connected.
    auto* native = m_data ? dynamic_cast<wxGtkPrintNativeData*>(m_data->GetNativeData()) : nullptr;
    GtkPrintOperation* operation = native ? native->GetPrintJob() : nullptr;
    if (operation && !IsPreview() && m_job.GetPageCount() > 0)
        g_signal_connect(operation, "paginate", G_CALLBACK(PaginateWholeJob),
                         GINT_TO_POINTER(m_job.GetPageCount()));
}

bool CPrintBridge::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    // Returning false makes the toolkit cancel the whole job, not just skip this page.
    if (!dc || !HasPage(page))
        return false;
    bool referenced = false;
    cairo_t* cr = PageCairoOf(*dc, referenced);
    if (!cr)
        return false;
    int ppiX = 0, ppiY = 0, w = 0, h = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    GetPageSizePixels(&w, &h);
    GdiDeviceInfo info;
    // A resolution of zero would leave the job nothing to scale by, so 72 dots an inch stands in.
    info.dpiX = ppiX > 0 ? ppiX : 72;
    info.dpiY = ppiY > 0 ? ppiY : 72;
    info.width = w;
    info.height = h;
    info.technology = DT_RASPRINTER;
    CDC out;
    if (!out.AttachCairo(cr, info, !IsPreview()))
        return false;
    kPrintInfo printInfo;
    printInfo.preview = IsPreview();
    printInfo.curPage = unsigned(page);
    m_job.PreparePage(out, printInfo);
    m_job.PrintPage(out, printInfo);
    // Reached only once the job has drawn the page; preview pages count as well.
    ++m_printed;
    return true;
}

void ApplyPrinterRecord(const kPrinterRecord& record, wxPrintData& data,
                        const std::map<std::string, std::string>& extra)
{
    // Extra settings are laid over the record's, so an extra "printer" entry also decides the
    // printer name set below.
    std::map<std::string, std::string> settings = record.ToGtkSettings();
    for (const auto& [key, value] : extra)
        settings[key] = value;
    data.SetPrinterName(wxString::FromUTF8(settings["printer"]));
    data.SetOrientation(record.orientation == 2 ? wxLANDSCAPE : wxPORTRAIT);
    if (GtkPrintSettings* gtk = GtkSettingsOf(data)) {
        for (const auto& [key, value] : settings)
            gtk_print_settings_set(gtk, key.c_str(), value.c_str());
        // The toolkit's data reads its settings back, so both agree.
        data.GetNativeData()->TransferTo(data);
    }
}

void ReadPrinterRecord(const wxPrintData& data, kPrinterRecord& record)
{
    // Printer and orientation come from the toolkit's fields, paper and source from the GTK
    // settings. A key GTK has no value for stays out of the map.
    std::map<std::string, std::string> settings;
    settings["printer"] = data.GetPrinterName().utf8_string();
    settings["orientation"] = data.GetOrientation() == wxLANDSCAPE ? "landscape" : "portrait";
    if (auto* native = dynamic_cast<wxGtkPrintNativeData*>(const_cast<wxPrintData&>(data).GetNativeData()))
        if (GtkPrintSettings* gtk = native->GetPrintConfig())
            for (const char* key : {"paper-format", "default-source"})
                if (const gchar* v = gtk_print_settings_get(gtk, key))
                    settings[key] = v;
    record.FromGtkSettings(settings);
}

bool RunPrintJob(wxWindow* parent, kPrintContext& job, wxPrintData& data, bool prompt)
{
    // A book the job already has is printed as it is; otherwise it is prepared here, and a refusal
    // returns before any printer is created.
    if (!job.HasPrintBook()) {
        kPrintInfo info;
        info.direct = !prompt;
        if (!job.PreparePrinting(info))
            return false;
    }
    wxPrintDialogData dialogData(data);
    dialogData.SetMinPage(1);
    // Keeps the range valid at 1 to 1 even when the job has no pages.
    dialogData.SetMaxPage(std::max(1, job.GetPageCount()));
    dialogData.SetAllPages(true);
    wxPrinter printer(&dialogData);
    CPrintBridge bridge(job, wxString(GetRunningProductName()));
    // Points at the printer's own copy of the data, not the caller's, because the running
    // operation is reached through that copy. It must be set before Print.
    bridge.SetPrintData(&printer.GetPrintDialogData().GetPrintData());
    // Only a successful run hands the settings chosen in the dialog back to the caller. A
    // cancelled one leaves them as they were and logs nothing.
    const bool printed = printer.Print(parent, &bridge, prompt);
    if (printed)
        data = printer.GetPrintDialogData().GetPrintData();
    else if (wxPrinter::GetLastError() == wxPRINTER_ERROR)
        LOG_ERR(L"Printing failed.");
    return printed;
}

} // namespace ui
