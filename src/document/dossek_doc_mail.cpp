// The case's Send Mail command and its formset file name.

#include "core/appdata_path.h"
#include "core/desktop_open.h"
#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"

std::wstring CDossekDoc::GetFormsetFileName()
{
    std::wstring name = GetDocProperty(DocPropertyId::FormsetFileName);
    if (name.empty()) {
        ResolveFormsetFileName();
        name = GetDocProperty(DocPropertyId::FormsetFileName);
    }
    return name;
}

bool CDossekDoc::OnFileSendMail()
{
    MailSend = true;
    const bool wasModified = IsModified();
    bool sent = false;
    try {
        // A case with an open file always goes as a freshly written copy.
        if (m_rootStorage)
            SetModifiedFlag(true);
        std::wstring attachment = GetPathName();
        if (IsModified() || attachment.empty()) {
            // The copy stays for the temporary-file clean-up: the mail program reads it
            // after this returns.
            // A named case goes under its own name, in a temporary folder of its own.
            const std::wstring name = attachment.empty() ? std::wstring() : FileUtil::GetFileName(attachment);
            std::wstring ext = attachment.empty() ? std::wstring() : FileUtil::GetExtension(attachment, true);
            if (ext.empty())
                ext = L"vqs";
            std::wstring error;
            std::wstring temp;
            if (!kAppdataPath::MakeTempFilePath(temp, name.empty() ? ext : L"mail",
                                                GetDossekDocHost().GetPendingDocfileLifetime(), error)) {
                LOG_ERR(L"Unable to create a temp file for the mail: " + error);
                attachment.clear();
            } else {
                attachment = temp;
                if (!name.empty()) {
                    if (FileUtil::EnsureDir(temp))
                        attachment = temp + L"/" + name;
                    else
                        attachment.clear();
                }
                if (attachment.empty() || !OnSaveDocument(attachment)) {
                    LOG_ERR(L"Unable to write the copy for the mail: " + temp);
                    FileUtil::RemoveTreeNoFollow(temp);
                    attachment.clear();
                }
            }
        }
        if (!attachment.empty())
            sent = AttachToNewMail(attachment);
    } catch (...) {
        LOG_AT(Log::EXC, L"Exception caught during attempt to send mail");
    }
    MailSend = false;
    SetModifiedFlag(wasModified);
    return sent;
}
