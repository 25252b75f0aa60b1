/*
 * Runs the four-page case wizard and the dialogs that manage a case's forms, choose which formsets
 * are offered and connect to a server. Settings, cloud, formset and preview providers come from
 * one shared CaseWizardServices object, and code here copes with missing ones. In the two form
 * pickers, a list event stores the selection in a FormList model, CaseSelect functions change the
 * models, and SyncLists and UpdateButtons then bring the controls back in line. The models lead
 * and the list boxes mirror them, so a changed model needs both calls. Preview windows hold a raw
 * pointer to a drawing their dialog keeps.
 */
#include "ui/caseservice/case_wizard.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <gtk/gtk.h>

#include "caseservice/dossek_cloud.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/views/drawing_wnd.h"

namespace ui {

namespace {

// Stands in while no services are set, so callers test single members for null and not the whole
// object.
CaseWizardServices g_noCaseWizardServices;
CaseWizardServices* g_caseWizardServices = nullptr;

constexpr int kWizardCaption = 6662;

// Page 2434's controls.
enum : int {
    // kCaseManageDlg uses the list, button and preview ids of this set too, so its template has to
    // carry the same numbers for those controls.
    kNewLabel = 4248, kNewLibrary = 40579, kNewFormsetGroup = 5117, kNewFormsetList = 5038, kNewNext = 5063,
    kNewContentsGroup = 5119, kNewContentsOfFormset = 5118, kNewHelp = 5115, kNewChange = 4949,
    kNewFormsGroup = 5116, kNewFormsList = 4989, kNewAdd = 4996, kNewCaseGroup = 4988, kNewCaseList = 4991,
    kNewUp = 4955, kNewDown = 4962, kNewDelete = 4995, kNewPreviewGroup = 4155, kNewPreview = 4417,
};

// The move buttons' arrows, enabled and disabled.
constexpr int kUpIcon = 3039, kUpIconDisabled = 3063, kDownIcon = 3000, kDownIconDisabled = 3064;

// Without a settings manager the caller gets def back, as if the key had not been set.
std::wstring WizardSetting(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"")
{
    CSettingsMgr* s = GetCaseWizardServices().settings;
    return s ? s->GetProfileStringW(section, key, def) : std::wstring(def);
}

int WizardSettingInt(const wchar_t* section, const wchar_t* key, int def)
{
    CSettingsMgr* s = GetCaseWizardServices().settings;
    return s ? s->GetProfileIntW(section, key, def) : def;
}

// Puts the model's lines into a list box, keeping its selection.
void WizardFillListBox(wxListBox* box, const CaseSelect::FormList& list)
{
    if (!box)
        return;
    wxArrayString items;
    for (const CaseSelect::FormListEntry& e : list.entries)
        items.Add(wxString(e.text));
    // Set drops the selection and rebuilds the rows, so it runs only when a line differs. The
    // selection is then restored from the model; setting it in code sends no wxEVT_LISTBOX, so the
    // handlers are not entered again.
    if (box->GetStrings() != items)
        box->Set(items);
    if (list.HasSelection())
        box->SetSelection(list.selection);
    else if (box->GetSelection() != wxNOT_FOUND)
        box->SetSelection(wxNOT_FOUND);
}

// Ids the host has no control for are passed over.
void WizardShow(CTemplateHost& host, std::initializer_list<int> ids, bool show)
{
    for (int id : ids)
        if (wxWindow* w = host.GetDlgItem(id))
            w->Show(show);
}

void WizardEnable(CTemplateHost& host, int id, bool enable)
{
    if (wxWindow* w = host.GetDlgItem(id))
        w->Enable(enable);
}

void WizardSetText(CTemplateHost& host, int id, const std::wstring& text)
{
    if (wxWindow* w = host.GetDlgItem(id))
        if (w->GetLabel() != wxString(text))
            w->SetLabel(wxString(text));
}

// Derives the button states from the two models alone. The command handlers ask UpdateFormButtons
// again before they act, so what a button shows and what a command permits follow the same rule.
CaseSelect::FormButtons WizardApplyButtons(CTemplateHost& host, const CaseSelect::FormList& forms,
                                           const CaseSelect::FormList& contents)
{
    const CaseSelect::FormButtons b = CaseSelect::UpdateFormButtons(forms, contents);
    WizardEnable(host, kNewAdd, b.add);
    WizardEnable(host, kNewUp, b.moveUp);
    WizardEnable(host, kNewDown, b.moveDown);
    // The arrows take their grey look while disabled.
    SetButtonIcon(dynamic_cast<wxButton*>(host.GetDlgItem(kNewUp)), kUpIcon, kUpIconDisabled, !b.moveUp);
    SetButtonIcon(dynamic_cast<wxButton*>(host.GetDlgItem(kNewDown)), kDownIcon, kDownIconDisabled, !b.moveDown);
    WizardEnable(host, kNewDelete, b.remove);
    return b;
}

// The preview window in its empty state.
void WizardClearPreview(kDrawingWnd* wnd)
{
    // A caller that also frees the kept drawing has to do this first, because the window has just
    // a raw pointer to it.
    if (!wnd)
        return;
    wnd->m_drawing = nullptr;
    wnd->m_background = 0xFFFFFF;
    wnd->m_margin = 10;
    wnd->Show();
    wnd->InvalidateRect(nullptr);
}

// Shows the group's form in the preview window and titles the preview group with the
// group's label and the form's description. A new form replaces the kept one; without
// one the window is emptied and the kept form stays.
void WizardPreviewForm(CTemplateHost& host, kDrawingWnd* wnd, const kFormGroup& group, CDossekDoc* document,
                       std::unique_ptr<kDrawing>& kept)
{
    if (!wnd)
        return;
    const CaseWizardServices& services = GetCaseWizardServices();
    // A missing provider and a provider that returns no form end the same way, with an emptied
    // window and an untouched caption.
    std::unique_ptr<kDrawing> form = services.previewForm ? services.previewForm(group, document) : nullptr;
    if (!form) {
        WizardClearPreview(wnd);
        return;
    }
    wnd->m_drawing = form.get();
    wnd->m_background = 0xFFFFFF;
    wnd->m_erase = 1;
    // One average character: 4 horizontal dialog units.
    const RECT du = host.MapDialogRect(RECT{0, 0, 4, 0});
    // Four horizontal units are one average character width: a font averaging 8 pixels gives 4 * 8
    // / 4 = 8. The lower bound keeps a margin of 1 if the mapping yields 0.
    wnd->m_margin = std::max(1, int(du.right - du.left));
    const std::wstring description = form->GetProperty(19);
    WizardSetText(host, kNewPreviewGroup, description.empty() ? group.label : group.label + L": " + description);
    // The assignment frees the form shown before. The window was pointed at the new form above, so
    // it is not left with a freed drawing.
    kept = std::move(form);
    wnd->Show();
    wnd->InvalidateRect(nullptr);
}

// The lambda holds out by reference and fills it when the control is created, so out must outlive
// the binding; both callers pass a member. The parent window p owns the created window.
void BindPreviewWindow(ControlBinder& binder, kDrawingWnd*& out)
{
    binder.Bind(kNewPreview, [&out](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                                    const DialogItem&) -> wxWindow* {
        out = new kDrawingWnd(p, wxId, pos, size);
        return out;
    });
}

} // namespace

void SetCaseWizardServices(CaseWizardServices* services) { g_caseWizardServices = services; }

CaseWizardServices& GetCaseWizardServices()
{
    return g_caseWizardServices ? *g_caseWizardServices : g_noCaseWizardServices;
}

void EnableSheetOk(wxWindow* page, bool enable)
{
    // Climbs the parents because a page need not be a direct child of the sheet. A null page, or
    // one outside a CUiSheet, changes nothing.
    for (wxWindow* w = page ? page->GetParent() : nullptr; w; w = w->GetParent())
        if (auto* sheet = dynamic_cast<CUiSheet*>(w)) {
            if (wxWindow* ok = sheet->OkButton())
                ok->Enable(enable);
            return;
        }
}

// ---- the sheet ------------------------------------------------------------------------

CaseWizardPropSheet::CaseWizardPropSheet(CaseWizardResult& result)
    : CUiSheet(LoadResString(kWizardCaption), Style::Wizard), m_result(result), m_new(new CPgCaseNew(result)),
      m_onFile(new CPgCaseOnFile(result)), m_explorer(new CCaseSelectExplorerPg(result)),
      m_search(new CPgCaseSearch(result))
{
    AddPage(m_new, -1, true);
    AddPage(m_onFile, -1, true);
    AddPage(m_explorer, -1, true);
    AddPage(m_search, -1, true);
    CDossekCloud* cloud = GetCaseWizardServices().cloud;
    // The start page depends on the selection setting and on a pending case path; without settings
    // or cloud these count as 0 and empty.
    SetStartPage(CaseSelect::WizardStartPage(WizardSettingInt(L"FormsetCustomSettings", L"HideFormsetsSelection", 0),
                                             cloud ? cloud->GetCaseToAdd() : std::wstring()));
}

// Runs after OK and Cancel alike, so the next wizard does not choose its start page by an old
// path.
CaseWizardPropSheet::~CaseWizardPropSheet()
{
    // The pending case path lives only while the wizard does.
    if (CDossekCloud* cloud = GetCaseWizardServices().cloud)
        cloud->SetCaseToAdd(L"");
}

void CaseWizardPropSheet::OnInitSheet()
{
    // OK is switched off before the active page is told, since that page's OnSetActive may switch
    // it on again. In the other order the page's decision would be lost.
    if (wxWindow* ok = OkButton())
        ok->Enable(false);
    if (CUiPage* p = ActivePage())
        p->OnSetActive();
}

bool RunCaseWizard(wxWindow* frame, CaseWizardResult& result)
{
    CaseWizardPropSheet sheet(result);
    const int r = sheet.DoModal(frame);
    // Pages write to result before OK as well, such as the page id in OnSetActive, so a caller
    // should use result only when this returns true.
    return r == 1;
}

// ---- new case ----------------------------------------------------------------------------

CPgCaseNew::CPgCaseNew(CaseWizardResult& result) : CUiPage(kTemplateId), m_result(result) {}

CPgCaseNew::~CPgCaseNew()
{
    // The members, m_preview among them, are destroyed after this body but before the base class
    // takes down the child windows. Detaching here keeps the window from pointing at a freed
    // drawing in between.
    if (m_previewWnd)
        m_previewWnd->m_drawing = nullptr;
}

void CPgCaseNew::DeclareControls(ControlBinder& binder)
{
    BindPreviewWindow(binder, m_previewWnd);
    // The formset's help: word-wrapped at the bottom of its box, "&" shown as typed.
    binder.Bind(kNewHelp, [](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem& item) -> wxWindow* {
        auto* help = new CColorStatic(p, wxId, pos, size);
        namespace lf = label_format;
        help->m_format = lf::kWordBreak | lf::kBottom | lf::kNoPrefix;
        if (item.title.kind == DialogName::Name)
            help->m_text = item.title.name;
        return help;
    });
}

const kDrawing* CPgCaseNew::PreviewDrawing() const { return m_previewWnd ? m_previewWnd->m_drawing : nullptr; }

bool CPgCaseNew::OnInitDialog()
{
    // Previews overwrite this caption, so the template's text is kept for MoveToForms to put back.
    if (wxWindow* g = GetDlgItem(kNewPreviewGroup))
        m_previewCaption = g->GetLabel().ToStdWstring();
    // For example, a list 400 pixels wide gets its tab stop at 400 * 85 / 100 = 340.
    if (auto* forms = GetDlgItem<wxListBox>(kNewFormsList)) {
        // The copy counts line up at 85% of the list's width.
        SetListTabStop(forms, forms->GetClientSize().GetWidth() * 85 / 100);
        forms->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { SelectForm(e.GetSelection()); });
        forms->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
            if (CaseSelect::UpdateFormButtons(m_forms, m_contents).add)
                Add();
        });
    }
    if (auto* contents = GetDlgItem<wxListBox>(kNewCaseList))
        contents->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { SelectContents(e.GetSelection()); });
    if (auto* list = GetDlgItem<wxListBox>(kNewFormsetList)) {
        list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { SelectFormset(e.GetSelection()); });
        list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { MoveToForms(); });
    }
    // Window ids are translated back to template ids before the switch. Buttons not listed are
    // skipped, so their events travel on to other handlers.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        switch (TemplateIdOfWindow(e.GetId())) {
        case kNewNext: MoveToForms(); break;
        case kNewAdd: Add(); break;
        case kNewUp: Move(-1); break;
        case kNewDown: Move(+1); break;
        case kNewDelete: Delete(); break;
        case kNewChange: BackToFormsets(); break;
        case kNewLibrary: {
            CDlgStartupFormsetSelection library;
            if (library.DoModal(this) == 1) {
                // This must come before the refill. It drops m_selected, an index into the formset
                // vector about to be replaced, and with a single formset left the refill goes
                // straight to the forms step, which a later call would undo.
                BackToFormsets();
                RefillFormsets();
            }
            break;
        }
        default: e.Skip();
        }
    });
    RefillFormsets();
    // Decided once, at opening. If the user then hides all formsets but one, the button stays and
    // the others can be brought back.
    WizardShow(*this, {kNewLibrary}, m_entries.size() >= 2);
    // Several formsets (or none): the page opens on the formset step with its instruction.
    if (!m_formsStep)
        BackToFormsets();
    return true;
}

