/*
 * Gathers case notes by sending a broadcast through a loaded workbook, whose items write their
 * answers into a small XML document that is then read back as pairs.
 */
#include "caseservice/case_notes.h"

#include <memory>

#include "document/dossek_doc.h"
#include "drawing/workbook.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace CaseSelect {

bool ReadCaseNotes(const std::wstring& path, std::vector<std::pair<std::wstring, std::wstring>>& notes,
                   std::wstring& error)
{
    notes.clear();
    error.clear();
    // Only the workbook is read, from the case file's storage opened exclusively.
    std::unique_ptr<kWrkBk> workbook = StgUtil::LoadWorkbookFromDossek(path, error);
    if (!workbook)
        return false;
    XmlCursor xml;
    // The cursor is moved inside the root first, so that the answers are added as its children.
    xml.SetDoc(L"<CaseNotes/>");
    xml.FindElem();
    xml.IntoElem();
    kBroadcastResources record(nullptr, &xml);
    workbook->Ntfy_Broadcast(std::wstring(BroadcastCode::CaseNotesGet), L"", record);
    // The broadcast leaves the cursor wherever the last answer put it, so reading starts over from
    // the top.
    xml.ResetPos();
    xml.FindElem();
    xml.IntoElem();
    while (xml.FindElem(L"Item")) {
        std::wstring label = xml.GetAttrib(L"Label"), text = xml.GetAttrib(L"Text");
        if (!label.empty() || !text.empty())
            notes.emplace_back(std::move(label), std::move(text));
    }
    return true;
}

} // namespace CaseSelect
