/*
 * World ties the pieces together: it owns the fakes and the workbook, points the document at that
 * workbook and installs the globals, so code calling FormGlobals gets the fake. A test fills the
 * public maps, builds forms with AddForm and Add, and passes Res to the code under test. Lookups
 * read the maps at the time of the call, so entries can be changed between calls.
 */
#pragma once
// A case of forms for the form item tests: a workbook with forms that have a
// "Form Entry" layer, a fake document and fake globals (settings, code tables,
// editing rules, labels) installed for the test's lifetime.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/edit_table.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_combo.h"
#include "forms/fi_text.h"
#include "forms/form_item.h"
#include "forms/form_services.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/cmd_machine.h"

namespace form_test {

// Questions not overridden here, such as form colours and flag captions, keep the default answers
// of kFormGlobals.
class FakeGlobals : public kFormGlobals {
public:
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> settings;
    std::map<std::wstring, std::unique_ptr<kEditTable>> tables;
    // GetEditingRule parses the text anew on each call and leaves the cursor on its root element;
    // text that does not parse counts as no rule.
    std::map<std::wstring, std::wstring> rules;  // rule name -> XML of the rule element
    std::map<std::wstring, std::wstring> systemLabels;
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> strings;
    std::map<int32_t, std::wstring> masterProperties;
    // Factories rather than drawings, because each clone is given away to the caller and the next
    // request needs a new one.
    std::map<std::wstring, std::function<std::unique_ptr<kDrawing>()>> masterForms;
    // Counts each write, also one that stores the value already there.
    int settingsWrites = 0;

