// Closing a case: storages and scratch files go, the user's files stay.
#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"

void CDossekDoc::OnCloseDocument()
{
    LOG_INF(L"Closing document");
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
    DeleteContents();
    m_rootStorage.reset();
    m_pendingDocfile.Delete();
    m_sessionWrittenFile.clear();
    GetDossekDocHost().DocumentClosed(*this);
}
