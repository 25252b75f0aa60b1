// The XmlContent export: the case as one XML text shaped by its formset (the root the
// formset names, metadata, latent data, form output, diagram views and attachments).
#include <ctime>
#include <sstream>

#include "core/k_result.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "forms/fi_evid_link.h"
#include "forms/form_helper.h"
#include "forms/form_services.h"
#include "forms/form_temp_items.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/events.h"

namespace {

// Writes the open case as one XML text under the root element that the formset's master names. The
// user's options, or a request that parses, settle which sections are wanted; the three-argument
// StoreToXml then adds metadata, latent data, forms, images and other files in that order through
// a single XmlCursor. That cursor is shared state, so a writer has to bring it to the right place
// before it adds anything. Errors of single items are gathered in a map beside the text, so an
// export can succeed and still carry errors; the two-argument StoreToXml turns that map into a
// report.
constexpr uint16_t kXmlPropFormsetDescription = 2;
constexpr uint16_t kXmlPropFormsetVersion = 3;
constexpr uint16_t kXmlPropRootName = 5;
constexpr uint16_t kXmlPropCaseGuid = 25;
constexpr uint16_t kXmlPropLatentData = 32;
constexpr uint16_t kXmlPropFormsetGuid = 33;
constexpr uint16_t kXmlPropFormGroupId = 78;
constexpr uint32_t kXmlStrNoOutput = 6799;
constexpr uint32_t kXmlStrCreationFailed = 8502;
constexpr uint32_t kXmlFlagSuppressOut = 0x10000000;  // flag group 1

// The sections of the export.
struct XmlContentSections {
    bool metadata = true, latent = true, forms = true, diagrams = true, images = true, others = true;
};

XmlContentSections XmlSectionsFromOptions()
{
    XmlContentSections s;
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    if (!settings)
        return s;
    // A key that was never stored reads as 1, so a section is left out only where a 0 is stored.
    auto on = [&](const wchar_t* key) { return settings->GetProfileIntW(L"SaveAsXml", key, 1) != 0; };
    s.metadata = on(L"InclMetadata");
    s.latent = on(L"InclLatentData");
    s.forms = on(L"InclForms");
    s.diagrams = on(L"InclDiagrams");
    s.images = on(L"InclAttachImages");
    s.others = on(L"InclAttachNonImages");
    return s;
}

// A request that parses replaces the options: a list of Content elements naming the
// sections, else the sections present as /XmlContent/<section>. True for the list form,
// which always embeds its images.
bool XmlSectionsFromRequest(const std::wstring& request, XmlContentSections& s)
{
    XmlCursor xml;
    // Text that is empty or not well formed leaves the sections as the options set them; they are
    // cleared only after this test.
    if (request.empty() || !xml.SetDoc(request) || !xml.IsWellFormed())
        return false;
    s = XmlContentSections{false, false, false, false, false, false};
    struct Named {
        const wchar_t* name;
        bool XmlContentSections::*flag;
    };
    static const Named kNames[] = {{L"Metadata", &XmlContentSections::metadata},
                                   {L"LatentData", &XmlContentSections::latent},
                                   {L"Forms", &XmlContentSections::forms},
                                   {L"Diagrams", &XmlContentSections::diagrams},
                                   {L"AttachedImages", &XmlContentSections::images},
                                   {L"AttachedNonImages", &XmlContentSections::others}};
    xml.FindElem();
    bool listed = false;
    while (xml.FindChildElem(L"Content")) {
        // One Content element is enough to make the request a list, even if its text matches no
        // name: forms with blanks around it matches nothing and leaves that section off.
        listed = true;
        const std::wstring text = xml.GetChildData();
        for (const Named& n : kNames)
            if (GlobalUtil::EqualsNoCase(text, n.name))
                s.*n.flag = true;
    }
    if (listed)
        return true;
    for (const Named& n : kNames) {
        xml.ResetPos();
        if (xml.FindElem(std::wstring(L"/XmlContent/") + n.name))
            s.*n.flag = true;
    }
    return false;
}

void XmlEnterRoot(XmlCursor& xml)
{
    xml.ResetPos();
    xml.FindElem();
    xml.IntoElem();
}

bool XmlSceneSuppressed(kDrawing& form) { return form.Qry_Flag(1, kXmlFlagSuppressOut) != 0; }

// wcstol gives 0 for empty or non-numeric text, so a form without the property counts as group 0.
int32_t XmlFormGroupId(kDrawing& form)
{
    return int32_t(std::wcstol(form.GetProperty(kXmlPropFormGroupId).c_str(), nullptr, 10));
}

// Keeps the layer's order and passes over shapes that are not form items. The pointers are
// borrowed, so the list must not be used after its shapes are removed.
std::vector<formItem*> XmlEntryItems(kDrawing& form)
{
    std::vector<formItem*> items;
    if (kLayer* entry = form.FindLayer(L"Form Entry"))
        for (kShape* s : entry->GetShapes().Shapes())
            if (auto* item = dynamic_cast<formItem*>(s))
                items.push_back(item);
    return items;
}

bool XmlIsDiagramView(const kShape& s)
{
    return std::string_view(s.GetRuntimeClass()->m_lpszClassName) == "fiDrView";
}

// The metadata form of an attachment workbook.
kDrawing* XmlMetadataForm(kWrkBk& attachment)
{
    kDrawing* meta = attachment.FindSceneByName(L"Image Metadata");
    return meta ? meta : attachment.FindSceneByName(L"Attachment Metadata");
}

// Finds "Attachments" among the root's children or adds it last, enters it and adds
// the list element last in it.
void XmlEnterAttachmentList(XmlCursor& xml, const wchar_t* list)
{
    XmlEnterRoot(xml);
    // The image writer runs before the stream writer, so where both write a list, the second call
    // finds the element the first one made.
    if (!xml.FindElem(L"Attachments")) {
        while (xml.FindElem()) {
        }
        xml.AddElem(L"Attachments");
    }
    xml.IntoElem();
    while (xml.FindElem()) {
    }
    xml.AddElem(list);
    xml.IntoElem();
}

} // namespace

