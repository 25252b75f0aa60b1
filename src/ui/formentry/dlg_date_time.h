#pragma once
// CDlgDateTime: the modal "Date & Time" dialog of a date-and-time button: a month
// calendar, a time picker and the button's note. It opens at the bottom-right corner of
// the button's item (to its left or above it where the owner's area ends) and starts
// from the given text when that reads as a date.
#include <string>

#include <wx/gdicmn.h>

#include "ui/base/ui_dialog.h"

class wxGenericCalendarCtrl;
class wxTimePickerCtrl;

namespace ui {

class CDlgDateTime : public CUiDialog {
public:
    static constexpr int kTemplateId = 2442, kCalendarId = 5053, kTimeId = 5125, kNoteId = 4248;

    // anchor: the item's rectangle in screen coordinates.
    CDlgDateTime(const wxRect& anchor, std::wstring startText, std::wstring note);

    // After OK: the picked moment as an automation date, and whether it is valid.
    double Value() const { return m_value; }
    bool IsValueValid() const { return m_valid; }

    wxGenericCalendarCtrl* Calendar() const { return m_calendar; }
    wxTimePickerCtrl* TimePicker() const { return m_time; }

    // Where a dialog of size `size` goes for an anchor inside an owner area (screen
    // coordinates): at the anchor's bottom-right corner, else left of or above it.
    static wxPoint Placement(const wxRect& anchor, const wxSize& size, const wxRect& owner);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

private:
    wxRect m_anchor;
    std::wstring m_startText;
    std::wstring m_note;
    wxGenericCalendarCtrl* m_calendar = nullptr;
    wxTimePickerCtrl* m_time = nullptr;
    double m_value = 0;
    bool m_valid = false;
};

} // namespace ui
