#pragma once
// A folder of saved case files for the case search's tests and benchmark: each case is
// built from the texts of its forms' items and written by the case document's own save.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/appdata_path.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_text.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace search_test {

struct SearchCaseHost : DossekDocHost {
    std::wstring formsets;
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetFormsetsFolder() const override { return formsets; }
};

// Installs a data folder and the document host while it lives.
class CaseFolder {
public:
    explicit CaseFolder(const char* name) : dir(name)
    {
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "formsets");
        std::ofstream(dir / "formsets" / "Search.zkvt", std::ios::binary) << "formset bytes";
        m_host.formsets = Unicode::FromUtf8((dir / "formsets").string());
        m_data = Unicode::FromUtf8((dir / "data").string());
        kAppdataPath::SetDataFolderProvider([this] { return m_data; });
        SetDossekDocHost(&m_host);
    }
    ~CaseFolder()
    {
        SetDossekDocHost(nullptr);
        kAppdataPath::SetDataFolderProvider(nullptr);
    }
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;

    // A case whose form f holds one item per text of forms[f] (in its "Form Entry"
    // layer); an item of the "Other" layer holds otherText. Empty string on success,
    // else why it failed.
    std::string WriteCase(const std::filesystem::path& path, const std::vector<std::vector<std::wstring>>& forms,
                          const std::wstring& otherText = L"")
    {
        std::filesystem::create_directories(path.parent_path());
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Search.zkvt");
        for (size_t f = 0; f < forms.size(); ++f) {
            auto* form = new kDrawing(L"Form " + std::to_wstring(f), DgmScale());
            form->SetPropertyInt(82, SceneType_Form);
            kLayer* entry = form->AddLayer(L"Form Entry");
            for (size_t i = 0; i < forms[f].size(); ++i) {
                auto* t = new fiText(WorldRect{0, -1000 * int(i), 4000, -1000 * int(i) - 800},
                                     L"Item" + std::to_wstring(i));
                t->SetText(nullptr, {}, forms[f][i]);
                entry->AddShape(t, false);
            }
            if (!otherText.empty()) {
                auto* t = new fiText(WorldRect{0, 0, 4000, -800}, L"Other");
                t->SetText(nullptr, {}, otherText);
                form->AddLayer(L"Other")->AddShape(t, false);
            }
            doc.GetWorkbook()->Scenes().AddTail(form);
        }
        std::wstring error;
        if (!doc.PreparePendingFile(error))
            return Unicode::ToUtf8(error);
        if (!doc.OnSaveDocument(Unicode::FromUtf8(path.string())))
            return Unicode::ToUtf8(doc.ErrorText());
        return {};
    }

    TempDir dir;

private:
    SearchCaseHost m_host;
    std::wstring m_data;
};

} // namespace search_test
