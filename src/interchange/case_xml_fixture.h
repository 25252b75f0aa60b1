#pragma once
// Test fixture of the case XML tests: the installed formset "Incident.zkvt" (version
// 2.1, one form "Crash" of the row fixture) and cases of it.
#include <filesystem>
#include <memory>
#include <string>

#include "core/text_util.h"
#include "document/case_test_fixture.h"
#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_row_fixture.h"

namespace case_xml_test {

// Messages of the XML roads, by string id.
inline std::wstring CaseXmlString(uint32_t id)
{
    switch (id) {
    case 136: return L"Unable to load formset. \n %1";
    case 138: return L"Invalid Dossek XML format.\n Could not find node: %1";
    case 838: return L"Unable to upgrade dossek. We will attempt to open the dossek in read only mode.";
    case 144: return L"The formset used in this mobile dossek is not compatible with the %1 formset in %2.";
    case 5153: return L"An error occurred parsing %1 XML document.";
    case 5883: return L"%1 is unable to load the contents of file\n%2.\nThe file is corrupted or truncated.";
    case 6820: return L"An exception occurred transforming XML document %1 using transform file %2. The system "
                      L"exception message is '%3'";
    case 8305: return L"The dossek conversion transform file (%1) is not found";
    case 8505: return L"Error loading the specified xml file: %1";
    case 40959: return L"The Desktop Formset (%1) version is not the same. Desktop: %2 XML: %3";
    case 40996: return L"An error occurred while importing attachments.  Not all attachments were imported.";
    default: return doc_test::CaseTestString(id);
    }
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