void CPgCaseNew::RefillFormsets()
{
    if (auto* contents = GetDlgItem<wxListBox>(kNewContentsOfFormset))
        contents->Clear();
    WizardSetText(*this, kNewContentsGroup, LoadResString(2655));
    const CaseWizardServices& services = GetCaseWizardServices();
    m_formsets = services.installedFormsets ? services.installedFormsets() : std::vector<CaseSelect::FormsetInfo>{};
    m_entries = CaseSelect::PopulateFormsetList(
        m_formsets, WizardSetting(L"FormsetCustomSettings", L"HideFormsetFileNames"));
    // The list is sorted by description.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return GlobalUtil::CompareNoCase(a.description, b.description) < 0; });
    if (auto* list = GetDlgItem<wxListBox>(kNewFormsetList)) {
        list->Clear();
        for (const CaseSelect::FormsetListEntry& e : m_entries)
            list->Append(wxString(e.description));
        // The toolkit sorts by the user's collation: the entries follow the rows it made.
        std::vector<CaseSelect::FormsetListEntry> rows;
        // Marks entries already matched, so equal descriptions get a row each: with entries X, X,
        // Y the second X row passes over entry 0 and takes entry 1.
        std::vector<bool> taken(m_entries.size(), false);
        // SelectFormset and MoveToForms use a row number as an index into m_entries, so row n must
        // stand for entry n.
        for (unsigned row = 0; row < list->GetCount(); ++row) {
            const std::wstring text = list->GetString(row).ToStdWstring();
            for (size_t i = 0; i < m_entries.size(); ++i)
                if (!taken[i] && m_entries[i].description == text) {
                    taken[i] = true;
                    rows.push_back(m_entries[i]);
                    break;
                }
        }
        // The new order is taken only when each entry found its row; otherwise the sorted one
        // stays and no entry is lost.
        if (rows.size() == m_entries.size())
            m_entries = std::move(rows);
    }
    // With a single formset there is nothing to choose, so the formset step is passed over.
    if (m_entries.size() == 1) {
        // MoveToForms reads the list's selection, which this call sets, so the two can't be
        // swapped.
        SelectFormset(0);
        MoveToForms();
    } else {
        // The refilled list has no selection yet; SelectFormset enables the button once there is
        // one.
        WizardEnable(*this, kNewNext, false);
    }
}

