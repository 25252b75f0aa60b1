/*
 * Keeps the open cases as pairs of document and frame, and runs File New, File Open and the
 * recent-file list over them. Opening a file and starting a case both pass the limit and frame
 * checks, let CreateNewDocument make the pair, fill the document, and last make its frame the main
 * window and update it. The document manager owns the template and gives CDocument a sink through
 * which reported paths reach the list and the settings. An entry owns its document, so pointers
 * handed out here dangle once DestroyDocument has run for them.
 */
#include "shell/doc_template.h"

#include <algorithm>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_hdr.h"
#include "interchange/case_conversions.h"
#include "interchange/xml_transform.h"
#include "platform/storage/compound_file.h"
#include "shell/globals_mgr.h"
#include "shell/message_box_types.h"

namespace {
constexpr const wchar_t* kRecentSection = L"Recent File List";
// Messages a reused frame gets (its views drop the previous case, then show the new one).
constexpr UINT kMsgViewsReset = 1747;
// Sent to the frame itself, between the two messages its views get.
constexpr UINT kMsgFrameReset = 1884;
constexpr UINT kMsgViewsRestart = 1746;
// Goes out once the frame is the main window but before its first update; kMsgFrameShown follows
// that update.
constexpr UINT kMsgFrameActivated = 1874;
constexpr UINT kMsgFrameShown = 1725;

// A case file (".vqs", compound): the files the upgrade check examines.
bool IsCompoundCaseFile(const std::wstring& path)
{
    // The extension is tested first, so the file itself is probed only under a .vqs name; a .zkvt
    // master never reaches the upgrade check.
    return GlobalUtil::EqualsNoCase(FileUtil::GetExtension(path), L".vqs") &&
           StgIsStorageFile(std::filesystem::path(Unicode::ToUtf8(path))) == S_OK;
}

// Drops the message when the handle yields no target, so callers need not test it first.
void Send(WinHandle h, UINT msg)
{
    if (CMsgTarget* t = CMsgTarget::FromHandle(h))
        SendMsg(t, msg);
}

// Reaches what lies below the frame but not the frame, which is why reusing a case needs both
// helpers.
void SendBelow(WinHandle h, UINT msg)
{
    if (CMsgTarget* t = CMsgTarget::FromHandle(h))
        SendToDescendants(t, msg, 0, 0, true);
}
} // namespace

// ---- recent files -------------------------------------------------------------------

void CRecentFileList::Load(CSettingsMgr& settings)
{
    m_names.clear();
    // Empty slots are skipped and the list closes up: with only File1 and File3 set, the File3
    // name lands at index 1.
    for (size_t i = 0; i < m_size; ++i) {
        const std::wstring name =
            settings.GetProfileStringW(kRecentSection, L"File" + std::to_wstring(i + 1), L"");
        if (!name.empty())
            m_names.push_back(name);
    }
}

void CRecentFileList::Save(CSettingsMgr& settings) const
{
    // Writes every slot, not just the used ones. Past the end operator[] gives an empty string,
    // which blanks a stale entry: when three names shrink to two, File3 is overwritten.
    for (size_t i = 0; i < m_size; ++i)
        settings.WriteProfileStringW(kRecentSection, L"File" + std::to_wstring(i + 1), (*this)[i]);
}

void CRecentFileList::Add(const std::wstring& path)
{
    if (path.empty() || m_size == 0)
        return;
    // Erasing before inserting moves a known file to the front instead of listing it twice, and
    // the newest spelling of its path is the one kept.
    std::erase_if(m_names, [&](const std::wstring& n) { return GlobalUtil::EqualsNoCase(n, path); });
    m_names.insert(m_names.begin(), path);
    if (m_names.size() > m_size)
        m_names.resize(m_size);
}

void CRecentFileList::Remove(size_t index)
{
    if (index < m_names.size())
        m_names.erase(m_names.begin() + std::ptrdiff_t(index));
}

// ---- the case template --------------------------------------------------------------

CDossekDocTemplate::CDossekDocTemplate(CAppCommon& app) : m_app(app) {}

