// The case XML document level: root, Metadata, LatentData and the order of the
// sections; the reader that builds a new case file from it; the Export To XML command.
#include "interchange/case_xml.h"

#include <ctime>
#include <filesystem>

#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/edit_history.h"
#include "document/marquee_scope.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/form_item.h"
#include "interchange/xml_reader_writer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

constexpr wchar_t kXsiNamespace[] = L"http://www.w3.org/2001/XMLSchema-instance";

// The name must pass MakeXmlElementName unchanged; it is replaced, not repaired. A file with the
// default root can still be read back, because FindCaseRoot accepts CASE for any formset.
std::wstring RootNameOf(CDossekDoc& doc)
{
    const std::wstring name = GetDossekDocHost().GetFormsetMasterProperty(doc, 5);
    // A root name that is no element name cannot be written: the default stands in.
    if (name.empty() || GlobalUtil::MakeXmlElementName(name) != name)
        return L"CASE";
    return name;
}

} // namespace

CaseDocHolder::~CaseDocHolder()
{
    // This body runs before the member is destroyed, so the document still exists here. It is
    // reached on every way out of the import, including success and exceptions.
    if (doc)
        doc->PendingDocfileDelete();
}

int CaseXmlReadFailed(const std::exception& e, const std::wstring& xmlPath, std::wstring& errorText)
{
    // The cast also catches types derived from bad_alloc, such as bad_array_new_length.
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        errorText = LoadResString(8503);
        Log::LogMemoryReport(Unicode::FromUtf8(e.what()));
        return 0;
    }
    errorText = GlobalUtil::FormatPlaceholders(LoadResString(8505), {xmlPath});
    LOG_ERR(Unicode::FromUtf8(e.what()));
    return 0;
}

// The element of the root that is accepted: CASE, DOSSEK or the formset's own root name.
bool FindCaseRoot(XmlCursor& xml, const std::wstring& formsetRoot)
{
    // The two fixed names come first, so the formset's own root name only decides when neither is
    // found.
    for (const std::wstring& name : {std::wstring(L"CASE"), std::wstring(L"DOSSEK"), formsetRoot}) {
        if (name.empty())
            continue;
        // Each search moves the cursor, so every name starts again from the beginning of the
        // document.
        xml.ResetPos();
        // FindElem also takes paths, as the Metadata lookups below show. Comparing the tag ensures
        // that the element found really bears the name.
        if (xml.FindElem(name) && xml.GetTagName() == name)
            return true;
    }
    return false;
}

std::wstring BuildMetadataXml(CDossekDoc& doc) { return doc.BuildXmlMetadata(); }


kResult DossekStoreToImplicitXml(CDossekDoc& doc, const std::wstring& path, const std::wstring& schemaLocation,
                                 bool external)
{
    LOG_INF(L"Xml filepath: " + path);
    if (doc.GetDocType() != DocType_Case || !doc.GetWorkbook()) {
        kResult r = KRESULT(0);
        r.AddMessageText(L"Error: The document type is not Dossek: " + path);
        r.Log(Log::ERR);
        return r;
    }
    CXmlWriter writer;
    std::wstring target = path;
    if (path.empty() || !writer.Open(target)) {
        kResult r = KRESULT(0);
        r.AddMessageText(L"Error: CMarkup failure writing XML file: " + path);
        r.Log(Log::ERR);
        return r;
    }
    // The user interface gets its turn before the long write (nothing in batch mode).
    GetDossekDocHost().TickBusy();
    writer.StartElem(RootNameOf(doc));
    writer.Attrib(L"xmlns:xsi", kXsiNamespace);
    if (!schemaLocation.empty())
        writer.Attrib(L"xsi:noNamespaceSchemaLocation", schemaLocation);
    writer.Fragment(XmlCursor(BuildMetadataXml(doc)));
    // LatentData must be written before FormGroupList: the import stores it when it reaches the
    // form groups, so latent data coming later would be lost. Text that does not parse is logged
    // and skipped, and the export goes on without it.
    if (const std::wstring latent = doc.GetDocProperty(32); !latent.empty()) {
        XmlCursor fragment;
        if (fragment.SetDoc(latent) && fragment.IsWellFormed())
            writer.Fragment(fragment);
        else
            LOG_ERR(L"The stored latent data is not well formed and was left out");
    }
    // Forms and attachments are written with the same context, so the form pass may leave
    // information in it for the attachment pass.
    kBroadcastResources context;
    context.document = &doc;
    StoreFormGroupListToImplicitXml(*doc.GetWorkbook(), writer, context);
    const bool attachmentsOk = StoreAttachmentListToImplicitXml(doc, writer, context, external);
    if (!attachmentsOk) {
        // The writer's temporary file goes with it: no partial export is left.
        kResult r = KRESULT(0);
        r.AddMessage(40996);
        r.Log(Log::ERR);
        return r;
    }
    // The export counts as done only once Close succeeds; a failure here carries the writer's own
    // error text.
    if (!writer.Close()) {
        kResult r = KRESULT(0);
        r.AddMessageText(writer.GetError());
        return r;
    }
    return kResult();
}