void CPgCaseNew::SelectFormset(int listIndex)
{
    // Also called from RefillFormsets, where no click has set the row, so the list is brought in
    // line here.
    if (auto* list = GetDlgItem<wxListBox>(kNewFormsetList))
        if (list->GetSelection() != listIndex)
            list->SetSelection(listIndex);
    if (listIndex < 0 || size_t(listIndex) >= m_entries.size())
        return;
    WizardEnable(*this, kNewNext, true);
    // m_entries is sorted on its own, so a row is no index into m_formsets; the description links
    // the two.
    const int f = CaseSelect::FindFormsetByDescription(m_formsets, m_entries[size_t(listIndex)].description);
    if (f < 0)
        return;
    const CaseWizardServices& services = GetCaseWizardServices();
    // Used just to list the labels. MoveToForms fetches the groups again and builds the models
    // from them.
    const std::vector<kFormGroup> groups =
        services.formGroups ? services.formGroups(m_formsets[size_t(f)].fileName) : std::vector<kFormGroup>{};
    if (auto* contents = GetDlgItem<wxListBox>(kNewContentsOfFormset)) {
        contents->Clear();
        for (const kFormGroup& g : groups)
            if (g.showInManager)
                contents->Append(wxString(g.label));
    }
    WizardSetText(*this, kNewContentsGroup,
                  GlobalUtil::FormatPlaceholders(LoadResString(5829), {m_formsets[size_t(f)].description}));
}

