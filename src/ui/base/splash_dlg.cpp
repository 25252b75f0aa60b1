/*
 * Shows a picture with three lines of white text, either as a start-up splash or as a modal about
 * box. The shared base loads the picture on construction, and its OnInitDialog sizes the window,
 * places the texts and centres it; what a click does is left to the derived class. The splash
 * shows itself from its constructor, while the about box waits for DoModal and also answers
 * maintenance keys through callbacks. Both work without the picture, on a plain dark background.
 */
#include "ui/base/splash_dlg.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include "core/display_metrics.h"
#include "core/res_string.h"
#include "platform/resources/dib.h"
#include "platform/win32/unicode.h"
#include "ui/base/core/splash_model.h"

extern char** environ;

namespace ui {

namespace {

// Fixed texts of the notice line and the maker.
constexpr const wchar_t* kNoticeLine = L"Copyright \u00A9 2007-2026";
constexpr const wchar_t* kMakerName = L"Vistrel Software";

} // namespace

// Copies red, green and blue from four-byte pixels into wxImage's three-byte ones and drops the
// fourth byte. Pixel 2, for example, goes from source bytes 8 to 10 to target bytes 6 to 8.
std::optional<wxBitmap> LoadPicture(const std::filesystem::path& path)
{
    std::optional<Dib> dib = LoadDibFromFile(path);
    if (!dib || dib->width <= 0 || dib->height <= 0)
        return std::nullopt;
    // Passing false skips clearing the pixels, since the loop below writes every one.
    wxImage image(dib->width, dib->height, false);
    unsigned char* rgb = image.GetData();
    for (size_t i = 0, n = size_t(dib->width) * size_t(dib->height); i < n; ++i) {
        rgb[3 * i] = dib->rgba[4 * i];
        rgb[3 * i + 1] = dib->rgba[4 * i + 1];
        rgb[3 * i + 2] = dib->rgba[4 * i + 2];
    }
    return wxBitmap(image);
}

CSplashBase::CSplashBase(SplashInfo info) : CUiDialog(kSplashTemplateId), m_info(std::move(info))
{
    m_picture = LoadPicture(m_info.appFolder / "AppSplash.bmp");
}

bool CSplashBase::OnInitDialog()
{
    std::optional<SIZE> pic;
    if (m_picture)
        pic = SIZE{m_picture->GetWidth(), m_picture->GetHeight()};
    // A control absent from the template yields an empty rectangle, so the layout can still be
    // computed.
    auto rectOf = [&](int id) { return ItemRect(id).value_or(RECT{}); };
    const SplashLayout l = ComputeSplashLayout(pic, rectOf(kSplashNoticeId), rectOf(kSplashMakerId),
                                               rectOf(kSplashVersionId), m_info.rightToLeft);
    SetClientSize(l.client.cx, l.client.cy);
    if (!m_picture)
        SetBackgroundColour(wxColour(0x2B, 0x3A, 0x4A)); // the white lines need a dark ground
    const std::pair<int, std::wstring> texts[] = {
        {kSplashNoticeId, kNoticeLine}, {kSplashMakerId, kMakerName}, {kSplashVersionId, SplashVersionText(m_info.version)}};
    const RECT places[] = {l.notice, l.maker, l.version};
    for (int i = 0; i < 3; ++i) {
        if (auto* w = dynamic_cast<wxStaticText*>(GetDlgItem(texts[i].first))) {
            w->SetLabelText(wxString(texts[i].second));
            w->SetSize(places[i].left, places[i].top, places[i].right - places[i].left,
                       places[i].bottom - places[i].top);
            w->SetForegroundColour(*wxWHITE);
            // Mouse events do not travel from a child to its parent in wxWidgets, so each text
            // needs its own handler for a click on it to count as a click on the window.
            w->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { OnClick(); });
        }
    }
    Bind(wxEVT_PAINT, &CSplashBase::OnPaint, this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { OnClick(); });
    // Over the main window when there is one (the splash has no parent), else the screen.
    if (wxWindow* over = m_info.centreOver; over && over->IsShown()) {
        // For a main window at x 100 and 1000 wide, a splash 400 wide lands at 100 + 300 = 400.
        const wxRect o = over->GetScreenRect();
        const wxSize size = GetSize();
        Move(o.x + (o.width - size.x) / 2, o.y + (o.height - size.y) / 2);
    } else {
        CentreOnScreen();
    }
    return true;
}

