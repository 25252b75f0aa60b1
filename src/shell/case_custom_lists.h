#pragma once
// The custom lists a case carries as attachments, as the web editor receives them.
#include <memory>
#include <string>

class CDossekDoc;
class kCustomListColl;

namespace CustomListMgr {
// The lists of the case's custom-list attachments in attachment order (a list held by
// an earlier attachment is taken once); an attachment that cannot be read is skipped
// with a log line.
std::shared_ptr<kCustomListColl> CollectCaseCustomLists(CDossekDoc& doc);
// Those lists as JSON for the web editor ("[]" for none).
std::wstring ExportCustomListsToJson(CDossekDoc& doc);
} // namespace CustomListMgr
