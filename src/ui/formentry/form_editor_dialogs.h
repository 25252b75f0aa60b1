#pragma once
// The form editor dialogs' window: a form shown in an embedded form-entry window
// (child 4117) above the OK and Cancel buttons, the dialog fitted to the form. It is the
// window side of the modal form editor (template 2420) and of the form item property
// editor (template 2419); their model classes decide what OK and Cancel do.
#include <functional>
#include <string>
#include <vector>

#include "forms/form_editor.h"
#include "ui/base/ui_dialog.h"

class wxScrollBar;

class CDossekDoc;
class XmlCursor;
class kDrawing;

namespace ui {

class kWndFormEntry;

class CFormEditorDialog : public CUiDialog, public kFormEditorDialogUi {
public:
    static constexpr int kModalFormTemplate = 2420, kItemPropertiesTemplate = 2419;
    static constexpr int kEntryWndId = 4117;

    explicit CFormEditorDialog(int templateId);
    kWndFormEntry* GetEntryWnd() const { return m_wnd; }
    // The form item property editor's window scrolls; the modal form editor's has no bars.
    wxScrollBar* GetScrollBar(bool vertical) const { return vertical ? m_vbar : m_hbar; }
    // GTK keeps a window without a resizing border at the size it was made with, so the
    // window gets one; size hints then hold it at the size fitted to the form.
    bool Create(wxWindow* parent);
    int RunModal(wxWindow* parent);
    // Lets go of the shown form before its owner (the model dialog) deletes it.
    void ReleaseForm();

    bool ChooseGridColumns(const std::vector<std::wstring>& names, std::vector<std::wstring>& chosen) override;
    bool AskYesNo(const std::wstring& question) override;
    void ShowForm(kDocumentServices* document, kDrawing* form) override;

    // The model dialog's steps: made ready, OK and Cancel (true: the dialog closes).
    std::function<bool()> onInit, onOK, onCancel;
    // The application's right-to-left layout: the modal form editor takes it.
    bool rightToLeft = false;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void FitToForm(kDrawing& form);
    // Places the form-entry window and its scroll bars (inside its area) in the client.
    void PlaceEntry(int width, int height);
    kWndFormEntry* m_wnd = nullptr;
    wxScrollBar *m_hbar = nullptr, *m_vbar = nullptr;
};

// The modal form editor over a form of a document with the values of an XML document:
// true when closed with OK (the XML then holds the edited values). With rightToLeft the
// dialog is laid out right to left.
bool RunModalFormEditor(CDossekDoc& document, const std::wstring& formName, XmlCursor& xml, bool rightToLeft = false);
// The form item property editor over a form of a case; true when closed with OK.
bool RunFormItemPropEditor(CDossekDoc& document, kDrawing& form);

} // namespace ui