// Loads the formset master, walks the root's children in file order, then readies the rows,
// recalculates and saves the new case. The master and the root element are checked before any
// content is read. Every failure leaves through a return of 0 with the holder cleaning up.
int DossekLoadFromImplicitXml(const std::wstring& xmlPath, const std::wstring& targetPath,
                              const std::wstring& formsetPath, std::wstring& errorText, int, int fromMobile)
{
    LOG_INF(L"Xml filepath: " + xmlPath);
    DossekDocHost& host = GetDossekDocHost();
    CaseDocHolder holder{std::make_unique<CDossekDoc>()};
    CDossekDoc& doc = *holder.doc;
    doc.FromMobileXml = fromMobile != 0;
    // Attachment problems are warnings and are kept apart from errorText, because any text there
    // after the form groups are read ends the import.
    std::wstring attachmentError;
    try {
        auto master = std::make_unique<CDossekDoc>();
        std::wstring loadError;
        // An empty formset path skips the load and ends in the same message as a master that
        // cannot be read.
        const bool masterLoaded = !formsetPath.empty() && master->LoadFromFile(formsetPath, loadError);
        kMarqueeScope busy(kCaptionImportingDossek);
        if (!masterLoaded) {
            errorText = GlobalUtil::FormatPlaceholders(LoadResString(8505), {xmlPath});
            return 0;
        }
        CXmlReader reader;
        if (!reader.Open(xmlPath)) {
            errorText = reader.GetError();
            LOG_FTL(L"Unable to load Xml source." + errorText);
            return 0;
        }
        XmlCursor& xml = reader.Doc();
        doc.SetDocPropertyInt(22, DocType_Case);
        doc.SetDocProperty(1, master->GetDocProperty(1));
        std::wstring caseGuid, latent, product;
        if (!FindCaseRoot(xml, master->GetDocProperty(5))) {
            LOG_FTL(L"The specified file does not appear to be valid Dossek Xml: " + xmlPath);
            errorText = GlobalUtil::FormatPlaceholders(LoadResString(8505), {xmlPath});
            return 0;
        }
        kBroadcastResources context;
        context.document = &doc;
        bool pendingReady = false;
        std::wstring pendingError;
        // Prepares the pending file once, however often it is called. The form groups, the
        // attachment list and the end of the loop each ask for it, so it is ready whichever
        // sections the XML contains.
        auto preparePending = [&]() {
            if (!pendingReady)
                pendingReady = doc.PreparePendingFile(pendingError);
            return pendingReady;
        };
        xml.IntoElem();
        while (xml.FindElem()) {
            host.TickBusy();
            const std::wstring tag = xml.GetTagName();
            if (tag == L"Metadata") {
                XmlCursor metadata(xml.GetSubDoc());
                if (metadata.FindElem(L"/Metadata/DossekGuid"))
                    caseGuid = metadata.GetData();
                if (metadata.FindElem(L"/Metadata/CreatedByProduct"))
                    product = metadata.GetData();
            } else if (tag == L"LatentData") {
                // Only held here; it goes into property 32 once the form groups have been read.
                latent = GlobalUtil::Trim(xml.GetSubDoc());
            } else if (tag == L"FormGroupList") {
                LoadFormGroupListFromImplicitXml(*doc.GetWorkbook(), xml, *master, context, errorText, reader.Options);
                if (!errorText.empty())
                    return 0;
                if (!latent.empty())
                    doc.SetDocProperty(32, latent);
                if (!preparePending()) {
                    errorText = pendingError;
                    return 0;
                }
            } else if (tag == L"attachmentList") {
                // An attachment list without forms still imports.
                if (!preparePending()) {
                    errorText = pendingError;
                    return 0;
                }
                // The map lives only in this branch, so the context's pointer to it is cleared
                // before the branch ends. The broadcast hands replaced attachment ids to the
                // forms, which works only for forms already loaded, hence FormGroupList comes
                // first.
                std::map<std::wstring, std::wstring> guidMap;
                context.guidMap = &guidMap;
                LoadAttachmentListFromImplicitXml(doc, xml, context, attachmentError);
                if (!guidMap.empty())
                    doc.GetWorkbook()->Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsAttachReplaced), L"", context);
                context.guidMap = nullptr;
            } else {
                // Unknown elements are logged and skipped; they do not fail the import.
                LOG_ERR(L"An unrecognized Xml element was found: " + tag);
            }
        }
        xml.OutOfElem();
        // Covers a root with neither form groups nor attachments, which has not prepared the file
        // yet.
        if (!preparePending()) {
            errorText = pendingError;
            return 0;
        }
        host.PrepareFormRows(doc);
        kBroadcastResources record;
        record.document = &doc;
        // Only the value 1 triggers this broadcast, while FromMobileXml above is set for any
        // non-zero value. It precedes the recalculation, so values changed by it are taken into
        // account.
        if (fromMobile == 1) {
            doc.GetWorkbook()->Ntfy_Broadcast(std::wstring(BroadcastCode::CreatingDossekFromXml), L"", record);
            doc.SetDocPropertyInt(36, 1);
        }
        doc.GetWorkbook()->Ntfy_Broadcast(std::wstring(BroadcastCode::Recalc), L"", record);
        host.SyncFormset(doc, 3);
        // The case keeps the id from its XML, so importing the same file twice gives the same id.
        // A new one is made only when the XML has none.
        doc.SetDocProperty(25, caseGuid.empty() ? GlobalUtil::NewGuidString() : caseGuid);
        // The case's history starts with its import, naming the product that wrote the XML.
        doc.EditHistoryAdd(kEditActionCreatedFromXml, product);
        doc.HistoryEdited = true;
        std::wstring saveError;
        const std::filesystem::path target(Unicode::ToUtf8(targetPath));
        std::error_code ec;
        // Only a file this save put there is removed on failure, never one that was there.
        const bool targetExisted = std::filesystem::exists(std::filesystem::symlink_status(target, ec));
        const bool saved = doc.OnSaveDocToStg_FirstSave(targetPath, saveError);
        if (!attachmentError.empty())
            errorText = attachmentError;
        // The save error replaces an attachment warning, since the caller reads errorText as the
        // reason for the 0.
        if (!saved) {
            errorText = saveError.empty() ? GlobalUtil::FormatPlaceholders(LoadResString(5195), {targetPath}) : saveError;
            if (!targetExisted && std::filesystem::is_regular_file(std::filesystem::symlink_status(target, ec)))
                std::filesystem::remove(target, ec);
            return 0;
        }
        // A save can succeed and still leave a text. It is passed on as a warning unless an
        // attachment warning already takes the place.
        if (!saveError.empty() && errorText.empty())
            errorText = saveError;
        doc.AutoDelete = false;  // the document stays ours after closing
        doc.OnCloseDocument();
        return 1;
    } catch (const std::exception& e) {
        return CaseXmlReadFailed(e, xmlPath, errorText);
    }
}

