#pragma once
// The case wizard (a sheet of four pages filling one CaseWizardResult), the case
// manager, the formset selection dialog and the case-service connect dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>

#include "caseservice/case_actions.h"
#include "caseservice/case_search.h"
#include "caseservice/case_select.h"
#include "caseservice/connect_check.h"
#include "caseservice/inbox_model.h"
#include "ui/base/ui_dialog.h"

class CDossekCloud;
class CDossekDoc;
class CSettingsMgr;
class kDrawing;
class wxGenericDirCtrl;
class wxListBox;
class wxListCtrl;
class wxTreeCtrl;
class wxTreeEvent;
class wxTreeItemId;

namespace ui {

// What the windows need of the program; installed by the program (tests install their
// own). Unset members give nothing.
struct CaseWizardServices {
    CSettingsMgr* settings = nullptr;
    CDossekCloud* cloud = nullptr;
    ICaseActionMessages* messages = nullptr;
    IOpenCases* openCases = nullptr;
    // The installed formsets (document properties 1, 2, 3, 7 and 19 of each).
    std::function<std::vector<CaseSelect::FormsetInfo>()> installedFormsets;
    // The form groups of an installed formset, each with its formset path.
    std::function<std::vector<kFormGroup>(const std::wstring& formsetFileName)> formGroups;
    std::function<std::wstring()> documentsFolder;
    // The folder picker (title string 7251); empty when nothing was chosen.
    std::function<std::wstring(wxWindow* owner, const std::wstring& start)> pickFolder;
    // The group's form made ready for a preview (the case's master when the group comes
    // from it, else the group's formset file); null when it cannot be found or loaded.
    std::function<std::unique_ptr<kDrawing>(const kFormGroup& group, CDossekDoc* caseDocument)> previewForm;
};
void SetCaseWizardServices(CaseWizardServices* services);
CaseWizardServices& GetCaseWizardServices();

// Enables the sheet's OK when the page sits on a sheet.
void EnableSheetOk(wxWindow* page, bool enable);

class kDrawingWnd;
class CPgCaseNew;
class CPgCaseOnFile;
class CCaseSelectExplorerPg;
class CPgCaseSearch;

class CaseWizardPropSheet : public CUiSheet {
public:
    explicit CaseWizardPropSheet(CaseWizardResult& result);
    ~CaseWizardPropSheet() override;
    CPgCaseNew& NewCasePage() { return *m_new; }
    CPgCaseOnFile& OnFilePage() { return *m_onFile; }
    CCaseSelectExplorerPg& ExplorerPage() { return *m_explorer; }
    CPgCaseSearch& SearchPage() { return *m_search; }
    // Fills the result as OK would and ends the sheet with OK (double-clicks).
    void EndWithOk() { PressOK(); }

protected:
    void OnInitSheet() override;

private:
    CaseWizardResult& m_result;
    CPgCaseNew* m_new;
    CPgCaseOnFile* m_onFile;
    CCaseSelectExplorerPg* m_explorer;
    CPgCaseSearch* m_search;
};

// Runs the wizard modally over the frame; true for OK. The client's pending case path
// is emptied when the wizard ends.
bool RunCaseWizard(wxWindow* frame, CaseWizardResult& result);

// ---- new case (2434) ------------------------------------------------------------------
class CPgCaseNew : public CUiPage {
public:
    static constexpr int kTemplateId = 2434;
    explicit CPgCaseNew(CaseWizardResult& result);
    ~CPgCaseNew() override;

    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnOK() override;

