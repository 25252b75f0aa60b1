#pragma once
// The model side of the two form editor dialogs: the modal form editor (one form of a
// document showing and taking back the values of an XML document) and the form item
// property editor (the "Shape Settings" grid over every item of a form). The windowing
// layer installs the dialogs' own parts: the column chooser, the question before a
// cancel, and the embedded form-entry window.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/form_services.h"
#include "forms/shape_settings.h"
#include "shapes/events.h"

class XmlCursor;
class kDrawing;
class kWrkBk;
class formItem;

inline constexpr const wchar_t* kDiscardQuestion = L"Changes will not be saved. Are you sure you want to cancel?";

class kFormEditorDialogUi {
public:
    virtual ~kFormEditorDialogUi() = default;
    // "Make Selections" under "Select Grid Columns"; false when not confirmed with OK.
    virtual bool ChooseGridColumns(const std::vector<std::wstring>& names, std::vector<std::wstring>& chosen) = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(const std::wstring& question) = 0;
    // Attaches the embedded form-entry window to the form (mode 1) and fits the dialog.
    virtual void ShowForm(kDocumentServices* document, kDrawing* form)
    {
        (void)document, (void)form;
    }
};

// kDrawing::Form_ExchangeData: direction 0 loads the items' values from the XML
// document, 1 stores them into it.
void ExchangeFormData(kDrawing& form, XmlCursor& xml, int direction, const kParentResources& resources);

class CModalFormEditorDlg {
public:
    CModalFormEditorDlg(kDocumentServices* document, kWrkBk* workbook, std::wstring formName, XmlCursor& xml,
                        kFormEditorDialogUi& ui);
    bool OnInitDialog();
    // True: the dialog closes with OK.
    bool OnOK();
    // True: the dialog closes with Cancel.
    bool OnCancel();
    kDrawing* GetForm() const { return m_form; }
    const std::wstring& GetTitle() const { return m_formName; }

private:
    kDocumentServices* m_document;
    kWrkBk* m_workbook;
    std::wstring m_formName;
    XmlCursor& m_xml;
    kFormEditorDialogUi& m_ui;
    kDrawing* m_form = nullptr;
    int32_t m_actions = 0;
};

class CFormItemPropEditorDlg {
public:
    CFormItemPropEditorDlg(kDocumentServices* document, kDrawing& form, kFormEditorDialogUi& ui);
    ~CFormItemPropEditorDlg();
    bool OnInitDialog();
    bool OnOK();
    bool OnCancel();
    kDrawing* GetGrid() const { return m_grid; }
    const std::vector<kGridColumn>& GetColumns() const { return m_columns; }

    // The temporary case document that owns the grid form; the form-entry window
    // marks it modified when a cell changes.
    class TempDocument : public kDocumentServices, public kFormDocument {
    public:
        bool modified = false;
        kWrkBk* workbook = nullptr;
        void MarkModified() override { modified = true; }
        kWrkBk* GetMainWorkbook() override { return workbook; }
    };
    TempDocument& GetTempDocument() { return *m_temp; }

private:
    kDocumentServices* m_document;
    kDrawing& m_form;
    kFormEditorDialogUi& m_ui;
    std::unique_ptr<kWrkBk> m_workbook;
    std::unique_ptr<TempDocument> m_temp;
    kDrawing* m_grid = nullptr;
    std::vector<kGridColumn> m_columns;
};