// Gives a case without a GUID a new one and stores it in the document, so that later exports carry
// the same one. Building metadata can thus change the document, which is why it is then flagged as
// modified.
std::wstring CDossekDoc::BuildXmlMetadata()
{
    DossekDocHost& host = GetDossekDocHost();
    kResourcePath casePath;
    const std::wstring caseName = casePath.SetPath(GetPathName()) ? casePath.GetFileName() : GetTitle();
    std::wstring guid = GetDocProperty(kXmlPropCaseGuid);
    if (guid.empty()) {
        guid = GlobalUtil::NewGuidString();
        SetDocProperty(kXmlPropCaseGuid, guid);
        SetModifiedFlag(true);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{}, utc{};
    const bool localOk = localtime_r(&now, &local) != nullptr, utcOk = gmtime_r(&now, &utc) != nullptr;
    // Gives empty text where the time could not be converted; the element is still written. With a
    // four-digit year the formats need 19 and 20 characters of the 64.
    auto stamp = [](bool ok, const std::tm& t, const char* format) {
        char buffer[64];
        const size_t n = ok ? std::strftime(buffer, sizeof buffer, format, &t) : 0;
        return std::wstring(buffer, buffer + n);
    };
    const std::wstring formsetVersion = host.GetFormsetMasterProperty(*this, kXmlPropFormsetVersion);
    XmlCursor xml;
    xml.AddElem(L"Metadata");
    xml.AddChildElem(L"CaseName", caseName);
    xml.AddChildElem(L"DossekGuid", guid);
    xml.AddChildElem(L"CreatedByProduct", host.GetProductName());
    xml.AddChildElem(L"CreatedByVersion", host.GetVersionText());
    xml.AddChildElem(L"FormsetName", GetFormsetFileName());
    // Without a master the formset's guid and version are not known.
    if (host.GetFormsetMasterVersion(*this, false)) {
        // Attaches to the child added last, FormsetName, so this has to come before FormsetVersion
        // is added.
        xml.SetChildAttrib(L"guid", host.GetFormsetMasterProperty(*this, kXmlPropFormsetGuid));
        xml.AddChildElem(L"FormsetVersion", formsetVersion);
    }
    xml.AddChildElem(L"CreatedTimestampLocal", stamp(localOk, local, "%Y-%m-%dT%H:%M:%S"));
    xml.AddChildElem(L"CreatedTimestampGmt", stamp(utcOk, utc, "%Y-%m-%dT%H:%M:%SZ"));
    return xml.GetDoc();
}

// Returns false when the formset names no usable root or no text results. An entry under the empty
// key is about the formset; the others come from the form items and do not make the call fail.
bool CDossekDoc::StoreToXml(std::wstring& text, const std::wstring& request,
                            std::map<std::wstring, std::wstring>& itemErrors)
{
    text.clear();
    itemErrors.clear();
    XmlContentSections sections = XmlSectionsFromOptions();
    // Image delivery is read from the request's element paths only.
    const std::wstring delivery = XmlSectionsFromRequest(request, sections) ? std::wstring() : request;
    DossekDocHost& host = GetDossekDocHost();
    const std::wstring root = host.GetFormsetMasterProperty(*this, kXmlPropRootName);
    if (root.empty()) {
        itemErrors[L""] = GlobalUtil::FormatPlaceholders(
            LoadResString(kXmlStrNoOutput), {host.GetFormsetMasterProperty(*this, kXmlPropFormsetDescription)});
        return false;
    }
    XmlCursor xml;
    if (GlobalUtil::MakeXmlElementName(root) != root || !xml.AddElem(root)) {
        itemErrors[L""] = L"The formset's XML root name is not an XML name: " + root;
        return false;
    }
    xml.IntoElem();
    if (sections.metadata)
        xml.AddSubDoc(BuildXmlMetadata());
    XmlEnterRoot(xml);
    // Latent data that does not parse costs only its own section: it is logged, and the export
    // goes on without an entry in itemErrors.
    if (sections.latent)
        if (const std::wstring latent = GetDocProperty(kXmlPropLatentData); !latent.empty())
            if (!xml.AddSubDoc(latent))
                LOG_ERR(L"The stored latent data is not well formed and was left out");
    kWrkBk* workbook = GetWorkbook();
    kParentResources caseResources(this, workbook, nullptr, nullptr, nullptr);
    kFormDocument* formDocument = FormDocumentOf(&caseResources);
    // The forms' evidence-link fields deliver their images as the request asks.
    const kEvidLinkExportScope exportOptions(delivery);
    // Diagram views are written inside the forms walk, so a request that names diagrams but not
    // forms writes neither.
    if (sections.forms && workbook)
        StoreFormsToXml(xml, root, sections.diagrams, formDocument, itemErrors);
    if (sections.images)
        StoreImageAttachmentsToXml(xml, formDocument, delivery);
    if (sections.others)
        StoreStreamAttachmentsToXml(xml);
    text = xml.GetDoc();
    return !text.empty();
}

// Works in two passes. The first writes the fields form by form and notes which forms hold diagram
// views; the second writes those views, so that they are added after the fields. The instance list
// is shared by the forms, which lets rows of a later form continue after those of an earlier one.
void CDossekDoc::StoreFormsToXml(XmlCursor& xml, const std::wstring& root, bool withDiagrams,
                                 kFormDocument* formDocument, std::map<std::wstring, std::wstring>& itemErrors)
{
    kWrkBk* workbook = GetWorkbook();
    kXmlInstanceList instances;
    std::vector<kDrawing*> diagramForms;
    for (uint32_t id : workbook->GetFormIds()) {
        kDrawing* form = workbook->FindSceneById(int(id));
        if (!form || !form->FindLayer(L"Form Entry") || XmlSceneSuppressed(*form))
            continue;
        kParentResources resources(this, workbook, form, nullptr, nullptr);
        const int32_t groupId = XmlFormGroupId(*form);
        std::vector<int32_t> tempIds;
        // Adds helper items to the form for the time of its export. RemoveTempOutputItems below
        // must be reached with the same ids, so nothing in between may leave this turn of the
        // loop; the continue further down belongs to the loop over the rows.
        CreateTempOutputItems(tempIds, *form, resources);
        if (form->Form_HasRowLayout()) {
            // With a row layout the entry items are not walked here, so the temporary ones are
            // written by their ids; in the other branch the walk over the Form Entry layer picks
            // them up.
            StoreTempItemsToXmlOutput(tempIds, xml, formDocument, *form, root, instances, groupId, &resources,
                                      &itemErrors);
            if (kFormHelper* helper = form->GetFormHelper()) {
                // Dynamic rows that have not been built yet would otherwise be missing from the
                // export.
                if (helper->Rows().empty() && helper->UsesDynamicRows())
                    helper->Build();
                auto band = [&](int32_t code) {
                    if (kFormRowHelper* b = helper->Band(code))
                        b->WriteXml(xml, L"", formDocument, *form, root, b->index, instances, groupId,
                                    &resources, &itemErrors);
                };
                band(DynBand::PageHeader);
                band(DynBand::InitialHeader);
                band(DynBand::RowHeader);
                // Counts written rows, not rows of the form. Where rows can be added, empty ones
                // are left out without a gap: of three rows with the middle one empty, the first
                // gets 0 and the third gets 1.
                int32_t number = 0;
                for (auto& row : helper->Rows()) {
                    if (helper->CanAddRow() && row->IsRowEmpty(*form))
                        continue;
                    row->WriteXml(xml, L"", formDocument, *form, root, number++, instances, groupId, &resources,
                                  &itemErrors);
                }
                band(DynBand::RowFooter);
                band(DynBand::PageFooter);
            }
        } else {
            form->PrepareFormRowsForOutput(resources);
            for (formItem* item : XmlEntryItems(*form)) {
                if (XmlIsDiagramView(*item)) {
                    // Notes the form once, however many views it has. Whether a view is enabled
                    // for output is asked in the second pass.
                    if (std::find(diagramForms.begin(), diagramForms.end(), form) == diagramForms.end())
                        diagramForms.push_back(form);
                } else if (item->IsOutputEnabled()) {
                    item->StoreToXmlOutput(xml, formDocument, form, root, instances, groupId, &resources,
                                           &itemErrors);
                }
            }
        }
        RemoveTempOutputItems(tempIds, *form);
    }
    if (withDiagrams)
        for (kDrawing* form : diagramForms) {
            kParentResources resources(this, workbook, form, nullptr, nullptr);
            const int32_t groupId = XmlFormGroupId(*form);
            for (formItem* item : XmlEntryItems(*form))
                if (XmlIsDiagramView(*item) && item->IsOutputEnabled())
                    item->StoreToXmlOutput(xml, formDocument, form, root, instances, groupId, &resources,
                                           &itemErrors);
        }
    XmlEnterRoot(xml);
}

// Borrows the evidence link's writer: a link that is put on no form gets the attachment's GUID and
// fills the Image element. The ImageList is made before anything is rendered, so it can end up
// empty.
void CDossekDoc::StoreImageAttachmentsToXml(XmlCursor& xml, kFormDocument* formDocument, const std::wstring& request)
{
    const std::vector<std::wstring> guids = m_attachments.GetOrderedGuids(SceneType_Image);
    if (guids.empty())
        return;
    XmlEnterAttachmentList(xml, L"ImageList");
    for (const std::wstring& guid : guids) {
        GetDossekDocHost().TickBusy();
        kWrkBk* attachment = m_attachments.FindByGuid(guid);
        kDrawing* scene = nullptr;
        kShape* image = nullptr;
        if (!attachment || !FindAnnotatedImage(*attachment, scene, image))
            continue;
        // The evidence link writes the children of an Image for the photograph it names.
        fiEvidLink link;
        link.SetProperty(ItemProp::LinkEvidGuid, guid);
        while (xml.FindElem()) {
        }
        xml.AddElem(L"Image");
        link.StoreDataToXml(xml, formDocument, nullptr, request, nullptr);
        if (xml.GetElemContent().empty())
            xml.RemoveElem();  // nothing rendered: no Image
    }
    XmlEnterRoot(xml);
}

// Fetches the content before a Stream element is added, so an attachment without readable content
// is passed over and nothing has to be taken back.
void CDossekDoc::StoreStreamAttachmentsToXml(XmlCursor& xml)
{
    const std::vector<std::wstring> guids = m_attachments.GetOrderedGuids(SceneType_File);
    if (guids.empty())
        return;
    XmlEnterAttachmentList(xml, L"StreamList");
    const kStrmWrapDrawing::LinkedStreamReader reader = [this](std::wstring_view linkedName, std::wstring_view stream,
                                                               std::ostream& out, std::wstring& error) {
        return OpenLinkedAttachmentStream(linkedName, stream, out, error);
    };
    for (const std::wstring& guid : guids) {
        GetDossekDocHost().TickBusy();
        kWrkBk* attachment = m_attachments.FindByGuid(guid);
        const std::vector<kDrawing*> scenes = attachment ? attachment->GetScenes() : std::vector<kDrawing*>();
        auto* wrapped = scenes.empty() ? nullptr : dynamic_cast<kStrmWrapDrawing*>(scenes.front());
        std::wstring bits;
        if (!wrapped || !wrapped->GetContentBase64(reader, bits))
            continue;
        while (xml.FindElem()) {
        }
        xml.AddElem(L"Stream");
        xml.AddChildElem(L"StreamId", guid);
        if (kResourcePath source; source.SetPath(wrapped->GetPath()))
            xml.AddChildElem(L"SourceName", source.GetFileName());
        if (kDrawing* meta = XmlMetadataForm(*attachment))
            for (formItem* item : XmlEntryItems(*meta)) {
                // Leading slashes are dropped, so /Place/City and Place/Road share one Place
                // element. For Place/City the loop takes the step Place with the slash at 5, goes
                // on at 6 and leaves City to receive the text; a path such as Note skips the loop
                // and lands directly in the Stream.
                const std::wstring path = GlobalUtil::TrimLeft(item->GetProperty(ItemProp::XmlPath), L"/");
                if (path.empty())
                    continue;
                // An inner "/" nests the element, as image metadata does.
                xml.IntoElem();
                // Searches from the first child again, so a step made by an earlier item is found
                // even if other elements were added since.
                xml.ResetMainPos();
                size_t depth = 0, at = 0;
                bool placed = true;
                for (size_t slash; (slash = path.find(L'/', at)) != std::wstring::npos; at = slash + 1) {
                    const std::wstring step = path.substr(at, slash - at);
                    // Keeps the position before the search, so that a failed one can be undone
                    // before the step is added at the end.
                    XmlCursor probe = xml;
                    if (!xml.FindElem(step)) {
                        xml = probe;
                        while (xml.FindElem()) {
                        }
                        if (!xml.AddElem(step)) {
                            placed = false;
                            break;
                        }
                    }
                    xml.IntoElem();
                    xml.ResetMainPos();
                    ++depth;
                }
                if (placed) {
                    while (xml.FindElem()) {
                    }
                    if (!xml.AddElem(path.substr(at), item->GetDataText()))
                        LOG_ERR(L"Attachment metadata path is no XML name: " + path);
                }
                // Climbs out of the steps entered above, then once more out of the Stream's
                // children, which leaves the Stream selected for the next item and for StreamBits.
                for (; depth > 0; --depth)
                    xml.OutOfElem();
                xml.OutOfElem();
            }
        // Goes past the metadata elements, so that the content comes last.
        xml.ResetChildPos();
        while (xml.FindChildElem()) {
        }
        xml.AddChildElem(L"StreamBits", bits);
        xml.SetChildAttrib(L"encoding", L"base64");
    }
    XmlEnterRoot(xml);
}

// The report is shown in an error box whenever there are item errors, even after a successful
// export; after a failure it is also added to the result.
kResult CDossekDoc::StoreToXml(std::wstring& text, const std::wstring& request)
{
    std::map<std::wstring, std::wstring> itemErrors;
    kResult result;
    if (!StoreToXml(text, request, itemErrors)) {
        result = KRESULT(0);
        result.AddMessage(kXmlStrCreationFailed);
    }
    if (!itemErrors.empty()) {
        std::wstring report = L"XML preparation error(s) occurred:\r\n\r\n";
        for (const auto& [key, value] : itemErrors)
            report += L"Item: " + key + L"; Error: " + value + L"\r\n";
        if (result.Failed())
            result.AddMessageText(report, false);
        GetDossekDocHost().DisplayErrorBox(report);
    }
    return result;
}