    // Formset step: the listed formsets (in the list's order).
    const std::vector<CaseSelect::FormsetListEntry>& FormsetEntries() const { return m_entries; }
    bool InFormsStep() const { return m_formsStep; }
    void SelectFormset(int listIndex);
    void MoveToForms();
    void BackToFormsets();
    void RefillFormsets();
    const CaseSelect::FormList& Forms() const { return m_forms; }
    const CaseSelect::FormList& Contents() const { return m_contents; }
    void SelectForm(int index);
    void SelectContents(int index);
    void Add();
    void Move(int delta);
    void Delete();
    // The form shown in the preview window (null: none).
    const kDrawing* PreviewDrawing() const;

private:
    void ShowStep(bool forms);
    void UpdateButtons();
    void SyncLists();
    CaseWizardResult& m_result;
    std::vector<CaseSelect::FormsetInfo> m_formsets;
    std::vector<CaseSelect::FormsetListEntry> m_entries;
    int m_selected = -1; // index into m_formsets of the chosen formset
    std::vector<kFormGroup> m_groups;
    CaseSelect::FormList m_forms, m_contents;
    bool m_formsStep = false;
    std::wstring m_previewCaption;
    kDrawingWnd* m_previewWnd = nullptr;
    std::unique_ptr<kDrawing> m_preview;
};

// ---- cases on file (1346) ---------------------------------------------------------------
class CPgCaseOnFile : public CUiPage {
public:
    static constexpr int kTemplateId = 1346;
    explicit CPgCaseOnFile(CaseWizardResult& result) : CUiPage(kTemplateId), m_result(result) {}

    void DeclareControls(ControlBinder& b) override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnOK() override;

    // Shows the case files of a folder (.vqs in any letter case).
    void ShowFolder(const std::wstring& folder);
    const std::wstring& Folder() const { return m_folder; }
    std::vector<std::wstring> ListedFiles() const;
    // Selects file i of the list and shows its notes.
    void SelectFile(int index);
    const std::wstring& SelectedPath() const { return m_selectedPath; }
    std::vector<std::pair<std::wstring, std::wstring>> NoteRows() const;
    void RememberFolder();
    void SortBy(int column);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    void DoubleClick();
    wxGenericDirCtrl* Tree() const { return m_tree; }

private:
    void RestoreRememberedFolder();
    void ShowNotes(int index);
    void Resort();
    CaseWizardResult& m_result;
    wxGenericDirCtrl* m_tree = nullptr;
    std::wstring m_folder;
    std::vector<std::wstring> m_files; // by item data
    std::vector<uintmax_t> m_fileSizes; // bytes, by item data
    std::wstring m_selectedPath;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
};

// ---- search (2417) -----------------------------------------------------------------------
class CPgCaseSearch : public CUiPage {
public:
    static constexpr int kTemplateId = 2417;
    explicit CPgCaseSearch(CaseWizardResult& result) : CUiPage(kTemplateId), m_result(result) {}
    ~CPgCaseSearch() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnOK() override;

    void Go();
    void Stop();
    void Browse();
    void RememberFolder();
    void SetFolder(const std::wstring& folder);
    void SetSearchText(const std::wstring& text);
    std::wstring SearchText() const;
    std::wstring StatusText() const;
    bool IsFinished() const { return m_finished; }
    int RowCount() const;
    std::wstring RowPath(int row) const;
    std::vector<std::wstring> RowCells(int row) const;
    void SelectRow(int row);
    void DoubleClick();
    CThreadSearchDosseks* Thread() const { return m_thread.get(); }

    LRESULT OnSearching(WPARAM index, CaseSearch::SearchingPayload* name);
    LRESULT OnFileDone(WPARAM index, CaseSearch::FileDonePayload* record);

private:
    int SelectedRow() const;
    void SetStatus(const std::wstring& text, bool error);
    CaseWizardResult& m_result;
    std::unique_ptr<CThreadSearchDosseks> m_thread;
    unsigned m_search = 0; // the number of the search the list shows
    std::vector<std::wstring> m_rowPaths;
    std::wstring m_errorText;
    bool m_finished = false;
    int m_headerColumn = -1;
    bool m_headerAscending = true;
    DECLARE_MESSAGE_MAP()
};

// ---- server case list (1347) ------------------------------------------------------------
class CCaseSelectExplorerPg : public CUiPage, public IServerCasePage {
public:
    static constexpr int kTemplateId = 1347;
    explicit CCaseSelectExplorerPg(CaseWizardResult& result);
    ~CCaseSelectExplorerPg() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;

    bool Connect();
    void FillInboxList();
    void FillCaseList(bool keepSelection);
    int SelectCaseByKey(const std::wstring& key);
    void UpdateControls();
    void MoveFocusOff(wxWindow* leaving);
    void OnInboxSelChange();
    bool IsConnected() const { return m_bConnected; }
    const CInboxModel& Inbox() const { return m_inbox; }

