// Opening a case: the SVG, legacy and saved-case roads, the conversion of legacy
// diagrams to SVG, and the File Save command of a read-only case.
#include <filesystem>
#include <fstream>

#include "core/custom_list.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_hdr.h"
#include "document/dossek_doc_host.h"
#include "document/marquee_scope.h"
#include "document/xml_util.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "forms/diagram_views.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

namespace {

// Reads the user setting that decides whether a template opens as an ordinary case. Zero, also the
// answer when there is no settings store, opens it for editing as a template.
int OpenTemplatesAsDossek()
{
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    return settings ? settings->GetProfileIntW(L"PrivTemplates", L"OpenTemplatesAsDossek", 0) : 0;
}

// Starts from a copy of the installed hooks and fills just the empty slots with the document's own
// methods, so an installed hook takes precedence and the installed set itself stays unchanged.
DossekDocStorageHooks OpenHooks()
{
    DossekDocStorageHooks hooks = GetDossekDocStorageHooks();
    if (!hooks.attachmentWorkbooksLoad)
        hooks.attachmentWorkbooksLoad = [](CDossekDoc& d, IStorage& root, std::wstring& err) {
            return d.AttachmentWorkbooksLoad(&root, true, err) != 0;
        };
    if (!hooks.preparePendingFile)
        hooks.preparePendingFile = [](CDossekDoc& d, std::wstring& err) { return d.PreparePendingFile(err); };
    if (!hooks.editHistoryLoad)
        hooks.editHistoryLoad = [](CDossekDoc& d, IStorage& root, std::wstring& err) {
            return d.EditHistoryLoad(&root, err);
        };
    return hooks;
}

constexpr uint16_t kTemplateMetadataProperty = 37;

// Scenes whose stored data cannot be decoded are kept as read; the user is told of
// them once, in one box naming them all, when the case opens.
void ReportDamagedScenes(kWrkBk* workbook, const std::wstring& path)
{
    if (!workbook)
        return;
    // Scene names follow the message one per line, so two damaged scenes give the message and two
    // further lines. The open still counts as successful.
    const std::vector<std::wstring> names = workbook->ProbeDamagedScenes();
    if (names.empty())
        return;
    DossekDocHost& host = GetDossekDocHost();
    std::wstring text = GlobalUtil::FormatPlaceholders(LoadResString(5883), {host.GetProductName(), path});
    for (const std::wstring& name : names)
        text += L"\n" + name;
    host.DisplayWarningBox(text);
}

} // namespace

// Picks the road by the file's content, not its extension: SVG first, then anything that is not a
// compound file, then compound files. On failure the document is left empty, but m_errorText keeps
// the reason.
bool CDossekDoc::OnOpenDocument(const std::wstring& path)
{
    LOG_INF(path);
    kMarqueeScope busy(kCaptionOpeningDossek);
    // The previous contents and the pending docfile go before the new file is looked at, so a
    // failed open does not bring the earlier case back.
    DeleteContents();
    m_errorText.clear();
    PendingDocfileDelete();
    bool ok = false;
    // A template is known by its metadata: the editor page's own templates carry no
    // diagram marks.
    if (XmlUtil::IsXmlSVGDiagram(path, m_errorText) || XmlUtil::IsXmlSVGTemplate(path)) {
        ok = OnOpenSvgDocument(path);
    } else if (StgIsStorageFile(std::filesystem::path(Unicode::ToUtf8(path))) != S_OK) {
        // StgIsStorageFile answers S_FALSE, itself a success code, for a file that is not a
        // compound file, hence the comparison with S_OK. A file it cannot open lands here too, and
        // the whole-file read then reports the reason.
        ok = OnOpenLegacyDocument(path);
    } else {
        DossekDocHost& host = GetDossekDocHost();
        if (host.HasUserInterface())
            host.TickBusy();
        ok = OnOpenDocFileDocument(path);
    }
    if (ok)
        ReportDamagedScenes(PeekWorkbook(), path);
    if (!ok) {
        if (!m_errorText.empty())
            GetDossekDocHost().DisplayErrorBox(m_errorText);
        // The text is carried across DeleteContents so that it can still be read after the failed
        // open.
        const std::wstring keep = m_errorText;
        DeleteContents();
        m_errorText = keep;
    }
    return ok;
}

