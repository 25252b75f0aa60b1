/*
 * Runs the backstage's Print page, which holds at most one live preview in m_preview, null at
 * other times. Activation checks for a default printer, stores pending edits and builds the
 * preview; deactivation, closing and printing all end in EndPreview. The preview and its bar
 * report back through callbacks that the page sets and clears. Nothing is printed here: the print
 * command is sent to the main window after the preview has ended.
 */
#include "ui/views/print_preview_page.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dc.h>

#include "core/k_result.h"
#include "core/log.h"
#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "platform/gdi/device_context.h"
#include "print/printer_dc.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/busy_pump.h"
#include "ui/base/core/backstage_model.h"
#include "ui/base/core/vector_icons.h"
#include "ui/base/icons.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/base/ui_frame.h"
#include "ui/frame/frame_common.h"
#include "ui/views/print_preview_view.h"

namespace ui {

namespace {
constexpr uint32_t kStrInstallPrinter = 5047;
constexpr UINT kCmdFilePrint = 57607;
constexpr uint32_t kPrintPageIconError = 0x10;

// Sends nothing when there is no main frame or when RefuseWhileBusy turns the command down.
void SendPrintToMainWindow()
{
    if (CUiFrame* main = CUiFrame::MainFrame())
        if (!RefuseWhileBusy(kCmdFilePrint))
            SendCommand(main, kCmdFilePrint);
}
} // namespace

// ---- sidebar -------------------------------------------------------------------------

void CBackstagePagePrintSidebarDlg::DeclareControls(ControlBinder& binder)
{
    binder.Bind(kPrintButtonId,
                [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem& item) -> wxWindow* {
                    m_button = new COwnerDrawButton(p, wxId, pos, size);
                    m_button->SetLabel(wxString(item.title.name));
                    return m_button;
                });
}

bool CBackstagePagePrintSidebarDlg::OnInitDialog()
{
    // The button's picture: the print command's icon pair, shown at 32 pixels above the text.
    GraphicsUtilIcons::LoadVectorIcon(m_images, kIconDisabled, kIconNormal, kIconCommand);
    // Index 0 is the normal look and index 1 the disabled one, although LoadVectorIcon takes the
    // disabled id first.
    m_icon = m_images.GetBundle(kIconCommand, 0);
    if (m_button) {
        m_button->drawItem = [this](wxDC& dc, const wxRect& rc, unsigned state) {
            const bool hot = (state & COwnerDrawButton::ODS_HOTLIGHT) != 0;
            dc.SetBrush(wxBrush(hot ? wxColour(209, 232, 255) : *wxWHITE));
            dc.SetPen(wxPen(hot ? wxColour(102, 167, 232) : wxColour(225, 225, 225)));
            dc.DrawRectangle(rc);
            dc.SetTextForeground(*wxBLACK);
            const wxString label = wxControl::RemoveMnemonics(m_button->GetLabel());
            if (!m_icon.IsOk()) {
                dc.DrawLabel(label, rc, wxALIGN_CENTER);
                return;
            }
            constexpr int kIconSize = 32, kGap = 4;
            const int th = dc.GetTextExtent(label).y;
            // Icon, gap and text are centred as one block. In a button 80 high with text 16 high,
            // the icon starts (80 - 32 - 4 - 16) / 2 = 14 below the top; in a button too low for
            // the block it starts at the top edge.
            const int top = rc.y + std::max(0, (rc.height - kIconSize - kGap - th) / 2);
            DrawBundleIcon(dc, m_icon, kIconSize, rc.x + (rc.width - kIconSize) / 2, top);
            dc.DrawLabel(label, wxRect(rc.x, top + kIconSize + kGap, rc.width, th), wxALIGN_CENTER);
        };
        m_button->onClick = [this] { OnPrint(); };
    }
    return true;
}

void CBackstagePagePrintSidebarDlg::OnPrint()
{
    // m_page stays null until a preview has first been built, and a click without a live preview
    // does nothing.
    if (!m_page || !m_page->Preview())
        return;
    // The preview ends before the backstage closes, so a further EndPreview during the closing
    // finds m_preview null and returns at once.
    m_page->EndPreview();
    if (CFrameCommon* frame = m_page->OwnerFrame())
        frame->ShowBackstage(false);
    SendPrintToMainWindow();
}

// ---- page ----------------------------------------------------------------------------

bool CBackstagePagePrint::OnInitDialog()
{
    if (!m_sidebar.CreateSub(this))
        return false;
    m_sidebar.SetId(WindowId(kSidebarId));
    m_sidebar.Show();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayOutPage();
    });
    LayOutPage();
    return true;
}

bool CBackstagePagePrint::OnSetActive() { return EmulateDoPrintPreview(); }

