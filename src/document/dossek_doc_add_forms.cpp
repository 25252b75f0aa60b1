// Forms a form button inserts: copies of the formset master's forms, each handed to the
// frame to be placed after the one before it.
#include <cwchar>

#include "core/k_result.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "shapes/broadcast.h"

namespace {
constexpr uint32_t kStrFormNotInFormset = 6796;
constexpr uint32_t kAddFormsShowInMngr = 0x2;         // flag group 2
constexpr uint32_t kAddFormsHideInFrmEditor = 0x4000000;  // flag group 1
} // namespace

void CDossekDoc::DossekAddForms(const std::wstring& names, int anchorFormId)
{
    kWrkBk* workbook = GetWorkbook();
    kDrawing* anchor = workbook->FindSceneById(anchorFormId);
    DossekDocHost& host = GetDossekDocHost();
    CMsgTarget* frame = CMsgTarget::FromHandle(GetFirstViewFrame());
    if (names.empty() || !anchor || !frame)
        return;
    std::vector<std::wstring> list;
    for (size_t start = 0;;) {
        const size_t comma = names.find(L',', start);
        const std::wstring item = GlobalUtil::Trim(names.substr(start, comma == std::wstring::npos ? comma : comma - start));
        if (item.empty())
            break;
        list.push_back(item);
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    // The group is decided by the first name; when that one cannot be copied, the
    // later forms join the anchor's group.
    std::wstring groupName = anchor->GetProperty(77);
    int groupId = int(std::wcstol(anchor->GetProperty(78).c_str(), nullptr, 10));
    for (size_t i = 0; i < list.size(); ++i) {
        std::unique_ptr<kDrawing> copy = host.CloneFormsetMasterForm(*this, list[i]);
        if (!copy) {
            kResult res = KRESULT(0);
            res.AddMessage(kStrFormNotInFormset).ReplaceArg(list[i], 1).ReplaceArg(GetFormsetFileName(), 2);
            host.DisplayErrorBox(res.GetMessageText());
            continue;
        }
        copy->PrepareScene(copy->GetName(), 0);
        if (i == 0 && copy->Qry_Flag(2, kAddFormsShowInMngr)) {
            groupName = copy->GetProperty(77).empty() ? copy->GetName() : copy->GetProperty(77);
            groupId = workbook->AllocateFormGroupId();
        }
        if (copy->Qry_Flag(1, kAddFormsHideInFrmEditor))
            copy->Exec_FlagSet(1, kAddFormsHideInFrmEditor, false);
        copy->SetProperty(77, groupName);
        copy->SetPropertyInt(78, groupId);
        kDrawing* inserted = copy.get();
        FormPayload payload(std::move(copy));
        SendMsg(frame, kMsgInsertForm, WPARAM(anchor->GetId()), 0, &payload);
        if (payload.value)
            return;  // the frame did not take it: nothing more goes in
        kBroadcastResources record;
        record.document = this;
        record.workbook = workbook;
        inserted->Ntfy_Broadcast(std::wstring(BroadcastCode::PrepareFirstUse), L"", record);
        anchor = inserted;
    }
}