    std::wstring GetProfileString(const std::wstring& s, const std::wstring& k, const std::wstring& def) override
    {
        auto it = settings.find({s, k});
        // A setting stored as empty reads as the default, unlike an entry in `strings`, which is
        // returned even when empty.
        return it == settings.end() || it->second.empty() ? def : it->second;
    }
    void WriteProfileString(const std::wstring& s, const std::wstring& k, const std::wstring& v) override
    {
        ++settingsWrites;
        settings[{s, k}] = v;
    }
    std::wstring GetSystemFormLabel(const std::wstring& key) override
    {
        auto it = systemLabels.find(key);
        return it == systemLabels.end() ? std::wstring() : it->second;
    }
    std::wstring GetLocalizedString(const std::wstring& s, const std::wstring& k, const std::wstring& def) override
    {
        auto it = strings.find({s, k});
        return it == strings.end() ? def : it->second;
    }
    const kEditTable* GetEditTableByName(const kParentResources*, const std::wstring& name) override
    {
        auto it = tables.find(name);
        return it == tables.end() ? nullptr : it->second.get();
    }
    bool GetEditingRule(kFormDocument*, const std::wstring& name, XmlCursor& rule) override
    {
        auto it = rules.find(name);
        if (it == rules.end() || !rule.SetDoc(it->second))
            return false;
        return rule.FindElem();
    }
    std::wstring GetFormsetMasterProperty(kFormDocument*, int32_t id) override
    {
        auto it = masterProperties.find(id);
        return it == masterProperties.end() ? std::wstring() : it->second;
    }
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(kFormDocument*, const std::wstring& name) override
    {
        auto it = masterForms.find(name);
        return it == masterForms.end() ? nullptr : it->second();
    }
    // Scenes of the master workbook by name (diagrams its views show).
    std::map<std::wstring, std::function<std::unique_ptr<kDrawing>()>> masterScenes;
    // The master's workbook: the one given, else one made afresh from the master forms
    // and scenes above (valid until the next call).
    kWrkBk* masterWorkbook = nullptr;
    // Owns the made workbook. A later call that makes another frees this one, so pointers into it
    // must not be kept across calls.
    std::unique_ptr<kWrkBk> madeMasterWorkbook;
    kWrkBk* GetFormsetMasterWorkbook(kFormDocument*) override
    {
        // A workbook supplied by the test wins over the maps and stays the test's to free.
        if (masterWorkbook)
            return masterWorkbook;
        if (masterForms.empty() && masterScenes.empty())
            return nullptr;
        auto book = std::make_unique<kWrkBk>();
        // Forms go in before scenes, each group in name order, as std::map iterates. A factory
        // that returns null adds nothing.
        for (const auto* scenes : {&masterForms, &masterScenes})
            for (const auto& [name, make] : *scenes)
                if (std::unique_ptr<kDrawing> d = make()) {
                    d->SetName(name);
                    book->Scenes().AddTail(d.release());
                }
        madeMasterWorkbook = std::move(book);
        return madeMasterWorkbook.get();
    }
    // Each row is the three strings passed to AddRow. Using a name again destroys the earlier
    // table, and with it any pointer GetEditTableByName gave out for it.
    kEditTable& Table(const std::wstring& name, std::initializer_list<std::array<const wchar_t*, 3>> rows)
    {
        auto t = std::make_unique<kEditTable>(name);
        for (const auto& r : rows)
            t->AddRow(r[0], r[1], r[2]);
        return *(tables[name] = std::move(t));
    }
};

// Deriving from both interfaces lets FormDocumentOf find the form document by its cast, so tests
// need no document source. ValidateItem is not overridden and answers -1, as for a document
// without scripts.
class FakeDocument : public kDocumentServices, public kFormDocument {
public:
    int32_t docType = 7;
    std::wstring path;
    kWrkBk* main = nullptr;
    // Workbooks by guid, not owned: the test keeps them alive.
    std::map<std::wstring, kWrkBk*> attachments;
    // How many times MarkModified was called, so a test can tell one change from several.
    int modified = 0;
    int32_t GetDocType() override { return docType; }
    std::wstring GetFilePath() override { return path; }
    kWrkBk* GetMainWorkbook() override { return main; }
    kWrkBk* FindAttachmentWorkbook(const std::wstring& guid) override
    {
        auto it = attachments.find(guid);
        return it == attachments.end() ? nullptr : it->second;
    }
    void MarkModified() override { ++modified; }
    std::map<int32_t, std::wstring> docProperties;
    void SetDocProperty(int32_t id, const std::wstring& text) override { docProperties[id] = text; }
    bool fromMobile = false;  // the case XML being read came from the mobile product
    bool IsFromMobile() override { return fromMobile; }
    std::vector<int32_t> readyEditors;  // scenes with a ready web editor
    bool HasReadyDiagramEditor(int32_t sceneId) override
    {
        return std::find(readyEditors.begin(), readyEditors.end(), sceneId) != readyEditors.end();
    }
};

// Installs globals for a scope and puts the previous ones back.
class ScopedGlobals {
public:
    // Nested scopes have to end in reverse order; otherwise a pointer to globals that are already
    // gone could be put back.
    explicit ScopedGlobals(kFormGlobals* g) : m_previous(SetFormGlobals(g)) {}
    ~ScopedGlobals() { SetFormGlobals(m_previous); }

private:
    kFormGlobals* m_previous;
};

class World {
public:
    FakeGlobals globals;
    FakeDocument document;
    kWrkBk workbook;
    // Declared after `globals` so that it is destroyed first: the fake is uninstalled while it
    // still exists.
    ScopedGlobals scope{&globals};

    World() { document.main = &workbook; }

    // The workbook's scene list takes the form; the returned pointer is for use only and must not
    // be deleted by the test.
    kDrawing* AddForm(const std::wstring& name, const std::wstring& formsetName = {})
    {
        auto* form = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
        form->SetPropertyInt(82, 1);
        if (!formsetName.empty())
            form->SetProperty(ItemProp::NameInFormset, formsetName);
        form->AddLayer(L"Form Entry");
        workbook.Scenes().AddTail(form);
        return form;
    }
    // T needs a constructor from a rectangle and a name, as fiText has. The text is set before the
    // item joins the layer, and an empty one is not set at all.
    template <class T>
    T* Add(kDrawing* form, const std::wstring& name, const std::wstring& text = {})
    {
        auto* item = new T(WorldRect{0, 1000, 4000, 0}, name);
        if (!text.empty())
            item->SetText(nullptr, {}, text);
        form->FindLayer(L"Form Entry")->AddShape(item, false);
        return item;
    }
    // The context holds pointers to this World's document and workbook, so it must not outlive the
    // World.
    kParentResources Res(kDrawing* form, kToolContext* window = nullptr)
    {
        return kParentResources(&document, &workbook, form, window, nullptr);
    }
    static uint32_t LayerId(kDrawing* form) { return uint32_t(form->FindLayer(L"Form Entry")->GetId()); }
};

} // namespace form_test
