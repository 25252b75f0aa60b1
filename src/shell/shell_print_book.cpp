/*
 * Answers the print book's requests from the running application and the case it is given.
 * MakePrintDocument wraps the book in a temporary document, and RaiseFormPrint and
 * ComposeSupplementalPrintPage get that document back by casting Services(). Scripts and composed
 * pages thus work on the print copy, while images, attachments and lists are read from the case
 * itself. The case's formset master is reached through the globals manager. A null case is
 * accepted throughout and leads to a null, empty or false result, or to a print document without a
 * formset.
 */
#include "shell/shell_print_book.h"

#include "capture/measure/measure_tables.h"
#include "core/custom_list.h"
#include "core/json_util.h"
#include "core/log.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "interchange/supplemental_page.h"
#include "platform/win32/unicode.h"
#include "rasterizer/rasterizer_proxy.h"
#include "rasterizer/rasterizer_service.h"
#include "shell/app_common.h"
#include "shell/case_custom_lists.h"
#include "shell/globals_mgr.h"

namespace {

// A case document of kind 7 with the case's formset around the print book.
class ShellPrintDocument : public kPrintDocument {
public:
    // The inner document takes over the book, hence the release(). The case is only pointed to and
    // must outlive this object.
    ShellPrintDocument(CDossekDoc* caseDocument, std::unique_ptr<kWrkBk> book)
        : m_case(caseDocument), m_doc(book.release())
    {
        m_doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        if (caseDocument)
            m_doc.SetDocProperty(DocPropertyId::FormsetFileName, caseDocument->GetDocProperty(DocPropertyId::FormsetFileName));
    }
    kDocumentServices* Services() override { return &m_doc; }
    kWrkBk& Book() override { return *m_doc.GetWorkbook(); }
    // Detaching hands the book to the caller; without it the book would still belong to m_doc and
    // die with it. Take the book last, since Book() no longer refers to it afterwards.
    std::unique_ptr<kWrkBk> TakeBook() override { return std::unique_ptr<kWrkBk>(m_doc.DetachWorkbook()); }
    CDossekDoc* Case() const { return m_case; }

private:
    CDossekDoc* m_case;
    CDossekDoc m_doc;
};

} // namespace

std::unique_ptr<kPrintDocument> CShellPrintBookHost::MakePrintDocument(CDossekDoc* caseDocument,
                                                                      std::unique_ptr<kWrkBk> book)
{
    return std::make_unique<ShellPrintDocument>(caseDocument, std::move(book));
}

// Does nothing when the print document is not backed by a CDossekDoc, since there are then no
// scripts to run.
void CShellPrintBookHost::RaiseFormPrint(kPrintDocument& printDocument, kDrawing& page)
{
    if (auto* doc = dynamic_cast<CDossekDoc*>(printDocument.Services())) {
        // The book gained a page: the script's tables are rebuilt before it runs.
        doc->StateFlags |= CDossekDoc::kScriptRefresh;
        // The context names the print document, its book and the copied page, so a script that
        // changes the form changes the copy and not the case.
        doc->RaiseScriptFormPrint(std::make_shared<kParentResources>(doc, &printDocument.Book(), &page, nullptr, nullptr));
    }
}

kDocumentServices* CShellPrintBookHost::CaseServices(CDossekDoc* caseDocument) { return caseDocument; }

std::unique_ptr<kDrawing> CShellPrintBookHost::CloneFormsetMasterForm(CDossekDoc* caseDocument, const std::wstring& name)
{
    return caseDocument ? m_app.GetGlobalsMgr().CloneFormsetMasterForm(*caseDocument, name) : nullptr;
}

std::unique_ptr<kDrawing> CShellPrintBookHost::ComposeSupplementalPrintPage(kPrintDocument& printDocument,
                                                                          const std::wstring& pageName,
                                                                          const std::wstring& xml, WorldRect& content)
{
    auto* doc = dynamic_cast<CDossekDoc*>(printDocument.Services());
    if (!doc)
        return nullptr;
    // The print document has no file: the case's master may be held only in the case file.
    auto* print = dynamic_cast<ShellPrintDocument*>(&printDocument);
    // The print document knows the case it was made for, and that case is asked for the master. If
    // there is none, the print document itself is asked, which still carries the formset's file
    // name.
    CDossekDoc* caseDocument = print && print->Case() ? print->Case() : doc;
    // The leading :: is needed: inside the class the plain name would find this member and not the
    // free function. The master may be null and is passed on as it is.
    return ::ComposeSupplementalPrintPage(*doc, m_app.GetGlobalsMgr().GetFormsetMaster(*caseDocument, false), pageName,
                                          xml, content);
}