// Builds a fresh document from the configured workbook formset and puts the file's SVG into its
// first diagram. Failures on this road are logged here and returned as false.
bool CDossekDoc::OnOpenSvgDocument(const std::wstring& path)
{
    LOG_INF(L"Svg document filepath: " + path);
    const bool isTemplate = XmlUtil::IsXmlSVGTemplate(path);
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    const std::wstring workbookFormset =
        settings ? settings->GetProfileStringW(L"WorkbookFormsets", L"workbook", L"Basic Diagram.zkvt")
                 : std::wstring(L"Basic Diagram.zkvt");
    // The formset has to be in place first, because the diagram that receives the SVG comes from
    // its workbook.
    if (!InitDossekDocWithFormset(workbookFormset))
        return false;
    XmlCursor xml;
    if (!xml.Load(path)) {
        // The parser's result is itself a small XML text. The message stays empty when that text
        // has no file_error element.
        XmlCursor result;
        std::wstring message;
        if (result.SetDoc(xml.GetResult()) && result.FindElem(L"file_error"))
            message = result.GetAttrib(L"msg");
        LOG_ERR(L"Unable to load xml file: " + path);
        LOG_ERR(L"CMarkup Err: " + message);
        return false;
    }
    kDrawing* diagram = GetWorkbook()->GetDiagramAt(0);
    if (!diagram) {
        // Nothing to hold the file's drawing: the open fails like a missing formset.
        LOG_ERR(L"The workbook formset has no diagram: " + workbookFormset);
        return false;
    }
    diagram->SetDiagramSvg(xml.GetDoc());
    // A plain diagram becomes a case whatever the setting. A template becomes a case with setting
    // 1, but with setting 0 it is opened for template editing.
    if (!isTemplate || OpenTemplatesAsDossek() != 0) {
        SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    } else {
        SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
        SetDocProperty(kTemplateMetadataProperty, L"");
    }
    return true;
}

// Reads the whole file into memory, checks its header and loads the archive, then does the
// follow-up work its document type needs. A failure up to the load is shown here; a later one goes
// into m_errorText, which OnOpenDocument shows.
bool CDossekDoc::OnOpenLegacyDocument(const std::wstring& path)
{
    LOG_INF(L"Document name: " + path);
    // The archive open reports its own failure.
    std::vector<uint8_t> bytes;
    std::wstring report;
    bool read = false;
    int readError = 0;
    if (!DossekStorage::ReadWholeFile(path, bytes, readError)) {
        report = GlobalUtil::FormatPlaceholders(LoadResString(6787), {path}) + L"\n" +
                 FileUtil::FileErrorReason(readError);
    } else {
        CDossekDocHdr header;
        const FileReadability code = header.CheckFileReadable(bytes, path);
        if (code == FR_FileNotKmwFamily && DossekStorage::LooksLikeDamagedCase(bytes)) {
            // A zeroed file or a case cut inside its first sector is damaged, not foreign.
            report = GlobalUtil::FormatPlaceholders(LoadResString(5883),
                                                    {GetDossekDocHost().GetProductName(), path});
        } else if (code != FR_Readable) {
            report = CDossekDocHdr::FormatReadabilityMessage(code, path, header);
        } else {
            read = LoadFromFile(bytes, path, report);
        }
    }
    if (!read) {
        if (!report.empty())
            GetDossekDocHost().DisplayMessageBox(report);
        return false;
    }

    // The type is known only after the load. Formset masters and single drawings are finished at
    // this point and get no pending docfile from this method.
    const int openAsCase = OpenTemplatesAsDossek();
    const int kind = GetDocType();
    if (kind == DocType_FormsetMaster || kind == DocType_SingleDrawing)
        return true;
    const bool editTemplate = kind == DocType_Template && openAsCase == 0;
    // Set before the conversion below, whose default form uses the document's template metadata.
    if (editTemplate)
        SetTemplateMetadata(GetSourceName());
    const DossekDocStorageHooks hooks = OpenHooks();
    std::wstring error;
    bool ok;
    // A workbook without forms holds diagrams alone and is first turned into a case. If that
    // fails, the pending file is not prepared.
    if (GetWorkbook()->CountForms() < 1) {
        ok = GetDossekDocHost().ConvertDiagramWorkbookToDossek(*this, error) && hooks.preparePendingFile(*this, error);
        if (ok && editTemplate) {
            SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
            // The converted document no longer matches the file it came from, so it counts as
            // modified.
            SetModifiedFlag(true);
        }
    } else {
        ok = hooks.preparePendingFile(*this, error);
    }
    if (!ok)
        m_errorText = error;
    return ok;
}