void CPgCaseNew::MoveToForms()
{
    auto* list = GetDlgItem<wxListBox>(kNewFormsetList);
    const int sel = list ? list->GetSelection() : wxNOT_FOUND;
    // A double click can arrive with no row selected, and then the page stays on the formset step.
    if (sel == wxNOT_FOUND || size_t(sel) >= m_entries.size())
        return;
    const int f = CaseSelect::FindFormsetByDescription(m_formsets, m_entries[size_t(sel)].description);
    if (f < 0)
        return;
    m_selected = f;
    const CaseSelect::FormsetInfo& formset = m_formsets[size_t(f)];
    WizardSetText(*this, kNewLabel,
                  GlobalUtil::FormatPlaceholders(LoadResString(5828), {formset.description, formset.version}));
    // A formset without help text of its own gets the general string.
    WizardSetText(*this, kNewHelp, formset.wizardHelp.empty() ? LoadResString(5827) : formset.wizardHelp);
    const CaseWizardServices& services = GetCaseWizardServices();
    m_groups = services.formGroups ? services.formGroups(formset.fileName) : std::vector<kFormGroup>{};
    // Both fills precede RefreshFormCounts, which needs the case's contents to work out the copy
    // counts in the forms list.
    CaseSelect::FillFormList(m_forms, m_groups);
    CaseSelect::FillInitialContents(m_contents, m_groups);
    CaseSelect::RefreshFormCounts(m_forms, m_contents);
    // Sets m_formsStep, which UpdateButtons reads when it decides on the sheet's OK button, so it
    // has to run before that call.
    ShowStep(true);
    SyncLists();
    UpdateButtons();
    // The caption may still carry the title of a form previewed earlier.
    WizardSetText(*this, kNewPreviewGroup, m_previewCaption);
}

void CPgCaseNew::BackToFormsets()
{
    // The models are filled from m_groups, so all three are emptied together, and the list boxes
    // follow before anything else happens.
    m_forms = {};
    m_contents = {};
    m_groups.clear();
    m_selected = -1;
    SyncLists();
    // The window lets go of the drawing before reset frees it.
    if (m_preview) {
        WizardClearPreview(m_previewWnd);
        m_preview.reset();
    }
    WizardSetText(*this, kNewLabel, LoadResString(5826));
    ShowStep(false);
    // Set directly because UpdateButtons isn't called on this path: without a chosen formset there
    // are no contents to confirm.
    EnableSheetOk(this, false);
}

void CPgCaseNew::ShowStep(bool forms)
{
    m_formsStep = forms;
    WizardShow(*this, {kNewFormsetGroup, kNewFormsetList, kNewNext, kNewContentsGroup, kNewContentsOfFormset}, !forms);
    WizardShow(*this, {kNewHelp, kNewFormsGroup, kNewFormsList, kNewAdd, kNewCaseGroup, kNewCaseList, kNewUp, kNewDown,
                       kNewDelete, kNewPreviewGroup, kNewPreview},
               forms);
    // Going back makes sense only when there is another formset to change to.
    WizardShow(*this, {kNewChange}, forms && m_entries.size() >= 2);
    // The formset list reaches down to the forms list's bottom edge.
    wxWindow* list = GetDlgItem(kNewFormsetList);
    wxWindow* formsList = GetDlgItem(kNewFormsList);
    if (list && formsList) {
        const wxRect r = list->GetRect();
        const int bottom = formsList->GetRect().GetBottom();
        // GetBottom names the last row inside a rectangle, hence the + 1: with y = 20 and bottom =
        // 219 the height becomes 200. A bottom edge at or above the list's top is ignored, as it
        // would give no usable height.
        if (bottom > r.y && bottom != r.GetBottom())
            list->SetSize(r.x, r.y, r.width, bottom - r.y + 1);
    }
}

void CPgCaseNew::SyncLists()
{
    WizardFillListBox(GetDlgItem<wxListBox>(kNewFormsList), m_forms);
    WizardFillListBox(GetDlgItem<wxListBox>(kNewCaseList), m_contents);
}

void CPgCaseNew::UpdateButtons()
{
    WizardApplyButtons(*this, m_forms, m_contents);
    // OK needs the forms step and at least one form in the case.
    EnableSheetOk(this, m_formsStep && !m_contents.entries.empty());
}

