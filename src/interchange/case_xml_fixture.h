#pragma once
// Test fixture of the case XML tests: the installed formset "Incident.zkvt" (version
// 2.1, one form "Crash" of the row fixture) and cases of it.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "core/text_util.h"
#include "document/case_test_fixture.h"
#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_row_fixture.h"
#include "tests/support/string_table.h"

namespace case_xml_test {

// Messages of the XML roads, by string id: the English table's texts of their ids, the
// case roads' texts otherwise.
inline std::wstring CaseXmlString(uint32_t id)
{
    static const std::map<uint32_t, std::wstring> english = test_strings::ReadSource(test_strings::EnglishSourcePath());
    static constexpr uint32_t kXmlIds[] = {136, 138, 144, 838, 5153, 5883, 6820, 8305, 8505, 40959, 40996, 41032};
    if (std::find(std::begin(kXmlIds), std::end(kXmlIds), id) == std::end(kXmlIds))
        return doc_test::CaseTestString(id);
    const auto it = english.find(id);
    return it == english.end() ? std::wstring() : it->second;
}

inline kDrawing* MakeCrashForm(const std::wstring& name)
{
    auto* form = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(RowProp::FormGroupName, L"Incident Report");
    form->SetProperty(1014, L"1");
    form->AddLayer(L"Form Lines");
    form->AddLayer(L"Form Entry");
    row_test::BuildCrashForm(*form);
    return form;
}

// Writes the formset file of "Incident.zkvt" into the folder and registers the master
// with the host as installed; its path.
inline std::filesystem::path InstallIncidentFormset(doc_test::CaseTestHost& host)
{
    CDossekDoc master;
    // Stored as a case: a formset save clears the item row keys, which the forms model
    // gives back on opening (not part of these tests).
    master.SetDocPropertyInt(22, DocType_Case);
    master.SetDocProperty(1, L"Incident.zkvt");
    master.SetDocProperty(3, L"2.1");
    master.GetWorkbook()->Scenes().AddTail(MakeCrashForm(L"Crash"));
    const std::filesystem::path path = host.formsets / "Incident.zkvt";
    EXPECT_TRUE(master.StoreToFile(W(path)));
    host.masterProperties[3] = L"2.1";
    host.masterProperties[1] = L"Incident.zkvt";
    host.installedVersion = kFormsetVersion{};  // the master is found
    host.installedMasters[L"Incident.zkvt"] = {{1, L"Incident.zkvt"}, {2, L"Incident Report"}, {3, L"2.1"}};
    return path;
}

inline void SetFormText(kDrawing& form, const std::wstring& name, const std::wstring& text)
{
    for (kShape* s : form.FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (auto* item = dynamic_cast<fiText*>(s); item && item->GetName() == name)
            item->SetText(nullptr, {}, text);
}

// A case of the formset: one Crash form with its values filled in.
inline std::unique_ptr<CDossekDoc> MakeIncidentCase(const std::wstring& make, const std::wstring& note)
{
    auto doc = std::make_unique<CDossekDoc>();
    doc->SetDocPropertyInt(22, DocType_Case);
    doc->SetDocProperty(1, L"Incident.zkvt");
    kDrawing* form = MakeCrashForm(L"Crash");
    form->SetProperty(ItemProp::NameInFormset, L"Crash");
    form->SetProperty(RowProp::FormGroupId, L"1");
    form->SetName(GlobalUtil::NewGuidString());
    doc->GetWorkbook()->Scenes().AddTail(form);
    SetFormText(*form, L"Make", make);
    SetFormText(*form, L"Note", note);
    std::wstring error;
    EXPECT_TRUE(doc->PreparePendingFile(error)) << Unicode::ToUtf8(error);
    return doc;
}

} // namespace case_xml_test