// Goes through DestroyDocument rather than letting the vector clear itself, so that frames are
// given back too. The factory must therefore still exist here.
CDossekDocTemplate::~CDossekDocTemplate()
{
    while (!m_docs.empty())
        DestroyDocument(*m_docs.back().doc);
}

// Matches by address, not by path. The returned pointer is good only until m_docs grows or
// shrinks.
CDossekDocTemplate::Entry* CDossekDocTemplate::Find(const CDossekDoc& doc)
{
    for (Entry& e : m_docs)
        if (e.doc.get() == &doc)
            return &e;
    return nullptr;
}

const CDossekDocTemplate::Entry* CDossekDocTemplate::Find(const CDossekDoc& doc) const
{
    return const_cast<CDossekDocTemplate*>(this)->Find(doc);
}

// The result is a snapshot, so a caller may destroy documents while walking it, as
// CloseAllDocuments does.
std::vector<CDossekDoc*> CDossekDocTemplate::GetDocuments() const
{
    std::vector<CDossekDoc*> out;
    for (const Entry& e : m_docs)
        out.push_back(e.doc.get());
    return out;
}

WinHandle CDossekDocTemplate::GetFrame(const CDossekDoc& doc) const
{
    const Entry* e = Find(doc);
    // A null handle stands both for an unknown document and for one that has no frame.
    return e ? e->frame : WinHandle{};
}

void CDossekDocTemplate::SetFrame(const CDossekDoc& doc, WinHandle frame)
{
    if (Entry* e = Find(doc))
        e->frame = frame;
}

// Appends to what the caller passes in, and leaves out frames whose handle is no longer live.
void CDossekDocTemplate::CollectViews(std::vector<WinHandle>& frames) const
{
    for (const Entry& e : m_docs)
        if (e.frame && CMsgTarget::IsLive(e.frame))
            frames.push_back(e.frame);
}

bool CDossekDocTemplate::CheckOpenLimit()
{
    // Read on every call, so a changed setting counts from the next open. With 4, a fourth case
    // passes (3 < 4) and a fifth is refused (4 < 4 fails).
    const int openMax = m_app.GetSettingsMgr().GetProfileIntW(L"Document", L"OpenMax", 4);
    if (int(m_docs.size()) < openMax)
        return true;
    m_app.DisplayMessageText(GlobalUtil::FormatPlaceholders(LoadResString(8504), {m_app.GetGlobalsMgr().GetProductName()}),
                             MB_ICONERROR);
    return false;
}

std::wstring CDossekDocTemplate::NextUntitledName() const
{
    return DefaultDocumentName() + std::to_wstring(m_untitled + 1);
}

bool CDossekDocTemplate::CanMakeFrames() const
{
    // Also true without a factory when frames are not required: documents then simply have none.
    if (!m_framesRequired || m_frames)
        return true;
    // The program was built without case windows: nothing to tell the user about.
    LOG_ERR(L"No frame can be made for a case document");
    return false;
}

CDossekDoc* CDossekDocTemplate::CreateNewDocument()
{
    if (m_framesRequired && !m_frames)
        return nullptr;
    auto doc = std::make_unique<CDossekDoc>();
    CDossekDoc* raw = doc.get();
    // Entered before its frame is made, so the document can already be found while CreateFrame
    // runs. The code below relies on back() still being this entry, so CreateFrame must not open
    // another case.
    m_docs.push_back({std::move(doc), {}});
    if (m_frames) {
        WinHandle frame = m_frames->CreateFrame(*raw, m_frames->GetMainFrame());
        if (!frame) {
            m_docs.pop_back();
            return nullptr;
        }
        m_docs.back().frame = frame;
    }
    return raw;
}

void CDossekDocTemplate::DestroyDocument(CDossekDoc& doc)
{
    auto it = std::find_if(m_docs.begin(), m_docs.end(), [&](const Entry& e) { return e.doc.get() == &doc; });
    if (it == m_docs.end())
        return;
    // The entry leaves the list before its frame is destroyed, so a call coming back from the
    // frame no longer finds the document. The document itself dies last, when this local goes out
    // of scope; the caller's reference is dead afterwards.
    Entry entry = std::move(*it);
    m_docs.erase(it);
    if (entry.frame && m_frames)
        m_frames->DestroyFrame(entry.frame);
}