void CPgCaseNew::SelectForm(int index)
{
    // Stored first, because both SelectedGroup and UpdateButtons work from the model's selection.
    // When no group belongs to it, the earlier preview stays.
    m_forms.selection = index;
    if (const kFormGroup* g = m_forms.SelectedGroup())
        WizardPreviewForm(*this, m_previewWnd, *g, nullptr, m_preview);
    UpdateButtons();
}

void CPgCaseNew::SelectContents(int index)
{
    m_contents.selection = index;
    UpdateButtons();
}

void CPgCaseNew::Add()
{
    // Asks the rule itself and not the button's state, since a double click reaches this method
    // without the button.
    if (!CaseSelect::UpdateFormButtons(m_forms, m_contents).add)
        return;
    CaseSelect::AddSelectedForm(m_forms, m_contents);
    CaseSelect::RefreshFormCounts(m_forms, m_contents);
    SyncLists();
    UpdateButtons();
}

void CPgCaseNew::Move(int delta)
{
    const CaseSelect::FormButtons b = CaseSelect::UpdateFormButtons(m_forms, m_contents);
    if ((delta < 0 && !b.moveUp) || (delta > 0 && !b.moveDown))
        return;
    // Moving changes the order but not the number of copies, so unlike Add and Delete no recount
    // is needed.
    CaseSelect::MoveSelectedForm(m_contents, delta);
    SyncLists();
    UpdateButtons();
}

void CPgCaseNew::Delete()
{
    if (!CaseSelect::UpdateFormButtons(m_forms, m_contents).remove)
        return;
    CaseSelect::DeleteSelectedForm(m_contents);
    CaseSelect::RefreshFormCounts(m_forms, m_contents);
    SyncLists();
    UpdateButtons();
}

bool CPgCaseNew::OnSetActive()
{
    // The pages share the sheet's OK button, so the state has to be set anew each time this page
    // comes to the front.
    UpdateButtons();
    // Records the page the user was last on, so the caller can tell which one the result belongs
    // to.
    m_result.pageId = kTemplateId;
    return CUiPage::OnSetActive();
}

// The chosen forms reach the result only here; edits made before a Cancel are not written.
void CPgCaseNew::OnOK() { CaseSelect::WriteNewCaseResult(m_result, m_contents); }

// ---- case manager -------------------------------------------------------------------------

kCaseManageDlg::kCaseManageDlg(std::vector<kFormGroup> groups, std::vector<kActiveFormGroup>& caseForms,
                               std::wstring masterDescription, std::wstring masterVersion, CDossekDoc* document,
                               bool hasFormsetMaster)
    : CUiDialog(kTemplateId), m_groups(std::move(groups)), m_caseForms(caseForms),
      m_description(std::move(masterDescription)), m_version(std::move(masterVersion)), m_document(document),
      m_hasMaster(hasFormsetMaster)
{
}

kCaseManageDlg::~kCaseManageDlg()
{
    // Detaches the window from m_preview for the same reason as in CPgCaseNew: the members go
    // before the child windows.
    if (m_previewWnd)
        m_previewWnd->m_drawing = nullptr;
}

void kCaseManageDlg::DeclareControls(ControlBinder& binder) { BindPreviewWindow(binder, m_previewWnd); }

const kDrawing* kCaseManageDlg::PreviewDrawing() const { return m_previewWnd ? m_previewWnd->m_drawing : nullptr; }

bool kCaseManageDlg::OnInitDialog()
{
    CaseSelect::FillFormList(m_forms, m_groups);
    // Starts from the forms the case already has, where the new-case page starts from the
    // formset's initial contents.
    CaseSelect::FillManagerContents(m_contents, m_groups, m_caseForms);
    CaseSelect::RefreshFormCounts(m_forms, m_contents);
    // Without a master the control keeps the template's text.
    if (m_hasMaster)
        WizardSetText(*this, 5055, GlobalUtil::FormatPlaceholders(LoadResString(5828), {m_description, m_version}));
    if (auto* forms = GetDlgItem<wxListBox>(kNewFormsList)) {
        // The copy counts line up at 85% of the list's width.
        SetListTabStop(forms, forms->GetClientSize().GetWidth() * 85 / 100);
        forms->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { SelectForm(e.GetSelection()); });
        // Routed through the button's command, so a double click gets the same check, recount and
        // refresh.
        forms->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnControlCommand(kNewAdd); });
    }
    // For example, a list 200 pixels wide gets its stop at 250, 50 pixels past its edge.
    if (auto* contents = GetDlgItem<wxListBox>(kNewCaseList)) {
        // The group id after the tab lies beyond the visible width.
        SetListTabStop(contents, contents->GetClientSize().GetWidth() * 125 / 100);
        contents->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { SelectContents(e.GetSelection()); });
    }
    SyncLists();
    UpdateButtons();
    return true;
}

void kCaseManageDlg::SyncLists()
{
    WizardFillListBox(GetDlgItem<wxListBox>(kNewFormsList), m_forms);
    WizardFillListBox(GetDlgItem<wxListBox>(kNewCaseList), m_contents);
}

void kCaseManageDlg::UpdateButtons()
{
    WizardApplyButtons(*this, m_forms, m_contents);
    // Id 1 is the OK button; a case without forms can't be confirmed.
    WizardEnable(*this, 1, !m_contents.entries.empty());
}

void kCaseManageDlg::SelectForm(int index)
{
    m_forms.selection = index;
    // The preview is given the case's document, whereas the new-case page passes null.
    if (const kFormGroup* g = m_forms.SelectedGroup())
        WizardPreviewForm(*this, m_previewWnd, *g, m_document, m_preview);
    UpdateButtons();
}

