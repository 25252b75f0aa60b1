/*
 * Supplies the answers a case document gets when no shell has installed a host: message texts go
 * to the log, form rows are updated on the document's own workbook and the temp folder serves as
 * data folder. GetDossekDocHost picks the installed host, else a static default, so it always
 * yields a usable reference.
 */
#include "document/dossek_doc_host.h"

#include <atomic>

#include "core/file_util.h"
#include "core/log.h"
#include "core/product_family.h"
#include "document/dossek_doc.h"
#include "document/marquee_scope.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "forms/form_helper.h"

namespace {
DossekDocHost g_defaultHost;
std::atomic<DossekDocHost*> g_host{nullptr};
} // namespace

std::wstring DossekDocHost::GetProductName() const { return GetRunningProductName(); }

void DossekDocHost::PrepareFormRows(CDossekDoc& doc)
{
    kWrkBk* workbook = doc.PeekWorkbook();
    if (!workbook)
        return;
    UpdateFormRows(*workbook, kParentResources(&doc, workbook, nullptr, nullptr, nullptr));
    workbook->RefreshSceneLabels(&doc);
}

std::unique_ptr<kDrawing> DossekDocHost::CloneFormsetMasterForm(CDossekDoc& doc, const std::wstring& formName)
{
    (void)doc;
    (void)formName;
    return nullptr;
}

void DossekDocHost::DisplayMessageBox(const std::wstring& text) { LogMessageBoxText(text); }

void DossekDocHost::LogMessageBoxText(const std::wstring& text)
{
    LOG_SCOPE(Log::WRN, "CAppCommon::DisplayMessageBox",
              L"Logging a message sent to a MessageBox when there is no UI: " + text);
}

void DossekDocHost::TickBusy() { BusyPump(); }

std::wstring DossekDocHost::GetAppDataFolder() const { return FileUtil::GetDefaultTempFolder(); }

bool DossekDocHost::ConvertDiagramWorkbookToDossek(CDossekDoc& doc, std::wstring& errorText)
{
    (void)errorText;
    // Converts in place and reports success unconditionally; errorText stays as the caller left
    // it.
    CDossekDoc::ConvertLegacyToSVGDrawings(*doc.GetWorkbook(), doc.GetSourceName());
    return true;
}

DossekDocHost& GetDossekDocHost()
{
    DossekDocHost* h = g_host.load();
    return h ? *h : g_defaultHost;
}

// Null brings the default host back. The pointer is not owned, so a host must be uninstalled
// before it is destroyed.
void SetDossekDocHost(DossekDocHost* host) { g_host.store(host); }
