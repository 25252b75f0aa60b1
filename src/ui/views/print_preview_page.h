#pragma once
// The backstage's Print page: the case previewed page by page inside the page, with a
// "Print..." button on a bar at its left. The preview is built each time the page
// becomes active and torn down when it is left, printed from or closed.
#include "ui/frame/backstage_pages.h"

namespace ui {

class CBackstagePagePrint;
class CDossekPrintPreviewView;
class CFrameCommon;

// Template 822: the "Print..." button (40669).
class CBackstagePagePrintSidebarDlg : public CBackstagePageSubDialog {
public:
    static constexpr int kPrintButtonId = 40669;
    // The icon pair of the button (disabled, normal look) and the command it is registered under.
    static constexpr uint32_t kIconDisabled = 104052, kIconNormal = 104053, kIconCommand = 41057;
    CBackstagePagePrintSidebarDlg() : CBackstagePageSubDialog(822) {}
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void SetPage(CBackstagePagePrint* page) { m_page = page; }
    // The button: the preview ends, the backstage closes and the main window prints.
    void OnPrint();
    COwnerDrawButton* PrintButton() const { return m_button; }
    const CIconRegistry& Images() const { return m_images; }

private:
    CBackstagePagePrint* m_page = nullptr;
    COwnerDrawButton* m_button = nullptr;
    CIconRegistry m_images;
    wxBitmapBundle m_icon;
};

class CBackstagePagePrint : public CBackstagePageBase {
public:
    static constexpr int kSidebarId = 30724;
    CBackstagePagePrint() : CBackstagePageBase(820) {}
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnKillActive() override;
    // A preview command (also from the preview's bar) reaches the preview; close and
    // print close the backstage first, and print then goes to the main window. Every
    // command counts as handled.
    bool OnCommand(int id);

    CDossekPrintPreviewView* Preview() const { return m_preview; }
    CBackstagePagePrintSidebarDlg& Sidebar() { return m_sidebar; }
    // Ends the preview: its window goes once the present event is over.
    void EndPreview();

private:
    bool EmulateDoPrintPreview();
    void LayOutPage();

    CBackstagePagePrintSidebarDlg m_sidebar;
    CDossekPrintPreviewView* m_preview = nullptr;
};

// Installs the Print page in every case frame's backstage made from now on (null:
// none).
void InstallBackstagePrintPage(bool install);

} // namespace ui