void kCaseManageDlg::SelectContents(int index)
{
    m_contents.selection = index;
    UpdateButtons();
}

bool kCaseManageDlg::OnControlCommand(int id)
{
    // Evaluated once, before any change. A command the rule forbids still returns true and just
    // refreshes the controls; false is kept for ids that aren't handled here.
    const CaseSelect::FormButtons b = CaseSelect::UpdateFormButtons(m_forms, m_contents);
    switch (id) {
    case kNewAdd:
        if (b.add) {
            CaseSelect::AddSelectedForm(m_forms, m_contents);
            CaseSelect::RefreshFormCounts(m_forms, m_contents);
        }
        break;
    case kNewUp:
        if (b.moveUp)
            CaseSelect::MoveSelectedForm(m_contents, -1);
        break;
    case kNewDown:
        if (b.moveDown)
            CaseSelect::MoveSelectedForm(m_contents, +1);
        break;
    case kNewDelete:
        if (b.remove) {
            CaseSelect::DeleteSelectedForm(m_contents);
            CaseSelect::RefreshFormCounts(m_forms, m_contents);
        }
        break;
    default: return false;
    }
    SyncLists();
    UpdateButtons();
    return true;
}

void kCaseManageDlg::OnOK()
{
    // Repeats the button's condition, so the dialog stays open even if OK is reached another way.
    if (m_contents.entries.empty())
        return;
    // The form list is replaced here in one assignment, so leaving by Cancel keeps the old one.
    m_caseForms = CaseSelect::ManagerFormList(m_contents);
    EndDialog(1);
}

// ---- formset selection ----------------------------------------------------------------------

namespace {

constexpr int kSelectTree = 2771;

// Item data of the tree: the entry's category and index.
struct FormsetTreeData : wxTreeItemData {
    FormsetTreeData(size_t c, size_t e) : category(c), entry(e) {}
    // Positions in m_categories and in that category's entries, needed because the tree shows both
    // in another order. They hold only while m_categories isn't rebuilt. For a category item,
    // entry is 0 and isn't read.
    size_t category, entry;
};

// wxTreeCtrl takes an item's state as the index of its state image, so the values must match the
// order of the images.
enum : int { kTreeUnchecked = 0, kTreeChecked = 1 };

} // namespace

wxTreeCtrl* CDlgStartupFormsetSelection::Tree() const { return GetDlgItem<wxTreeCtrl>(kSelectTree); }

bool CDlgStartupFormsetSelection::IsChecked(const wxTreeItemId& item) const
{
    // A missing tree or an invalid item counts as unchecked.
    wxTreeCtrl* tree = Tree();
    return tree && item.IsOk() && tree->GetItemState(item) == kTreeChecked;
}

bool CDlgStartupFormsetSelection::OnInitDialog()
{
    {
        const std::wstring banner = FileUtil::GetInstallFolder() + L"/" + kBannerFile;
        if (FileUtil::FileExists(banner)) {
            // The handler list is shared by the whole program, so the handler is added only if
            // absent; wxImage then owns it.
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                wxImage::AddHandler(new wxPNGHandler);
            wxLogNull quiet;  // an unreadable picture only leaves the top empty
            wxImage picture;
            if (picture.LoadFile(wxString(banner), wxBITMAP_TYPE_PNG))
                m_banner = wxBitmap(picture);
        }
        // Without a picture the handler isn't bound and the dialog paints as usual.
        if (m_banner.IsOk())
            Bind(wxEVT_PAINT, &CDlgStartupFormsetSelection::OnPaintBanner, this);
    }
    WizardSetText(*this, 2770, LoadResString(2654) + L" " + LoadResString(2653));
    m_hidden = WizardSetting(L"FormsetCustomSettings", L"HideFormsetFileNames");
    const CaseWizardServices& services = GetCaseWizardServices();
    m_categories = CaseSelect::GroupFormsetsByCategory(
        services.installedFormsets ? services.installedFormsets() : std::vector<CaseSelect::FormsetInfo>{},
        LoadResString(40524));
    wxTreeCtrl* tree = Tree();
    if (!tree)
        return true;
    tree->DeleteAllItems();
    const wxTreeItemId root = tree->AddRoot(L"");
    // Categories and their formsets in alphabetical order, letter case aside.
    auto alphabetical = [](size_t count, auto&& text) {
        // Sorts positions and leaves the elements where they are, so the indices kept as item data
        // stay valid: the names "b", "A" give the order 1, 0.
        std::vector<size_t> order(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return GlobalUtil::CompareNoCase(text(a), text(b)) < 0; });
        return order;
    };
    for (size_t c : alphabetical(m_categories.size(), [this](size_t i) { return m_categories[i].name; })) {
        const CaseSelect::FormsetCategory& cat = m_categories[c];
        const wxTreeItemId top = tree->AppendItem(root, wxString(cat.name), -1, -1, new FormsetTreeData(c, 0));
        tree->SetItemState(top, kTreeUnchecked);
        for (size_t i : alphabetical(cat.entries.size(), [&cat](size_t e) { return cat.entries[e].description; })) {
            const bool visible = CaseSelect::IsFormsetVisible(m_hidden, cat.entries[i]);
            // An entry named like its category gets no child item; the category's own check mark
            // stands for it.
            if (cat.entries[i].description == cat.name) {
                if (visible)
                    tree->SetItemState(top, kTreeChecked);
                continue;
            }
            const wxTreeItemId child =
                tree->AppendItem(top, wxString(cat.entries[i].description), -1, -1, new FormsetTreeData(c, i));
            // A visible child also checks its category, the same rule Sync applies after a click.
            tree->SetItemState(child, visible ? kTreeChecked : kTreeUnchecked);
            if (visible)
                tree->SetItemState(top, kTreeChecked);
        }
    }
    tree->Bind(wxEVT_LEFT_DOWN, &CDlgStartupFormsetSelection::OnTreeClick, this);
    return true;
}

