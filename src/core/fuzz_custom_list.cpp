// Reads arbitrary bytes as an ImportList document and as an archived list collection:
// nothing may crash, an imported list must build XML that imports to the same list, and
// the editor JSON of the lists must read back with one entry per list.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/custom_list.h"
#include "core/json_util.h"
#include "platform/win32/unicode.h"

namespace {

void CheckJson(const kCustomListColl& lists)
{
    JsonDocument doc;
    if (!JsonUtil::ParseJson(CustomListMgr::ExportCustomListsToJson(lists), doc) || !doc.IsArray())
        std::abort();
    size_t count = 0;
    for (const auto& list : lists.lists)
        count += list ? 1 : 0;
    if (doc.Size() != count)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1) {
        const std::wstring text = Unicode::FromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        std::wstring error;
        auto lists = CustomListMgr::ImportCustomListFromXml(text, error);
        if (lists->lists.empty() == error.empty())
            std::abort();
        for (const auto& list : lists->lists) {
            const std::wstring xml = CustomListMgr::BuildImportListXml(*list);
            auto again = CustomListMgr::ImportCustomListFromXml(xml, error);
            if (again->lists.size() != 1 || CustomListMgr::BuildImportListXml(*again->lists.front()) != xml)
                std::abort();
        }
        CheckJson(*lists);
    } else {
        try {
            CArchive ar{std::span<const uint8_t>(data + 1, size - 1)};
            auto coll = ar.ReadObject<kCustomListColl>();
            if (coll) {
                kCustomListColl merged;
                CustomListMgr::MergeFrom(merged, *coll);
                CheckJson(*coll);
            }
        } catch (const std::exception&) {
        }
    }
    return 0;
}