void CDocManagerEx::CloseAllDocuments(bool endSession)
{
    // At session end the views are detached first. Their list is copied because RemoveView changes
    // the original.
    for (CDossekDoc* doc : m_template->GetDocuments()) {
        if (endSession)
            for (CDocumentView* view : std::vector<CDocumentView*>(doc->GetViews()))
                doc->RemoveView(view);
        // The template deletes it: no quit request, so a batch run's exit code stands.
        doc->AutoDelete = false;
        // Closed while the template still lists it, so GetFrame can find the frame whose views
        // must let go before the contents are emptied.
        doc->OnCloseDocument();
        m_template->DestroyDocument(*doc);
    }
}

CDossekDoc* CDossekDocTemplate::OpenDocumentFile(const std::wstring& path, bool addToMru)
{
    // An empty path means a new case, which the manager starts and reports on itself.
    if (path.empty()) {
        std::wstring message;
        if (IAppDocManager* manager = m_app.GetDocManager())
            manager->OpenNewDocument(L"", L"", message);
        return m_docs.empty() ? nullptr : m_docs.back().doc.get();
    }
    // Both sides are normalised and compared without letter case, so another spelling of an open
    // case's path finds that case. This comes before the limit check: going back to an open case
    // works even when no further one may open.
    const std::wstring full = FileUtil::NormalizePath(path);
    for (Entry& e : m_docs)
        if (!e.doc->GetPathName().empty() && GlobalUtil::EqualsNoCase(FileUtil::NormalizePath(e.doc->GetPathName()), full)) {
            if (m_frames && e.frame)
                m_frames->SetMainFrame(e.frame);
            return e.doc.get();
        }
    if (!CheckOpenLimit() || !CanMakeFrames())
        return nullptr;
    // A case of an older formset is opened as its conversion to the installed formset.
    std::wstring openPath = path, converted;
    bool upgradeReadOnly = false;
    if (IsCompoundCaseFile(path)) {
        // Runs before a document exists, so a failure here leaves nothing to undo. When no
        // conversion was made, converted stays empty and the file itself is opened.
        if (Exec_AnalyzeDossekUpgrade(path, converted, upgradeReadOnly).Failed())
            return nullptr;
        if (!converted.empty())
            openPath = converted;
    }
    CDossekDoc* doc = CreateNewDocument();
    if (!doc) {
        m_app.DisplayMessageById(61700, MB_ICONERROR);
        return nullptr;
    }
    LOG_INF(L"Opening document: " + openPath);
    if (!doc->OnOpenDocument(openPath)) {
        DestroyDocument(*doc);
        return nullptr;
    }
    // A formset master written by an older version opens read-only; one of this version
    // stays editable (its Formset ribbon group needs a writable document).
    if (doc->GetDocType() == DocType_FormsetMaster) {
        const CDossekDocHdr* header = doc->GetHeader();
        // A missing header counts as an older version. The flag is up only around QueryReadOnly,
        // so that no later case inherits it.
        m_readOnlyRequest = !header || header->version < CDossekDocHdr::kCurrentVersion;
        doc->SetReadOnly(doc->QueryReadOnly());
        m_readOnlyRequest = false;
    }
    // Comes after the master check, whose SetReadOnly call could otherwise clear it again.
    if (upgradeReadOnly)
        doc->SetReadOnly(true);
    // The document takes the path that was asked for, not that of the conversion, so the recent
    // list and the already-open search above know the user's own file.
    doc->SetPathName(path, addToMru);
    if (m_frames) {
        const WinHandle frame = GetFrame(*doc);
        m_frames->SetMainFrame(frame);
        m_frames->InitialUpdateFrame(frame, *doc, true);
    }
    return doc;
}

// ---- the document manager -----------------------------------------------------------

CDocManagerEx::CDocManagerEx(CAppCommon& app) : m_app(app), m_template(std::make_unique<CDossekDocTemplate>(app)) {}

