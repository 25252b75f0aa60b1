/*
 * Lets the user pick a day and a time and hands them back as one automation date. OnInitDialog
 * fills the controls from the start text and places the window beside its anchor; OnOK joins both
 * controls into the value the caller reads after the dialog has closed.
 */
#include "ui/formentry/dlg_date_time.h"

#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/timectrl.h>

#include "platform/win32/ole_date.h"

namespace ui {

CDlgDateTime::CDlgDateTime(const wxRect& anchor, std::wstring startText, std::wstring note)
    : CUiDialog(kTemplateId), m_anchor(anchor), m_startText(std::move(startText)), m_note(std::move(note))
{
}

// Each axis flips on its own. An anchor from x 100, 50 wide, gives 150; a dialog 80 wide in an
// owner ending at 200 would reach 230, so x becomes 150 - 130 = 20 and the dialog ends where the
// anchor begins. The + 1 is there because GetRight and GetBottom name the last pixel inside.
wxPoint CDlgDateTime::Placement(const wxRect& anchor, const wxSize& size, const wxRect& owner)
{
    wxPoint at(anchor.GetRight() + 1, anchor.GetBottom() + 1);
    if (at.x + size.x > owner.GetRight() + 1)
        at.x -= anchor.width + size.x;
    if (at.y + size.y > owner.GetBottom() + 1)
        at.y -= anchor.height + size.y;
    return at;
}

void CDlgDateTime::DoDataExchange(CDataExchange& dx) { DDX_Text(dx, kNoteId, m_note); }

bool CDlgDateTime::OnInitDialog()
{
    m_calendar = GetDlgItem<wxGenericCalendarCtrl>(kCalendarId);
    m_time = GetDlgItem<wxTimePickerCtrl>(kTimeId);
    // The toolkit's time field with its up-down buttons is wider than the template's.
    if (m_time && m_time->GetBestSize().x > m_time->GetSize().x)
        m_time->SetSize(m_time->GetBestSize().x, -1);
    COleDateTime start;
    if (!m_startText.empty() && start.ParseDateTime(m_startText) && start.GetStatus() == COleDateTime::valid) {
        // wxDateTime counts months from 0, COleDateTime from 1; OnOK adds the 1 back. A start text
        // that does not read as a date leaves the controls as they are.
        const wxDateTime when(wxDateTime::wxDateTime_t(start.GetDay()), wxDateTime::Month(start.GetMonth() - 1),
                              start.GetYear(), wxDateTime::wxDateTime_t(start.GetHour()),
                              wxDateTime::wxDateTime_t(start.GetMinute()), wxDateTime::wxDateTime_t(start.GetSecond()));
        if (when.IsValid()) {
            if (m_calendar)
                m_calendar->SetDate(when);
            if (m_time)
                m_time->SetValue(when);
        }
    }
    // Enter in the calendar confirms, as it does anywhere else in the dialog (the
    // calendar would keep it for itself).
    if (m_calendar)
        m_calendar->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
                OnOK();
                return;
            }
            // Other keys must go on to the calendar, or it could no longer be moved through by
            // keyboard.
            e.Skip();
        });
    const wxWindow* owner = GetParent();
    // The owner's client area: its border and scroll bars do not count.
    const wxRect area = owner ? wxRect(owner->ClientToScreen(wxPoint(0, 0)), owner->GetClientSize())
                              : wxRect(wxPoint(0, 0), wxGetDisplaySize());
    // Without an anchor the dialog keeps its position.
    if (!m_anchor.IsEmpty())
        Move(Placement(m_anchor, GetSize(), area));
    return true;
}

// Without a calendar or a valid day the dialog stays open.
void CDlgDateTime::OnOK()
{
    if (!m_calendar)
        return;
    const wxDateTime day = m_calendar->GetDate();
    if (!day.IsValid())
        return;
    // Without a time picker the value is midnight.
    int hour = 0, minute = 0, second = 0;
    if (m_time)
        m_time->GetTime(&hour, &minute, &second);
    COleDateTime v;
    m_valid = v.SetDateTime(day.GetYear(), int(day.GetMonth()) + 1, day.GetDay(), hour, minute, second);
    // The dialog closes with 1 even when the date cannot be converted, so callers have to ask
    // IsValueValid before using the value.
    m_value = m_valid ? v.m_dt : 0;
    EndDialog(1);
}

} // namespace ui