bool OnFileDossekImplicitXmlSave(CDossekDoc& doc, const std::wstring& chosenPath)
{
    LOG_INF(L"BEGIN");
    // Done ahead of the export, which reads the latent data from property 32.
    doc.UpdateLatentDataProperties();
    DossekDocHost& host = GetDossekDocHost();
    std::wstring path = chosenPath;
    if (path.empty()) {
        std::wstring proposed = doc.GetTitle();
        // Only the part after the last dot is cut: "Case 1.2.abc" is proposed as "Case 1.2.xml".
        if (const size_t dot = proposed.rfind(L'.'); dot != std::wstring::npos)
            proposed.erase(dot);
        std::optional<std::wstring> answer = host.AskXmlExportPath(doc, proposed + L".xml");
        if (!answer || answer->empty())
            return false;
        path = *answer;
    }
    // Runs after the file question, so a cancelled export returns before this step.
    doc.StoreViewEdits();
    kResult r;
    {
        // The inner block ends the busy display before a message box can open.
        kMarqueeScope busy(kCaptionExportingDossek);
        r = DossekStoreToImplicitXml(doc, path, L"", false);
    }
    if (r.Failed()) {
        const std::wstring text = r.GetMessageText();
        host.DisplayMessageBox(text.empty() ? GlobalUtil::FormatPlaceholders(LoadResString(5195), {path}) : text);
        return false;
    }
    return true;
}
