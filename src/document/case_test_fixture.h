#pragma once
// The fixture of the case-file tests: a temporary folder with a data folder and an
// installed formset, the messages the case roads show, and a host that records what
// the document asks of the application.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/text_util.h"
#include "document/doc_storage_test_util.h"
#include "document/docfile_files.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/workbook_coll.h"

namespace doc_test {

inline std::wstring W(const std::filesystem::path& p) { return Unicode::FromUtf8(p.string()); }

// Messages of the case roads, by string id.
inline std::wstring CaseTestString(uint32_t id)
{
    static const std::map<uint32_t, std::wstring> strings = {
        {221, L"Warning: This document is read-only.  Any modifications you make cannot be saved!"},
        {5170, L"Unable to create user AppData folder"},
        {5195, L"Unable to open %1"},
        {6794, L"The file %1 is empty"},
        {6795, L"Activity (%1) failed in storage object: %2"},
        {6798, L"This file is read-only.\n(%1)\n\nPlease save the file to another name."},
        {7917, L"Storage file open failed: %1"},
        {7918, L"Storage file save failed: %1"},
    };
    auto it = strings.find(id);
    return it == strings.end() ? std::wstring() : it->second;
}

// The application as the case tests see it.
struct CaseTestHost : DossekDocHost {
    std::filesystem::path formsets;
    bool twin = true;
    int closed = 0;
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetVersionText() const override { return L"8.1.0.12"; }
    std::wstring GetFormsetsFolder() const override { return W(formsets); }
    bool TemplateHasEditableLegacyTwin(const std::wstring&) override { return twin; }
    void DocumentClosed(CDossekDoc&) override { ++closed; }
};

class CaseTest : public ::testing::Test {
protected:
    CaseTestHost host;
    TempDir dir{"doc_case_test"};
    StorageEnv env{dir};

    void SetUp() override
    {
        SetResStringLoader(CaseTestString);
        host.formsets = dir / "formsets";
        std::filesystem::create_directories(host.formsets);
        std::ofstream(host.formsets / "Traffic.zkvt", std::ios::binary) << "formset bytes";
        SetDossekDocHost(&host);
        CDossekDoc::SetOpenRetryWait(1);
    }
    void TearDown() override
    {
        DocfileFiles::SetFaultHook(nullptr);
        CDossekDoc::SetOpenRetryWait(500);
        SetDossekDocHost(nullptr);
    }

    // A new case of one form of the installed formset, with a pending docfile.
    static std::unique_ptr<CDossekDoc> NewCase()
    {
        auto doc = std::make_unique<CDossekDoc>();
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetProperty(82, L"1");
        doc->GetWorkbook()->Scenes().AddTail(form);
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc->SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        std::wstring error;
        EXPECT_TRUE(doc->PreparePendingFile(error)) << Unicode::ToUtf8(error);
        return doc;
    }
};

} // namespace doc_test
