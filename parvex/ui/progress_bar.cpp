/*
 * Shows a progress dialog and message boxes through wxWidgets. InitGui has to succeed before any
 * window is made, and ExitGui comes last. A progress window creates its dialog when first needed;
 * each update stores a new fill position in it and forces a repaint, which DrawProgress carries
 * out from those stored values. Events are handled inside these calls, so the dialog stays
 * responsive while the caller is busy.
 */
#include "parvex/ui/progress_bar.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/vb.h"
#include "core/text_util.h"

#include <cmath>

#include <wx/wx.h>

namespace parvex::ui {

namespace {

// A twip is 1/1440 inch, so 15 to a pixel means 96 pixels per inch. The bar of 3495 x 300 twips
// becomes 233 x 20 pixels.
constexpr int kTwipsPerPixel = 15;

} // namespace

void DrawProgress(wxDC& dc, const wxColour& background, bool fillVisible, float fillLeft)
{
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    const wxRect bar(240 / kTwipsPerPixel, 240 / kTwipsPerPixel, 3495 / kTwipsPerPixel, 300 / kTwipsPerPixel);
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(bar);
    if (fillVisible) {
        // The fill is drawn 25 pixels high in a bar of 20; clipping one pixel inside the bar cuts
        // it and keeps the outline visible.
        wxDCClipper clip(dc, wxRect(bar).Deflate(1));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0, 255, 0)));
        // The fill is as wide as the bar once loaded; the picture area clips it.
        const ProgressFillSpan span = VisibleFill(fillLeft);
        const int left = bar.x + int(std::lround(span.left / kTwipsPerPixel));
        const int right = bar.x + int(std::lround(span.right / kTwipsPerPixel));
        if (right > left)
            dc.DrawRectangle(left, bar.y, right - left, 375 / kTwipsPerPixel);
    }
}

namespace {

class ProgressDialog : public wxDialog {
public:
    ProgressDialog()
        : wxDialog(nullptr, wxID_ANY, "Creating PowerPoint Presentation", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION)
    {
        SetClientSize(3990 / kTwipsPerPixel, 825 / kTwipsPerPixel);
        // OnPaint clears the whole window itself, so the system should not erase the background
        // first, which would flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &ProgressDialog::OnPaint, this);
        Centre(wxBOTH);
    }
    // Starts a full width to the left, so the fill is out of view until the first update moves it.
    float fillLeft = -kProgressFillWidth;
    bool fillVisible = false;

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        DrawProgress(dc, GetBackgroundColour(), fillVisible, fillLeft);
    }
};

class ProgressWindow : public IProgressWindow {
public:
    explicit ProgressWindow(ErrorClass* log) : m_log(log) {}
    ~ProgressWindow() override { ClosePB(); }

    void UpdatePB(int16_t value, int16_t minimum, int16_t maximum, int16_t delayMs) override
    {
        ProgressDialog& d = Dialog();
        // Passing true makes a nested call return quietly instead of raising an error when a yield
        // is already running.
        wxTheApp->Yield(true);
        d.fillVisible = true;
        try {
            d.fillLeft = ProgressFillLeft(value, minimum, maximum);
            d.Refresh();
            d.Update();
        } catch (const std::exception& e) {
            // A position that cannot be computed is logged and the previous fill stays; the delay
            // below still applies.
            if (m_log)
                m_log->LogProcessError("FormItemInfoCls::UpdatePB - " + ErrorReportLine(e));
        }
        if (delayMs > 0)
            wxMilliSleep(unsigned(delayMs));
    }
    void ClosePB() override
    {
        if (m_dialog) {
            // Destroy defers deleting a top-level window, so events are run afterwards. With the
            // pointer cleared, a later call builds a new dialog.
            m_dialog->Destroy();
            m_dialog = nullptr;
            wxTheApp->Yield(true);
        }
    }
    // The label is never shown; it keeps the converted text, handed back to the caller.
    void SetCaption(std::wstring& text) override
    {
        text = ProgressLabelText(text, GlobalUtil::GetUserLocaleName());
        m_caption = text;
    }
    void SetAutomationCaption(std::wstring& text) override { Dialog().SetTitle(wxString(text)); }
    void SetRTLLayout(std::wstring& value) override
    {
        if (value == L"1")
            Dialog().SetLayoutDirection(wxLayout_RightToLeft);
    }
    void Show() override
    {
        Dialog().Show();
        wxTheApp->Yield(true);
    }

private:
    ProgressDialog& Dialog()
    {
        if (!m_dialog)
            m_dialog = new ProgressDialog();
        return *m_dialog;
    }
    ErrorClass* m_log;
    ProgressDialog* m_dialog = nullptr;
    std::wstring m_caption;
};

} // namespace

bool InitGui(int argc, char** argv)
{
    // An application object that already exists is kept. It must be in place before wxEntryStart,
    // and CallOnInit may run only once that has succeeded.
    if (!wxApp::GetInstance())
        wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv))
        return false;
    return wxTheApp && wxTheApp->CallOnInit();
}

void ExitGui() { wxEntryCleanup(); }

std::unique_ptr<IProgressWindow> MakeProgressWindow(ErrorClass* log)
{
    return std::make_unique<ProgressWindow>(log);
}

int MsgBoxUnicode(const std::wstring& text, uint32_t style, const std::wstring& caption)
{
    long flags = wxOK | wxCENTRE;
    if (style == kMbIconError)
        flags |= wxICON_ERROR;
    else if (style == kMbIconInformation)
        flags |= wxICON_INFORMATION;
    wxMessageDialog box(nullptr, wxString(text), caption.empty() ? wxString("Parvex") : wxString(caption), flags);
    box.ShowModal();
    // OK is the sole button, so the result is 1, the Windows value for OK, however the box was
    // closed.
    return 1;
}

} // namespace parvex::ui