void CSplashBase::OnPaint(wxPaintEvent&)
{
    // The paint DC must be created even when there is no picture, because on some platforms the
    // area stays marked for repainting without it.
    wxPaintDC dc(this);
    if (m_picture)
        dc.DrawBitmap(*m_picture, m_origin.x, m_origin.y, false);
}

CSplashScreenDlg::CSplashScreenDlg(SplashInfo info) : CSplashBase(std::move(info))
{
    // On failure nothing is shown and m_ok stays false, so the creator has to test Ok() after
    // construction.
    m_ok = CreateFromTemplate(nullptr);
    if (!m_ok)
        return;
    Show();
    Raise();
    Update();
    wxYield(); // mapped and painted before start-up goes on
}

CAboutBox::CAboutBox(SplashInfo info, AboutActions actions)
    : CSplashBase(std::move(info)), m_actions(std::move(actions))
{
    // HandleKey calls open without testing it, so it must be set here. The other callbacks may
    // stay empty and are tested before use.
    if (!m_actions.open)
        m_actions.open = OpenWithDefaultApp;
    // A palette display shows the texts only.
    if (!IsTrueColorDisplay())
        m_picture.reset();
}

int CAboutBox::DoModal()
{
    if (!CreateFromTemplate(m_info.centreOver))
        return -1;
    // The offset depends on the client width, so it can only be computed once the window has been
    // built, and must be set before the first paint.
    if (m_picture)
        m_origin = wxPoint(AboutPictureOffset(GetClientSize().x, m_picture->GetWidth()),
                           AboutPictureOffset(GetClientSize().x, m_picture->GetWidth()));
    // The hook sees a key before the focused child does. Keys not handled here are skipped so that
    // normal processing goes on. Escape makes DoModal return wxID_CANCEL.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // The template has no buttons for the toolkit's own Escape and Enter to press:
        // Escape cancels, Enter ends with OK, as in any dialog without a default button.
        if (e.GetKeyCode() == WXK_ESCAPE) {
            EndModal(wxID_CANCEL);
            return;
        }
        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
            EndModal(wxID_OK);
            return;
        }
        if (HandleKey(e.GetKeyCode(), e.ControlDown(), e.ShiftDown()))
            EndModal(wxID_OK);
        else
            e.Skip();
    });
    return ShowModal();
}

bool CAboutBox::HandleKey(int keyCode, bool ctrl, bool shift)
{
    // Without an askYesNo callback every question counts as answered No.
    auto ask = [&](const std::wstring& q) { return m_actions.askYesNo && m_actions.askYesNo(q); };
    if (keyCode == WXK_F7 || keyCode == WXK_F8) {
        const bool props = keyCode == WXK_F7;
        // The path is asked for only after a Yes, and an empty path opens nothing. The key counts
        // as handled whatever the answer, so the box closes.
        if (ask(props ? L"Open shape properties file?" : L"Open symbol directory file?") && m_actions.toolXmlPath) {
            const std::wstring path = m_actions.toolXmlPath(props ? "PropBar" : "Symbols");
            if (!path.empty())
                m_actions.open(path);
        }
        return true;
    }
    if (keyCode == WXK_F11 && ctrl && shift) {
        // The deletion runs before the main window is told to close, so anything written during
        // closing comes after it.
        if (ask(LoadResString(5042)) && m_actions.deleteProfile)
            m_actions.deleteProfile();
        if (m_actions.closeMainWindow)
            m_actions.closeMainWindow();
        return true;
    }
    return false;
}

bool OpenWithDefaultApp(const std::wstring& path)
{
    // The argument array needs writable char pointers, hence a local string and a char array
    // instead of literals. Both live until the spawn call has returned.
    std::string file = Unicode::ToUtf8(path);
    char prog[] = "xdg-open";
    char* argv[] = {prog, file.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number directly, zero meaning success. True therefore says
    // that the program was started, not that it managed to open the file.
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0)
        return false;
    // A child that nobody waits for would remain as a zombie. The detached thread collects it
    // without blocking the caller, and takes pid by value because this function returns at once.
    std::thread([pid] { int status = 0; waitpid(pid, &status, 0); }).detach();
    return true;
}

} // namespace ui