void CDlgStartupFormsetSelection::OnPaintBanner(wxPaintEvent&)
{
    // wxWidgets requires a wxPaintDC to be created in a paint handler, whether or not anything is
    // drawn.
    wxPaintDC dc(this);
    DrawBanner(dc);
}

void CDlgStartupFormsetSelection::DrawBanner(wxDC& dc) const
{
    if (!m_banner.IsOk())
        return;
    // At the layout's leading corner at its own size, never mirrored.
    int x = 0;
    // A mirrored context would flip the picture, so it is turned back to left-to-right and the
    // right edge is worked out by hand: a client width of 600 and a banner of 200 give x = 400.
    if (GetLayoutDirection() == wxLayout_RightToLeft) {
        dc.SetLayoutDirection(wxLayout_LeftToRight);
        x = GetClientSize().x - m_banner.GetWidth();
    }
    dc.DrawBitmap(m_banner, x, 0, true);
}

void CDlgStartupFormsetSelection::OnTreeClick(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = Tree()->HitTest(event.GetPosition(), flags);
    // A click on the check mark toggles it and ends here, so it doesn't also select the item.
    // Other clicks go on to the tree for selecting and expanding.
    if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEMSTATEICON)) {
        SetChecked(item, !IsChecked(item));
        return;
    }
    event.Skip();
}

void CDlgStartupFormsetSelection::SetChecked(const wxTreeItemId& item, bool checked)
{
    if (wxTreeCtrl* tree = Tree(); tree && item.IsOk()) {
        tree->SetItemState(item, checked ? kTreeChecked : kTreeUnchecked);
        // Sync writes states straight to the tree and doesn't call SetChecked, so the two don't
        // recurse.
        Sync(item);
    }
}

void CDlgStartupFormsetSelection::Sync(const wxTreeItemId& item)
{
    wxTreeCtrl* tree = Tree();
    const wxTreeItemId parent = tree->GetItemParent(item);
    // The tree has two levels below its hidden use of a root: an item directly under the root is a
    // category, and others are formsets.
    if (parent == tree->GetRootItem()) {
        // A category gives its state to its children.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
            tree->SetItemState(c, tree->GetItemState(item));
        // Opened so the user sees which formsets the change reached.
        if (tree->ItemHasChildren(item))
            tree->Expand(item);
        return;
    }
    // A category is checked while at least one child is. With two children, unchecking one leaves
    // it checked; unchecking the other clears it.
    bool any = false;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie))
        any = any || tree->GetItemState(c) == kTreeChecked;
    tree->SetItemState(parent, any ? kTreeChecked : kTreeUnchecked);
}

bool CDlgStartupFormsetSelection::OnControlCommand(int id)
{
    wxTreeCtrl* tree = Tree();
    if (!tree || (id != 5000 && id != 5001))
        return false;
    if (id == 5000)
        m_hidden.clear();
    wxTreeItemIdValue cookie;
    const wxTreeItemId root = tree->GetRootItem();
    // Setting the categories is enough, as Sync hands their state down to the children. Id 5000
    // checks them and 5001 unchecks them.
    for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk(); c = tree->GetNextChild(root, cookie))
        SetChecked(c, id == 5000);
    if (id == 5000) {
        // Expanding the categories can move the view, so it returns to the first one.
        wxTreeItemIdValue first;
        if (wxTreeItemId c = tree->GetFirstChild(root, first); c.IsOk())
            tree->ScrollTo(c);
    }
    return true;
}

void CDlgStartupFormsetSelection::OnOK()
{
    wxTreeCtrl* tree = Tree();
    // Points into m_categories, which doesn't change while this method runs.
    std::vector<const CaseSelect::FormsetCategoryEntry*> unchecked;
    int checkedTop = 0;
    if (tree) {
        wxTreeItemIdValue cookie;
        const wxTreeItemId root = tree->GetRootItem();
        for (wxTreeItemId top = tree->GetFirstChild(root, cookie); top.IsOk(); top = tree->GetNextChild(root, cookie)) {
            auto* data = static_cast<FormsetTreeData*>(tree->GetItemData(top));
            const CaseSelect::FormsetCategory& cat = m_categories[data->category];
            // An unchecked category adds its first entry itself, which covers a category that has
            // no child items.
            if (IsChecked(top))
                ++checkedTop;
            else if (!cat.entries.empty())
                unchecked.push_back(&cat.entries[0]);
            wxTreeItemIdValue inner;
            for (wxTreeItemId c = tree->GetFirstChild(top, inner); c.IsOk(); c = tree->GetNextChild(top, inner))
                if (!IsChecked(c)) {
                    auto* d = static_cast<FormsetTreeData*>(tree->GetItemData(c));
                    const CaseSelect::FormsetCategoryEntry* e = &cat.entries[d->entry];
                    // That first entry may also have a child item. With entries A and B both
                    // unchecked, the category adds A, the child A is found and passed over, and B
                    // is added once.
                    if (std::find(unchecked.begin(), unchecked.end(), e) == unchecked.end())
                        unchecked.push_back(e);
                }
        }
    }
    // At least one category must stay checked; otherwise the dialog remains open and nothing is
    // saved. A missing tree ends here too, as the count stays 0.
    if (checkedTop == 0) {
        AppMessage(LoadResString(40525), 0x40 /* MB_ICONINFORMATION */);
        return;
    }
    m_hidden = CaseSelect::BuildHiddenList(unchecked);
    // The same key is read by RefillFormsets, so the new choice takes effect at its next refill.
    if (CSettingsMgr* s = GetCaseWizardServices().settings)
        s->WriteProfileStringW(L"FormsetCustomSettings", L"HideFormsetFileNames", m_hidden);
    EndDialog(1);
}