// Opens the compound file, checks its header, loads contents and attachments, prepares the pending
// docfile and reads the edit history, in that order. Cases are then matched to their formset and
// their legacy diagrams converted.
bool CDossekDoc::OnOpenDocFileDocument(const std::wstring& path)
{
    LOG_INF(L"Document filepath: " + path);
    const DossekDocStorageHooks hooks = OpenHooks();
    std::wstring errorText;
    if (!SavedDocfileOpen(path, errorText)) {
        m_errorText = errorText;
        return false;
    }
    // The header is checked before anything is read.
    StreamPtr stream;
    FileReadability code = FR_Unknown;
    CDossekDocHdr header;
    // If the Contents stream cannot be opened, the code stays FR_Unknown, which has the same value
    // as FR_FileNotKmwFamily, so the file is reported as foreign.
    if (SUCCEEDED(m_rootStorage->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream)))
        code = header.CheckFileReadable(*stream, path);
    // The stream was opened for exclusive use, so it must be released before LoadContentsStream
    // works on the same storage.
    stream.reset();
    bool ok = false;
    if (code != FR_Readable) {
        errorText = CDossekDocHdr::FormatReadabilityMessage(code, path, header);
    } else {
        SetModifiedFlag(true);
        // Lists of older contents become attachments below, once the pending docfile exists.
        m_listsStayInContents = true;
        ok = LoadContentsStream(m_rootStorage.get(), errorText);
        m_listsStayInContents = false;
    }
    if (!ok) {
        // Releases the storage and forgets the path, so the failed document holds on to neither.
        m_rootStorage.reset();
        m_strPathName.clear();
        m_errorText = errorText;
        return false;
    }
    // Streams of versions 155 to 157 carried custom lists, read above as lists. The stored
    // attachments of such a file are read all the same, and the lists go after them into
    // the pending docfile, so that the next save keeps both.
    const bool listsInContents = m_header && m_header->version >= 155 && m_header->version <= 157;
    if (StoredAttachmentsToLoad())
        hooks.attachmentWorkbooksLoad(*this, *m_rootStorage, errorText);
    SetModifiedFlag(false);
    hooks.preparePendingFile(*this, errorText);
    // The cast gives null when there are no lists or the collection is of another type, and the
    // step is then skipped.
    if (auto* lists = listsInContents ? dynamic_cast<kCustomListColl*>(m_customLists.get()) : nullptr) {
        for (const auto& list : lists->lists) {
            std::wstring guid;
            Attachments_AddCustomList(*list, guid, L"");
        }
        // Moving the lists into attachments is not an edit by the user, so the modified flag is
        // cleared again.
        SetModifiedFlag(false);
    }
    hooks.editHistoryLoad(*this, *m_rootStorage, errorText);
    if (GetDocType() == DocType_Case) {
        GetDossekDocHost().SyncFormset(*this, 3);
        if (m_header)
            SetReadOnly(QueryReadOnly());
        // The empty metadata asks for a conversion without template data. View items are
        // registered afterwards, once the converted scenes have lost their legacy layers.
        ConvertLegacyToSVGDrawings(*GetWorkbook(), L"");
        DiagramViews::RegisterViewItems(*GetWorkbook(), kParentResources(this, GetWorkbook(), nullptr, nullptr, nullptr));
    }
    return true;
}

// True while no attachment workbook is loaded, and also for versions 155 to 157 whatever is
// loaded. With workbooks present, version 156 gives true and version 160 false; without a header
// just the first test counts.
bool CDossekDoc::StoredAttachmentsToLoad() const
{
    return m_attachments.Workbooks().empty() || (m_header && m_header->version >= 155 && m_header->version <= 157);
}

