#pragma once
// Dialogs built from the resource library's templates: the dialog font and its base
// units, dialog-unit geometry and, for now, static text controls.
#include <map>
#include <optional>

#include <wx/dialog.h>
#include <wx/font.h>

#include "platform/cmd/msg_target.h"
#include "platform/resources/dialog_template.h"
#include "ui/base/core/dialog_units.h"

namespace ui {

// The font a template names: the common Windows dialog faces become the family of the
// toolkit's default UI font, at the template's points and weight.
wxFont MapDialogFont(const DialogTemplate& t);
// Base units of a font as Windows measures them.
DialogBaseUnits MeasureBaseUnits(const wxFont& font);

class CUiDialog : public wxDialog, public CMsgTarget {
public:
    explicit CUiDialog(int templateId) : m_templateId(templateId) {}

    // Parses the template from the current resource library and creates the window and
    // its controls; false (logged) when the template is missing or damaged.
    bool CreateFromTemplate(wxWindow* parent);
    // Same from a parsed template (tests, templates of other origin).
    bool CreateFromTemplate(wxWindow* parent, const DialogTemplate& t);

    int TemplateId() const { return m_templateId; }
    wxWindow* GetDlgItem(int id) const;
    const DialogBaseUnits& BaseUnits() const { return m_units; }
    RECT MapDialogRect(const RECT& du) const { return ui::MapDialogRect(du, m_units); }
    // The template rectangle of a control in client pixels.
    std::optional<RECT> ItemRect(int id) const;

    virtual bool OnInitDialog() { return true; }

private:
    int m_templateId;
    DialogBaseUnits m_units;
    std::map<int, wxWindow*> m_items;
    std::map<int, RECT> m_itemRects;
};

} // namespace ui
