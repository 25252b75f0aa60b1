#pragma once
// The globals manager as form items see it: the user settings, localised strings,
// flag captions, form colours, the code tables of the case and its formset master; and
// the case document as form items see it.
#include <functional>
#include <map>
#include <memory>

#include "forms/form_services.h"

class CAppCommon;
class CDossekDoc;

// Whether the main frame of a case's first view has a ready web editor for a scene;
// installed by the windows (empty: none).
void SetReadyDiagramEditorQuery(std::function<bool(CDossekDoc& doc, int32_t sceneId)> query);

// A case document's view for form items.
class CShellFormDocument : public kFormDocument {
public:
    explicit CShellFormDocument(CDossekDoc& doc) : m_doc(doc) {}
    CDossekDoc& Document() const { return m_doc; }
    int32_t GetDocType() override;
    std::wstring GetFilePath() override;
    kWrkBk* GetMainWorkbook() override;
    kWrkBk* FindAttachmentWorkbook(const std::wstring& guid) override;
    std::wstring GetExhibitLabel(const std::wstring& guid) override;
    // The case is being built from XML of the mobile product.
    bool IsFromMobile() override;
    // Asks the query the windows install (no windows: none).
    bool HasReadyDiagramEditor(int32_t sceneId) override;
    // The script's validation: 1 when the handler answers valid (1), else 0 with its
    // message; -1 without a script host.
    int ValidateItem(formItem& item, const kParentResources* resources, const std::wstring& handler,
                     std::wstring& message) override;

private:
    CDossekDoc& m_doc;
};

class CShellFormGlobals : public kFormGlobals, public kFormDocumentSource {
public:
    explicit CShellFormGlobals(CAppCommon& app) : m_app(app) {}

    std::wstring GetProfileString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& def) override;
    void WriteProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override;
    std::wstring GetSystemFormLabel(const std::wstring& key) override;
    int32_t GetFormColor(kFormColor which) override;
    std::wstring GetLocalizedString(const std::wstring& section, const std::wstring& key,
                                    const std::wstring& def) override;
    std::wstring GetFlagCaption(int32_t captionId) override;
    const kEditTable* GetEditTableByName(const kParentResources* context, const std::wstring& name) override;
    const kEditTable* GetSystemTableByProperty(uint16_t id) override;
    bool PropertyHasSystemTable(uint16_t id) override;
    bool GetEditingRule(kFormDocument* document, const std::wstring& name, XmlCursor& rule) override;
    std::wstring GetFormsetMasterProperty(kFormDocument* document, int32_t id) override;
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(kFormDocument* document, const std::wstring& name) override;
    kWrkBk* GetFormsetMasterWorkbook(kFormDocument* document) override;
    std::wstring GetAttachmentFilterType() override;

    // One view per case document, kept while the application lives (a view holds only
    // the document's address).
    kFormDocument* FormDocumentFor(kDocumentServices& document) override;

private:
    CAppCommon& m_app;
    std::map<CDossekDoc*, std::unique_ptr<CShellFormDocument>> m_documents;
};

// The table of the values the item reference takes in the dynamic rows of the form
// of that name near the context's scene; null when the form, its rows or values are
// missing.
std::unique_ptr<kEditTable> DynamicRowsTableNear(const kParentResources& context, const std::wstring& form,
                                                 const std::wstring& itemSpec);

// The value text of the form item named item (without regard to case) on the form of
// that name near the context's scene, or on the context's scene when form is empty.
bool FormItemValueNear(const kParentResources& context, const std::wstring& form, const std::wstring& item,
                       std::wstring& value);
