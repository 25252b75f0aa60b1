/*
 * Reads the custom-list attachments of a case in order, turns the UTF-8 XML of each into lists,
 * merges these into one collection and hands that to the JSON export.
 */
#include "shell/case_custom_lists.h"

#include <sstream>

#include "core/custom_list.h"
#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"

namespace CustomListMgr {

std::shared_ptr<kCustomListColl> CollectCaseCustomLists(CDossekDoc& doc)
{
    auto all = std::make_shared<kCustomListColl>();
    for (const std::wstring& guid : doc.Attachments().GetOrderedGuids(SceneType_CustomList)) {
        // A fresh buffer for each attachment keeps the bytes of one out of the XML of the next.
        std::ostringstream bytes;
        std::wstring error;
        if (!doc.OpenLinkedAttachmentStream(guid, L"Contents", bytes, error)) {
            LOG_SCOPE(Log::WRN, "CustomListMgr::ExportCustomListsToJson",
                      L"Custom list attachment " + guid + L" cannot be read: " + error);
            continue;
        }
        std::shared_ptr<kCustomListColl> lists = ImportCustomListFromXml(Unicode::FromUtf8(bytes.str()), error);
        if (lists->lists.empty())
            LOG_SCOPE(Log::WRN, "CustomListMgr::ExportCustomListsToJson",
                      L"Custom list attachment " + guid + L" holds no list: " + error);
        // An attachment without lists gets the warning above but still reaches the merge.
        MergeFrom(*all, *lists);
    }
    return all;
}

std::wstring ExportCustomListsToJson(CDossekDoc& doc) { return ExportCustomListsToJson(*CollectCaseCustomLists(doc)); }

} // namespace CustomListMgr