CDocManagerEx::~CDocManagerEx()
{
    // The sink captures this manager and would be left calling into a destroyed object.
    if (m_sinkInstalled)
        CDocument::SetRecentFileSink({});
    // Reset by hand because members die in reverse order: m_recent and m_prompt would otherwise be
    // gone while the documents are still closing.
    m_template.reset();
}

void CDocManagerEx::LoadStdProfileSettings()
{
    m_recent.Load(m_app.GetSettingsMgr());
    // Each reported path is written back at once, so the stored list does not depend on an orderly
    // exit.
    CDocument::SetRecentFileSink([this](const std::wstring& path) {
        m_recent.Add(path);
        m_recent.Save(m_app.GetSettingsMgr());
    });
    m_sinkInstalled = true;
}

bool CDocManagerEx::PickDiagramWorkbookFormset(const std::wstring& path, std::wstring& formset,
                                               std::wstring& transform, std::wstring& message)
{
    const std::wstring setting = m_app.GetSettingsMgr().GetProfileStringW(L"WorkbookFormsets", L"workbook", L"");
    if (m_app.GetGlobalsMgr().GetFormsets().GetFormsetForDiagramWorkbookImport(setting, formset, transform, message))
        return true;
    // Without a formset that converts workbooks the file cannot be opened: say so.
    if (message.empty())
        message = GlobalUtil::FormatPlaceholders(LoadResString(5195), {path});
    // The message stays filled, so the caller gets the reason as well as the user.
    m_app.DisplayMessageText(message, MB_ICONERROR);
    return false;
}

