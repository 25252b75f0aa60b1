// New identities for a case saved under a new name: the case GUID and every GUID of
// the main workbook's objects change together with the new file, or not at all.
#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "shapes/broadcast.h"

namespace {
constexpr uint16_t kPropCaseGuid = 25;
} // namespace

// Needs an open root storage. The objects share guidMap through the broadcast record, and it keeps
// its old-to-new pairs even after a failure.
bool CDossekDoc::GuidsReplace(std::map<std::wstring, std::wstring>& guidMap, std::wstring& errorText)
{
    errorText.clear();
    if (!m_rootStorage) {
        errorText = L"The case has no open file";
        return false;
    }
    kBroadcastResources record;
    record.document = this;
    record.guidMap = &guidMap;
    const std::wstring oldCaseGuid = GetDocProperty(kPropCaseGuid);
    SetDocProperty(kPropCaseGuid, GlobalUtil::NewGuidString());
    kWrkBk* workbook = GetWorkbook();
    // The order matters: the first broadcast prepares the replacement, the second carries it out.
    // The undo below already has a finished map and therefore sends only the second.
    workbook->Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsPreReplace), L"", record);
    workbook->Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsNowReplace), L"", record);

    if (StoreContentsStream(m_rootStorage.get(), errorText)) {
        if (CommitDocRootStg() == S_OK)
            return true;
        // The commit leaves its message in m_errorText, while StoreContentsStream writes to
        // errorText directly.
        errorText = m_errorText;
        LOG_ERR(L"Error: Failed DossekDoc storage commit: " + errorText);
    }
    // Undo: the file drops what was written, every object takes its old GUID back.
    m_rootStorage->Revert();
    // The case GUID is changed outside the broadcasts, so the reversed map does not bring it back.
    SetDocProperty(kPropCaseGuid, oldCaseGuid);
    if (!guidMap.empty()) {
        std::map<std::wstring, std::wstring> reversed;
        // A pair A to B becomes B to A, so the same broadcast that replaced the GUIDs restores
        // them.
        for (const auto& [oldGuid, newGuid] : guidMap)
            reversed[newGuid] = oldGuid;
        kBroadcastResources undo;
        undo.document = this;
        undo.guidMap = &reversed;
        workbook->Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsNowReplace), L"", undo);
    }
    return false;
}

namespace {
constexpr uint16_t kPropFormsetGuid = 33;
constexpr uint16_t kPropFormGuid = 114;
} // namespace

// Leaves the work to the workbook's objects; replace only changes the argument they receive. The
// record carries no map, so there is nothing to undo from.
void CDossekDoc::AssignGuids(bool replace)
{
    if (GetDocType() == DocType_Case || !m_workbook)
        return;
    kBroadcastResources record;
    m_workbook->Ntfy_Broadcast(std::wstring(BroadcastCode::AssignGuids),
                               replace ? std::wstring(BroadcastCode::ReplaceGuids) : std::wstring(), record);
}

void CDossekDoc::AssignDocGuid(bool replace)
{
    if (GetDocType() == DocType_Case)
        return;
    // Without replace an existing GUID is kept, so repeated saves do not change the identity.
    if (replace || GetDocProperty(kPropFormsetGuid).empty())
        SetDocProperty(kPropFormsetGuid, GlobalUtil::ToUpper(GlobalUtil::NewGuidString()));
}

void CDossekDoc::AssignFormGuids(bool replace)
{
    if (GetDocType() == DocType_Case)
        return;
    kWrkBk* workbook = GetWorkbook();
    // Ids that lead to no scene are skipped.
    for (uint32_t id : workbook->GetFormIds())
        if (kDrawing* form = workbook->FindSceneById(int32_t(id)))
            if (replace || form->GetProperty(kPropFormGuid).empty())
                form->SetProperty(kPropFormGuid, GlobalUtil::ToUpper(GlobalUtil::NewGuidString()));
}
