// Custom lists as attachments: lists of older case archives and imported list files.
#include <exception>
#include <sstream>

#include "core/custom_list.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/safe_path.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/workbook_coll.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

// Writes the list as an XML file into the application data folder and attaches that file. Returns
// 1 when it was attached, otherwise 0.
int CDossekDoc::Attachments_AddCustomList(const kCustomList& list, std::wstring& guid, const std::wstring& fileName)
{
    DossekDocHost& host = GetDossekDocHost();
    const std::wstring xml = CustomListMgr::BuildImportListXml(list);
    if (!xml.empty()) {
        // Only the file name part is used, so a folder in fileName does not decide where the file
        // is written.
        std::wstring name = FileUtil::ReduceToFileName(fileName);
        if (name.empty()) {
            std::wstring time = GlobalUtil::GetUtcTimeText();
            // Windows allows no colon in a file name; a time like 10:15:30 becomes 10.15.30.
            std::replace(time.begin(), time.end(), L':', L'.');
            name = L"tmp-" + host.GetAppTitle() + L" " + time + L".xml";
        }
        const std::wstring path = FileUtil::JoinPath(host.GetAppDataFolder(), name);
        XmlCursor doc;
        doc.SetDoc(xml);
        if (doc.Save(path)) {
            if (Attachments_AddSingleItem(path, guid, -1, true))
                return 1;
        } else {
            host.DisplayMessageBox(GlobalUtil::FormatPlaceholders(LoadResString(6804), {doc.GetError()}));
        }
    }
    // Reached when the XML is empty, the file cannot be written or the attachment is refused; only
    // the failed write also shows a message.
    LOG_ERR(L"Invalid custom list present in legacy document\n");
    return 0;
}

// Returns true once the file is attached; nextGuid then names the attachment to show.
bool CDossekDoc::Attachments_ImportCustomListFile(const std::wstring& path, const std::wstring& shownGuid,
                                                  std::wstring& nextGuid)
{
    DossekDocHost& host = GetDossekDocHost();
    auto fail = [&](const std::wstring& detail) {
        host.DisplayTaskDialog(LoadResString(40849), LoadResString(40912), detail);
        return false;
    };
    XmlCursor file;
    if (!file.Load(path))
        return fail(file.GetError());
    std::wstring error;
    // Anything thrown on the way is reported like a file without lists.
    try {
        std::shared_ptr<kCustomListColl> lists = CustomListMgr::ImportCustomListFromXml(file.GetDoc(), error);
        if (lists->lists.empty())
            return fail(error);

        // The attachment that holds one of the file's lists is replaced at its place.
        std::wstring removedGuid;
        // Stays -1 while no attachment is replaced. A match stores its position, which also ends
        // the outer loop, so at most one attachment is replaced.
        int index = -1;
        const std::vector<std::wstring> guids = m_attachments.GetOrderedGuids(SceneType_CustomList);
        for (size_t i = 0; i < guids.size() && index < 0; ++i) {
            std::ostringstream bytes;
            std::wstring streamError;
            // An attachment whose contents cannot be read is passed over and does not stop the
            // import.
            if (!OpenLinkedAttachmentStream(guids[i], L"Contents", bytes, streamError))
                continue;
            std::wstring ignored;
            auto held = CustomListMgr::ImportCustomListFromXml(Unicode::FromUtf8(bytes.str()), ignored);
            for (const auto& list : held->lists)
                if (lists->ContainsList(*list)) {
                    std::wstring neighbour;
                    Attachments_Remove(guids[i], neighbour);
                    removedGuid = guids[i];
                    index = int(i);
                    break;
                }
        }
        if (!Attachments_AddSingleItem(path, nextGuid, index, true))
            return false;
        // The shown attachment stays shown unless it was the one replaced. If A was removed while
        // B is shown, nextGuid becomes B; if A itself was shown, nextGuid keeps what
        // Attachments_AddSingleItem put there.
        if (removedGuid != shownGuid)
            nextGuid = shownGuid;
        return true;
    } catch (const std::exception&) {
        return fail(error);
    }
}