// ---- connect ------------------------------------------------------------------------------

namespace {
enum : int { kConnServer = 6312, kConnName = 6318, kConnUser = 6314, kConnPassword = 6317, kConnStatus = 6321,
             kConnVerify = 6315 };
} // namespace

// Serves both directions: UpdateData(true) reads the controls into m_fields, and UpdateData(false)
// shows m_fields in them.
void CDossekExplorerConnectDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kConnServer, m_fields.serverId);
    DDX_Text(dx, kConnName, m_fields.serverName);
    DDX_Text(dx, kConnUser, m_fields.userId);
    DDX_Text(dx, kConnPassword, m_fields.password);
    DDX_Text(dx, kConnStatus, m_fields.status);
}

bool CDossekExplorerConnectDlg::OnInitDialog()
{
    // Settings fill only blank fields, so values handed to the dialog win.
    if (m_fields.serverId.empty())
        m_fields.serverId = WizardSetting(L"Explorer", L"IP");
    if (m_fields.userId.empty())
        m_fields.userId = WizardSetting(L"Explorer", L"UserId");
    if (m_cloud && !m_fields.serverId.empty()) {
        m_cloud->SetServerId(m_fields.serverId);
        // The server is asked only when the cloud object has no name for it yet.
        if (m_cloud->GetServerName().empty())
            m_cloud->GetNameFromServer();
        m_fields.serverName = m_cloud->GetServerName();
    }
    // Runs before the text handlers are bound, so filling the fields can't set them off and clear
    // the server name just looked up.
    UpdateData(false);
    // The password shows as "*" rather than the toolkit's default character.
    if (auto* password = GetDlgItem<wxTextCtrl>(kConnPassword))
        if (GtkWidget* entry = password->GetHandle(); entry && GTK_IS_ENTRY(entry))
            gtk_entry_set_invisible_char(GTK_ENTRY(entry), '*');
    auto edited = [this](int id) {
        if (auto* edit = GetDlgItem<wxTextCtrl>(id))
            edit->Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) {
                auto text = [this](int i) {
                    auto* e = GetDlgItem<wxTextCtrl>(i);
                    return e ? e->GetValue().ToStdWstring() : std::wstring();
                };
                if (id == kConnServer) {
                    // The name belongs to the id that was there before, so the first edit of the
                    // id discards it until the server is asked again.
                    m_fields.serverName.clear();
                    if (auto* name = GetDlgItem<wxTextCtrl>(kConnName))
                        name->ChangeValue(L"");
                    m_fields.serverId = text(kConnServer);
                } else if (id == kConnUser) {
                    m_fields.userId = text(kConnUser);
                } else {
                    m_fields.password = text(kConnPassword);
                }
                // Each edit is copied to m_fields first, because CanConnect judges those fields
                // and not the controls.
                UpdateButtons();
            });
    };
    edited(kConnServer);
    edited(kConnUser);
    edited(kConnPassword);
    UpdateButtons();
    return true;
}

void CDossekExplorerConnectDlg::UpdateButtons()
{
    const bool can = CaseConnect::CanConnect(m_fields);
    WizardEnable(*this, 1, can);
    WizardEnable(*this, kConnVerify, can);
}

void CDossekExplorerConnectDlg::VerifyConnection()
{
    // Shows the busy cursor until the method returns, on the early exit as well.
    wxBusyCursor wait;
    UpdateData(true);
    if (!m_cloud) {
        // Cleared so that OnOK doesn't close the dialog on the strength of an earlier success.
        m_fields.connected = false;
        return;
    }
    // The callback shows the status from inside the call, before the final UpdateData.
    CaseConnect::VerifyConnection(*m_cloud, m_fields, [this] {
        if (auto* status = GetDlgItem<wxTextCtrl>(kConnStatus))
            status->ChangeValue(wxString(m_fields.status));
        // Update repaints at once; a plain refresh would wait for the event loop, which doesn't
        // run during the call.
        if (wxWindow* name = GetDlgItem(kConnName))
            name->Update();
    });
    UpdateData(false);
}

bool CDossekExplorerConnectDlg::OnControlCommand(int id)
{
    if (id != kConnVerify)
        return false;
    VerifyConnection();
    // Verification works on m_fields, so the button states are worked out again afterwards.
    UpdateButtons();
    return true;
}

void CDossekExplorerConnectDlg::OnOK()
{
    // Verifies again even after a successful Verify, since the fields may have been edited since.
    // On failure the dialog stays open with the status shown.
    VerifyConnection();
    if (m_fields.connected)
        EndDialog(1);
    else
        UpdateButtons();
}

} // namespace ui