void CBackstagePagePrint::OnKillActive() { EndPreview(); }

bool CBackstagePagePrint::EmulateDoPrintPreview()
{
    // A second activation replaces the old preview, so two never stand side by side.
    EndPreview();
    // A printer must exist; its context only proves that.
    if (!CreateDefaultPrinterDC()) {
        kResult result = KRESULT(0);
        result.AddMessage(kStrInstallPrinter);
        AppMessage(result.GetMessageText(), kPrintPageIconError);
        return false;
    }
    if (!m_frame)
        return false;
    // The views' pending edits (rich text) go into the case before its pages are laid out.
    if (CDossekDoc* doc = m_frame->GetCaseDocument())
        doc->StoreViewEdits();
    // Stored in m_preview before SetPrintView runs, so that the failure path below can clean up
    // through EndPreview.
    m_preview = new CDossekPrintPreviewView(this);
    m_preview->onClose = [this] { EndPreview(); };
    m_preview->onPrint = [this] { m_sidebar.OnPrint(); };
    // Bar commands take the page's OnCommand instead of going straight to the preview, so that
    // close and print leave the backstage first.
    m_preview->onBarCommand = [this](int id) { OnCommand(id); };
    if (m_preview->SetPrintView(m_frame->GetCaseDocument()) != 1) {
        LOG_SCOPE(Log::ERR, "CBackstagePagePrint::_EmulateDoPrintPreview",
                  L"Failed to associate print preview view with active view! Error: 0");
        EndPreview();
        return false;
    }
    m_sidebar.SetPage(this);
    LayOutPage();
    return true;
}

void CBackstagePagePrint::EndPreview()
{
    CDossekPrintPreviewView* preview = m_preview;
    if (!preview)
        return;
    // Cleared before anything else, which makes a nested or repeated call harmless. The callbacks
    // go next, so the hidden preview can't call back into the page while it waits to be destroyed.
    m_preview = nullptr;
    preview->onClose = nullptr;
    preview->onPrint = nullptr;
    preview->onBarCommand = nullptr;
    preview->Hide();
    // The bar is a child of the page, not of the preview, so it must be hidden separately. The
    // preview's destructor destroys it later.
    if (preview->Bar())
        preview->Bar()->Hide();
    // The preview may be ending from one of its own buttons: the window goes afterwards.
    CallAfter([this, preview] {
        if (preview->GetParent() == this)
            preview->Destroy();
    });
}

bool CBackstagePagePrint::OnCommand(int id)
{
    if (!PreviewCmd::IsPreviewCommand(id))
        return true;
    // Taken before the backstage closes, because closing it clears m_preview. If this is true and
    // m_preview is null afterwards, a print command is still owed to the main window; if no
    // preview was live to begin with, nothing is sent.
    const bool previewing = m_preview != nullptr;
    if ((id == PreviewCmd::Close || id == PreviewCmd::Print) && m_frame)
        m_frame->ShowBackstage(false);
    if (m_preview)
        m_preview->OnCommand(id);
    else if (id == PreviewCmd::Print && previewing)
        // Leaving the backstage has ended the preview; its print goes on to the main window.
        SendPrintToMainWindow();
    return true;
}

void CBackstagePagePrint::LayOutPage()
{
    // The sidebar keeps its width and takes the full height; the bar and the preview share the
    // rest, one above the other. With a sidebar 120 wide in a client 900 wide, both get 780. The
    // limits at zero keep a very small page from producing negative sizes.
    const wxSize client = GetClientSize();
    const int sideWidth = m_sidebar.GetSize().x;
    m_sidebar.SetSize(0, 0, sideWidth, client.y);
    if (!m_preview)
        return;
    const int barHeight = m_preview->Bar() ? CDossekPrintPreviewBar::kHeight : 0;
    if (m_preview->Bar())
        m_preview->Bar()->SetSize(sideWidth, 0, std::max(0, client.x - sideWidth), barHeight);
    m_preview->SetSize(sideWidth, barHeight, std::max(0, client.x - sideWidth), std::max(0, client.y - barHeight));
}

void InstallBackstagePrintPage(bool install)
{
    if (!install) {
        SetBackstagePageFactory(kBackstagePrintTab, nullptr);
        return;
    }
    SetBackstagePageFactory(kBackstagePrintTab, [](CFrameCommon& frame, wxWindow* parent) -> wxWindow* {
        auto* page = new CBackstagePagePrint();
        page->SetOwnerFrame(&frame);
        page->SetBackstageView(dynamic_cast<CBackstageCtrl*>(parent));
        // A page that can't be created is deleted here, and the null result reports that there is
        // none.
        if (!page->CreatePage(parent)) {
            delete page;
            return nullptr;
        }
        return page;
    });
}

} // namespace ui
