#pragma once
// The pages of the File backstage: the shared page machinery (targets list, labels,
// divider line, sub-dialogs placed beside the list) and the Open, Save As, Import,
// Share, Export and Help pages. Pages never act themselves: their buttons send command
// ids to the main window, and opening or saving goes through the application.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/base/backstage_ctrl.h"
#include "ui/base/core/backstage_model.h"
#include "ui/base/ui_dialog.h"

namespace ui {

class CFrameCommon;

class CBackstagePageBase : public CUiPanel {
public:
    explicit CBackstagePageBase(int templateId) : CUiPanel(templateId) {}
    // Builds the page from its template as a child of `parent` (white background).
    bool CreatePage(wxWindow* parent);
    virtual void SetOwnerFrame(CFrameCommon* frame) { m_frame = frame; }
    CFrameCommon* OwnerFrame() const { return m_frame; }
    void SetBackstageView(CBackstageCtrl* view) { m_view = view; }
    CIconRegistry& Images() { return m_images; }
    // The page became the active tab.
    virtual bool OnSetActive() { return true; }
    // The page stopped being the active tab, or the backstage closed.
    virtual void OnKillActive() {}

protected:
    // Closes the backstage (Cancel of the view).
    void CloseBackstage();
    CIconRegistry m_images;
    CFrameCommon* m_frame = nullptr;
    CBackstageCtrl* m_view = nullptr;
};

// A child dialog of a page, placed right of the targets list.
class CBackstagePageSubDialog : public CUiPanel {
public:
    explicit CBackstagePageSubDialog(int templateId) : CUiPanel(templateId) {}
    bool CreateSub(wxWindow* parent);
};

// Template 177: a big button that sends a command to the main window, and its
// description in grey.
class CBackstagePageSimpleCommandSubDialog : public CBackstagePageSubDialog {
public:
    CBackstagePageSimpleCommandSubDialog() : CBackstagePageSubDialog(177) {}
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void SetButtonText(const std::wstring& text, const std::wstring& tooltip);
    void SetButtonIcon(CIconRegistry& images, int commandId);
    void SetDescription(const std::wstring& text);
    void SetCommand(int id);
    int Command() const { return m_command; }
    COwnerDrawButton* Button() const { return m_button; }

private:
    int m_command = 0;
    std::wstring m_text;
    wxBitmapBundle m_icon;
    COwnerDrawButton* m_button = nullptr;
};

class CBackstagePageHasTargetsBase : public CBackstagePageBase {
public:
    static constexpr int kTargetsId = 40586;
    using CBackstagePageBase::CBackstagePageBase;
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    CBackstageListBox* Targets() const { return m_targets; }
    CBackstageSubTitleLabel* SubTitle() const { return m_subtitle; }
    // Which sub-dialog shows (null when none).
    wxWindow* ShownSubDialog() const;

protected:
    virtual bool InitializeTargets() { return false; }
    virtual void OnTargetChanged(CBackstageListBoxItem* item) { (void)item; }
    bool ClearTargets();
    void OnSelchangeTargets();
    void RefreshLayout();
    void PositionSubDialogs(int x, int y);
    void ShowSubDialog(wxWindow* dialog);
    void InitializeSubDialog(CBackstagePageSubDialog& dialog);
    // The labels and the divider line, then the items (null ones skipped) appended to the
    // targets list; item 0 is selected.
    bool CreateLabelsAndTargets(const std::wstring& title, const std::wstring& subtitle,
                                const std::vector<const CBackstageListBoxItem*>& items = {});
    bool PromptFileName(std::wstring& path, bool open);
    // An item of the page's targets list from a spec (its 32-pixel image by icon id).
    void AddSpec(const BackstageItemSpec& spec, CBackstageListBox& list);

    CBackstageListBox* m_targets = nullptr;
    CBackstageTitleLabel* m_title = nullptr;
    CBackstageSubTitleLabel* m_subtitle = nullptr;
    CBackstageVerticalLine* m_line = nullptr;
    std::vector<CBackstagePageSubDialog*> m_subDialogs;
    std::vector<std::unique_ptr<CBackstageTarget>> m_targetRecords;
};

// Template 167: the recent documents.
class CBackstagePageOpenRecentDlg : public CBackstagePageSubDialog {
public:
    CBackstagePageOpenRecentDlg() : CBackstagePageSubDialog(167) {}
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void RefreshRecentDocuments();
    CBackstageListBox* List() const { return m_list; }
    const CIconRegistry& Images() const { return m_images; }
    std::function<void(int index, int type)> onItemChosen;

private:
    CBackstageListBox* m_list = nullptr;
    CIconRegistry m_images;
};

// Template 40534: recent folders and the documents folder.
class CBackstagePageComputerDlg : public CBackstagePageSubDialog {
public:
    CBackstagePageComputerDlg() : CBackstagePageSubDialog(40534) {}
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void RefreshFolders();
    CBackstageListBox* List() const { return m_list; }
    const CIconRegistry& Images() const { return m_images; }
    std::function<void(const std::wstring& folder)> onFolderChosen;

private:
    CBackstageListBox* m_list = nullptr;
    CIconRegistry m_images;
};

class CBackstagePageOpen : public CBackstagePageHasTargetsBase {
public:
    CBackstagePageOpen() : CBackstagePageHasTargetsBase(156) {}
    bool OnInitDialog() override;
    bool OnSetActive() override;
    CBackstagePageOpenRecentDlg& Recent() { return m_recent; }
    CBackstagePageComputerDlg& Computer() { return m_computer; }

protected:
    bool InitializeTargets() override;
    void OnTargetChanged(CBackstageListBoxItem* item) override;

private:
    void OnRecentDocumentChosen(int index, int type);
    void OnFolderChosen(const std::wstring& folder);
    CBackstagePageOpenRecentDlg m_recent;
    CBackstagePageComputerDlg m_computer;
};

class CBackstagePageSaveAs : public CBackstagePageHasTargetsBase {
public:
    CBackstagePageSaveAs() : CBackstagePageHasTargetsBase(805) {}
    bool OnInitDialog() override;
    bool OnSetActive() override;
    CBackstagePageComputerDlg& Computer() { return m_computer; }

protected:
    bool InitializeTargets() override;
    void OnTargetChanged(CBackstageListBoxItem* item) override;

private:
    void DoSaveDocument();
    CBackstagePageComputerDlg m_computer;
};

// Import, Share and Export: targets whose button sends their command.
class CBackstagePageCommandTargets : public CBackstagePageHasTargetsBase {
public:
    // 808 Import, 809 Share, 807 Export.
    explicit CBackstagePageCommandTargets(int templateId) : CBackstagePageHasTargetsBase(templateId) {}
    bool OnInitDialog() override;
    CBackstagePageSimpleCommandSubDialog& Command() { return m_command; }

protected:
    bool InitializeTargets() override;
    void OnTargetChanged(CBackstageListBoxItem* item) override;

private:
    void AddTarget(const BackstageTargetSpec& spec);
    CBackstagePageSimpleCommandSubDialog m_command;
};

class CBackstagePageHelp : public CBackstagePageBase {
public:
    CBackstagePageHelp() : CBackstagePageBase(812) {}
    bool OnInitDialog() override;
    // The buttons in grid order.
    const std::vector<COwnerDrawButton*>& Buttons() const { return m_buttons; }
    void LayOutButtons();

private:
    CBackstageTitleLabel* m_title = nullptr;
    std::vector<COwnerDrawButton*> m_buttons;
};

} // namespace ui