    // IServerCasePage
    bool GetSelectedCaseMetadata(ServerCaseMetadata& metadata) override;
    std::wstring GetCacheFolder() override { return m_strCacheFolder; }
    void RefillCaseList() override;
    void RefillInboxList() override { FillInboxList(); }
    void EndWizardWithCase(const std::wstring& localPath, const std::wstring& serverName,
                           const std::wstring& caseId) override;

    // The connect dialog's run (tests replace it): true when it connected.
    std::function<bool(CaseConnect::ConnectFields& fields)> runConnectDialog;

    // The row under the mouse, drawn black on silver; -1 for none.
    void SetHotRow(long row);
    long HotRow() const { return m_hotRow; }

private:
    int SelectedRow() const;
    CaseWizardResult& m_result;
    std::wstring m_strServerId, m_strUserId, m_strCancelCaption, m_strCacheFolder, m_strSelectedKey;
    bool m_bConnected = false;
    bool m_bInitialising = false;
    long m_hotRow = -1;
    CInboxModel m_inbox;
    std::vector<std::pair<std::wstring, std::wstring>> m_inboxList;
    std::unique_ptr<CServerCaseActions> m_actions;
};

// ---- case manager (1354) ----------------------------------------------------------------
class kCaseManageDlg : public CUiDialog {
public:
    static constexpr int kTemplateId = 1354;
    // groups: the formset master's form groups (empty without a master); caseForms: the
    // case's form list, replaced on OK.
    // document: the case whose forms are managed (previews of its master's forms).
    // hasFormsetMaster: false when the case's formset master was not found (the label
    // keeps its caption).
    kCaseManageDlg(std::vector<kFormGroup> groups, std::vector<kActiveFormGroup>& caseForms,
                   std::wstring masterDescription = {}, std::wstring masterVersion = {},
                   CDossekDoc* document = nullptr, bool hasFormsetMaster = true);
    ~kCaseManageDlg() override;

    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnControlCommand(int id) override;
    const CaseSelect::FormList& Forms() const { return m_forms; }
    const CaseSelect::FormList& Contents() const { return m_contents; }
    void SelectForm(int index);
    void SelectContents(int index);
    const kDrawing* PreviewDrawing() const;

private:
    void UpdateButtons();
    void SyncLists();
    std::vector<kFormGroup> m_groups;
    std::vector<kActiveFormGroup>& m_caseForms;
    std::wstring m_description, m_version;
    CDossekDoc* m_document;
    bool m_hasMaster;
    CaseSelect::FormList m_forms, m_contents;
    kDrawingWnd* m_previewWnd = nullptr;
    std::unique_ptr<kDrawing> m_preview;
};

// ---- formset selection (40522) ------------------------------------------------------------
class CDlgStartupFormsetSelection : public CUiDialog {
public:
    static constexpr int kTemplateId = 40522;
    CDlgStartupFormsetSelection() : CUiDialog(kTemplateId) {}

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnControlCommand(int id) override;
    wxTreeCtrl* Tree() const;
    // Checks or unchecks an item and synchronises its category, as a click does.
    void SetChecked(const wxTreeItemId& item, bool checked);
    bool IsChecked(const wxTreeItemId& item) const;
    const std::wstring& HiddenList() const { return m_hidden; }
    // The picture across the top of the dialog; not ok when its file is missing.
    const wxBitmap& Banner() const { return m_banner; }
    static constexpr wchar_t kBannerFile[] = L"DialogBanner.png";
    void DrawBanner(wxDC& dc) const;

private:
    void Sync(const wxTreeItemId& item);
    void OnTreeClick(wxMouseEvent& event);
    void OnPaintBanner(wxPaintEvent& event);
    std::vector<CaseSelect::FormsetCategory> m_categories;
    std::wstring m_hidden;
    wxBitmap m_banner;
};

// ---- connect (10021) ----------------------------------------------------------------------
class CDossekExplorerConnectDlg : public CUiDialog {
public:
    static constexpr int kTemplateId = 10021;
    explicit CDossekExplorerConnectDlg(CDossekCloud* cloud) : CUiDialog(kTemplateId), m_cloud(cloud) {}

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    bool OnControlCommand(int id) override;
    void VerifyConnection();
    CaseConnect::ConnectFields m_fields;

private:
    void UpdateButtons();
    CDossekCloud* m_cloud;
};

} // namespace ui