// Converts scene by scene. One that cannot be serialised or converted is logged and keeps its
// legacy layers, and the loop goes on with the next.
void CDossekDoc::ConvertLegacyToSVGDrawings(kWrkBk& workbook, std::wstring templateMetadata)
{
    LOG_INF(L"Template metadata: " + templateMetadata);
    DossekDocHost& host = GetDossekDocHost();
    for (const std::wstring& name : workbook.GetDiagramNames()) {
        kDrawing* scene = workbook.FindSceneByName(name);
        // A scene that already has SVG is passed over, so running this again does not convert it
        // twice.
        if (!scene || !scene->GetDiagramSvg().empty())
            continue;
        host.TickBusy();
        const int type = scene->GetSceneType();
        if (type != SceneType_Person && type != SceneType_Incident && type != SceneType_Vehicle)
            continue;
        std::vector<std::wstring> layers;
        scene->GetLayerNames(layers);
        if (layers.empty())
            continue;
        std::unique_ptr<ShapeMemBlock> block;
        try {
            block = SaveObjectToMemory(*scene);
        } catch (const std::exception&) {
            block.reset();
        }
        if (!block) {
            LOG_ERR(L"Error serializing legacy diagram to global memory");
            continue;
        }
        host.TickBusy();
        std::wstring svg;
        // Any result but 0 means failure, and the text may then hold an error message, so it must
        // not reach the scene. The legacy layers are deleted only after this check.
        const int result = host.ConvertSingleDiagram(*block, !templateMetadata.empty(), svg);
        block.reset();
        if (result != 0) {
            LOG_ERR(L"Error converting legacy diagram to SVG");
            continue;
        }
        // The legacy content goes, the active layer with it.
        for (const std::wstring& layer : layers)
            scene->DeleteLayer(layer);
        scene->Layers().DeleteAll();
        if (!templateMetadata.empty()) {
            XmlCursor xml;
            // The metadata goes inside the template element of the converted SVG. If that element
            // is absent, the SVG is stored without it.
            if (xml.SetDoc(svg) && xml.FindElem(L"/svg/metadata/template")) {
                xml.IntoElem();
                xml.AddSubDoc(templateMetadata);
                svg = xml.GetDoc();
            }
        }
        scene->SetDiagramSvg(svg);
        LOG_INF(L"Converted legacy diagram to svg");
    }
}

// Turns a legacy Template document into one template element with attributes; text of any other
// form is kept as it is. Group A, Label B and keywords x and y give sgroup "A", sname "B", an
// empty sdescription and skeywords "x;y;".
void CDossekDoc::SetTemplateMetadata(const std::wstring& text)
{
    XmlCursor legacy;
    if (!legacy.SetDoc(text) || !legacy.FindElem(L"/Template")) {
        m_templateInfo = text;
        return;
    }
    // Each lookup restarts at the first child, so the order of the elements does not matter. A
    // missing one gives an empty text.
    auto child = [&legacy](const wchar_t* name) {
        legacy.ResetChildPos();
        return legacy.FindChildElem(name) ? legacy.GetChildData() : std::wstring();
    };
    const std::wstring group = child(L"Group"), description = child(L"Description"), label = child(L"Label");
    std::wstring keywords;
    // The lookups above moved the child position, so without this reset a KeywordList standing
    // before Label would be missed.
    legacy.ResetChildPos();
    if (legacy.FindChildElem(L"KeywordList")) {
        legacy.IntoElem();
        legacy.ResetChildPos();
        while (legacy.FindChildElem(L"Keyword"))
            keywords += legacy.GetChildData() + L";";
        legacy.OutOfElem();
    }
    XmlCursor element;
    element.AddElem(L"template");
    element.SetAttrib(L"sgroup", group);
    element.SetAttrib(L"sname", label);
    element.SetAttrib(L"sdescription", description);
    element.SetAttrib(L"skeywords", keywords);
    m_templateInfo = GlobalUtil::Trim(element.GetDoc());
}

// A read-only case is refused here without a message, before DoFileSave starts.
bool CDossekDoc::OnFileSave()
{
    if (GetReadOnly())
        return false;
    return DoFileSave();
}
