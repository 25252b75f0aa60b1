// Closing a case: storages and scratch files go, the user's files stay; the last case
// ends the application.
#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"

void CDossekDoc::OnCloseDocument()
{
    LOG_INF(L"Closing document");
    const bool autoDelete = AutoDelete;
    AutoDelete = false;
    // A running commit still uses the root storage.
    if (!CommitDocFinished())
        WaitForCommitDocThread();
    if (GetDocType() == DocType_TemplateEdit) {
        const std::wstring path = GetPathName();
        if (!path.empty() && path == m_sessionWrittenFile &&
            FileUtil::FileExists(path) && GetDossekDocHost().TemplateHasEditableLegacyTwin(path)) {
            LOG_INF(L"Removing the template file written for this session: " + path);
            FileUtil::Remove(path, false);
        }
    }
    GetDossekDocHost().DocumentClosing(*this);
    DeleteContents();
    m_rootStorage.reset();
    m_pendingDocfile.Delete();
    m_sessionWrittenFile.clear();
    DossekDocHost& host = GetDossekDocHost();
    host.DocumentClosed(*this);
    if (autoDelete) {
        const int count = host.GetOpenDocCount();
        if (count == 1) {
            host.PostQuit(0);
        } else if (count <= 0) {
            LOG_WRN(L"Unexpected document count during document close: " + std::to_wstring(count));
        } else if (!GetViews().empty()) {
            const WinHandle frame = host.GetMainFrame(*this);
            if (frame && host.CanCloseFrame(frame))
                PostMsg(frame, WM_CLOSE);
        }
        host.DestroyDocument(*this);  // this object is gone now
    }
    host.SendToDocumentFrames(kMsgDocumentClosed);
}