std::wstring CShellPrintBookHost::UpdatePhotoForm(kWrkBk& book, CDossekDoc* caseDocument)
{
    return caseDocument ? ::UpdateCasePhotoForm(*caseDocument, m_app.GetGlobalsMgr().GetFormsetMaster(*caseDocument, false),
                                                book)
                        : std::wstring();
}

// Null means either no case or no master. The workbook stays with the master, so the caller must
// not delete it.
kWrkBk* CShellPrintBookHost::GetFormsetMasterWorkbook(CDossekDoc* caseDocument)
{
    CDossekDoc* master = caseDocument ? m_app.GetGlobalsMgr().GetFormsetMaster(*caseDocument, false) : nullptr;
    return master ? master->PeekWorkbook() : nullptr;
}

std::vector<std::wstring> CShellPrintBookHost::GetImageGuids(CDossekDoc* caseDocument)
{
    return caseDocument ? caseDocument->Attachments().GetOrderedGuids(SceneType_Image) : std::vector<std::wstring>();
}

bool CShellPrintBookHost::WriteOtherAttachmentsIndex(CDossekDoc* caseDocument, XmlCursor& xml)
{
    return caseDocument && caseDocument->Attachments().WriteOtherAttachmentsIndex(xml);
}

std::vector<kEvidenceLogList> CShellPrintBookHost::GetCustomLists(CDossekDoc* caseDocument)
{
    std::vector<kEvidenceLogList> out;
    if (!caseDocument)
        return out;
    // The case keeps its lists as attachments.
    const std::shared_ptr<kCustomListColl> lists = CustomListMgr::CollectCaseCustomLists(*caseDocument);
    // Null lists and null items are skipped, but a list without items still gives an entry with
    // its name, so it can appear in print as an empty list.
    for (const auto& list : lists->lists) {
        if (!list)
            continue;
        kEvidenceLogList log;
        log.name = list->Name;
        if (list->items)
            for (const auto& item : list->items->items)
                if (item)
                    log.items.push_back({item->id, item->code, item->name, item->description});
        out.push_back(std::move(log));
    }
    return out;
}

int CShellPrintBookHost::GetPrintMeasurementSetting(const std::wstring& key)
{
    // A key that is not stored reads as 0.
    return m_app.GetSettingsMgr().GetProfileIntW(L"PrintMeasurements", key, 0);
}

// Asks the rasterizer for the diagram's measurements, turns the reply into tables in xml and
// returns what the table writer returns. Without a successful reply it logs the failure and
// returns 0, leaving xml untouched.
int CShellPrintBookHost::WriteFieldMeasurementTables(kDrawing& diagram, const std::wstring& caption, XmlCursor& xml,
                                                     const std::function<void()>& progress)
{
    Rasterizer::RasterizerService* service = m_app.GetRasterizer();
    std::string extra, error;
    // Starting with an error lets a missing service take the same way out as a failed request.
    int rc = Rasterizer::kRasterizerError;
    if (service) {
        const std::string options = Unicode::ToUtf8(JsonUtil::NamedValuesToJson({
            {L"context", std::wstring(L"get field measurements")},
            {L"format", std::wstring(L"image/png")},
            {L"width", int32_t(300)},
            {L"height", int32_t(300)},
            {L"margin", int32_t(0)},
            {L"includePrefix", false},
            {L"includeFieldMeasurements", true},
            {L"uom", m_app.GetSettingsMgr().GetEditorUnitType()},
        }));
        Rasterizer::CSvgRasterizerProxy& proxy = service->Proxy();
        const std::string id = Rasterizer::CSvgRasterizerProxy::NewRequestId();
        rc = proxy.requestRasterize(id, Unicode::ToUtf8(diagram.GetDiagramSvg()), options);
        // The picture is received because the call delivers it, but it is dropped: only the text
        // in extra is used.
        std::vector<uint8_t> image;
        // Waiting makes sense only for an accepted request, and the id pairs the answer with it. A
        // failed wait overwrites rc, so one check below covers both steps.
        if (rc == Rasterizer::kOk)
            rc = proxy.waitForImage(id, image, extra, error, progress, 30000);
    }
    // This return comes before the SVG fallback, so the fallback serves only a rasterizer that
    // answered without measurements, not one that failed.
    if (rc != Rasterizer::kOk) {
        LOG_ERR(L"Failed to get supplemental data from rasterizer.");
        return 0;
    }
    std::wstring reply = Unicode::FromUtf8(extra);
    // Our rasterizer page answers the picture alone: the measurements then come from the
    // diagram's own SVG text.
    if (!MeasureTables::ReplyHasFieldMeasurements(reply))
        reply = MeasureTables::FieldMeasurementsFromSvg(diagram.GetDiagramSvg());
    return MeasureTables::WriteFieldMeasurementTables(xml, reply, caption);
}