void CDocManagerEx::OpenNewDocument(const std::wstring& workbook, const std::wstring& caseXml, std::wstring& message)
{
    CDossekDocTemplate& tmpl = *m_template;
    // Tested before looking for a case to reuse, so at the limit even an untouched hidden case is
    // not offered.
    if (!tmpl.CheckOpenLimit() || !tmpl.CanMakeFrames())
        return;
    std::wstring formsetPath, transformPath, workbookTitle;
    int fromMobile = 0;
    bool diagramWorkbook = false;
    // Questions and refusals are settled before any document is touched, so an early return leaves
    // the open cases as they were. Case XML wins over a workbook when both are given.
    if (!caseXml.empty()) {
        switch (EvaluateDossekXml(caseXml, formsetPath, fromMobile, transformPath, message)) {
        case XmlEvaluation::Ready:
        case XmlEvaluation::TransformApplies:
            break;
        case XmlEvaluation::VersionDiffers:
            if (!message.empty()) {
                if (m_app.DisplayMessageText(message, MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return;
                // Cleared after a Yes, so the caller does not take the answered question for an
                // error.
                message.clear();
            }
            break;
        case XmlEvaluation::DiagramWorkbook:
            diagramWorkbook = PickDiagramWorkbookFormset(caseXml, formsetPath, transformPath, message);
            if (!diagramWorkbook)
                return;
            break;
        default:
            if (!message.empty())
                m_app.DisplayMessageText(message, MB_ICONERROR);
            return;
        }
    } else if (kResourcePath location; !workbook.empty() && location.SetPath(workbook)) {
        if (!PickDiagramWorkbookFormset(workbook, formsetPath, transformPath, message))
            return;
        // A title is what later tells importCaseXml that there is a workbook to import; a path
        // that SetPath rejects leaves it empty and the new case blank.
        workbookTitle = location.GetFileName();
    }
    // The case XML, through the formset's transform when its file exists, into the document.
    auto importCaseXml = [&](CDossekDoc& doc) {
        std::wstring importError;
        if (diagramWorkbook) {
            Exec_ConvertDiagramWorkbookXml(doc, caseXml, formsetPath, transformPath, 0, importError);
            return;
        }
        if (caseXml.empty()) {
            if (!workbookTitle.empty())
                Exec_ImportWorkbook(doc, workbook, formsetPath, transformPath, workbookTitle, 0, importError);
            return;
        }
        if (!transformPath.empty() && FileUtil::FileExists(transformPath)) {
            std::wstring outPath, transformError;
            if (!kAppdataPath::MakeTempFilePath(outPath, L"out.xml", m_app.GetGlobalsMgr().tempLifetimeShort,
                                                transformError)) {
                LOG_ERR(L"Transform of " + caseXml + L" failed: " + transformError);
                return;
            }
            // A failed transform leaves no usable file: its conversion reports that.
            if (!TransformXml(caseXml, outPath, transformPath, transformError))
                LOG_ERR(L"Transform of " + caseXml + L" failed: " + transformError);
            Exec_ConvertXMLFileToDossek(doc, outPath, formsetPath, fromMobile);
            return;
        }
        Exec_ConvertXMLFileToDossek(doc, caseXml, formsetPath, fromMobile);
    };
    IDocFrameFactory* frames = tmpl.GetFrameFactory();
    // An untouched, untitled case whose windows are hidden is used again.
    if (frames) {
        for (CDossekDoc* doc : tmpl.GetDocuments()) {
            const WinHandle frame = tmpl.GetFrame(*doc);
            // Reuse needs all four: no changes, no path, a frame, and no view of it showing.
            if (doc->IsModified() || !doc->GetPathName().empty() || !frame || frames->IsFrameVisible(frame))
                continue;
            // The views drop the old case before its contents are deleted below, and are restarted
            // only after the frame has been reset.
            SendBelow(frame, kMsgViewsReset);
            Send(frame, kMsgFrameReset);
            SendBelow(frame, kMsgViewsRestart);
            if (caseXml.empty()) {
                doc->DeleteContents();
                doc->OnNewDocument();
            }
            importCaseXml(*doc);
            frames->SetMainFrame(frame);
            Send(frame, kMsgFrameActivated);
            frames->InitialUpdateFrame(frame, *doc, true);
            Send(frame, kMsgFrameShown);
            // Leaves before CountUntitled: the reused case keeps its title and takes no new
            // number.
            return;
        }
    }
    CDossekDoc* doc = tmpl.CreateNewDocument();
    if (!doc) {
        m_app.DisplayMessageById(61700, MB_ICONERROR);
        return;
    }
    doc->SetTitle(tmpl.NextUntitledName());
    if (!doc->OnNewDocument()) {
        // Takes the frame away together with the document that could not be initialised.
        tmpl.DestroyDocument(*doc);
        m_app.DisplayMessageById(61700, MB_ICONERROR);
        return;
    }
    importCaseXml(*doc);
    if (frames) {
        const WinHandle frame = tmpl.GetFrame(*doc);
        frames->SetMainFrame(frame);
        frames->InitialUpdateFrame(frame, *doc, true);
    }
    // Counted only on success. After Dossek1 and Dossek2, a failed third attempt leaves the count
    // at 2 and the next case is Dossek3.
    tmpl.CountUntitled();
}

void CDocManagerEx::FileOpen()
{
    if (!m_prompt)
        return;
    // No value means the prompt was cancelled; an empty string would start a new case instead.
    if (std::optional<std::wstring> path = m_prompt())
        m_template->OpenDocumentFile(*path, true);
}

bool CDocManagerEx::OpenRecentFile(unsigned index)
{
    // A copy, because a successful open reorders the list through the sink.
    const std::wstring name = m_recent[index];
    if (name.empty())
        return false;
    if (m_template->OpenDocumentFile(name, true))
        return true;
    // A recent file that no longer opens leaves the list.
    m_recent.Remove(index);
    m_recent.Save(m_app.GetSettingsMgr());
    return false;
}

bool CDocManagerEx::HasRecentFile(unsigned index) const { return !m_recent[index].empty(); }

bool CDocManagerEx::AnyDocumentModified() const
{
    for (CDossekDoc* doc : m_template->GetDocuments())
        if (doc->IsModified())
            return true;
    return false;
}

void CDocManagerEx::SendToDocumentFrames(UINT msg)
{
    // The handles are gathered first, so a handler that opens or closes a case does not disturb
    // the loop.
    std::vector<WinHandle> frames;
    m_template->CollectViews(frames);
    for (WinHandle frame : frames)
        Send(frame, msg);
}
