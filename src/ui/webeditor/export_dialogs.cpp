/*
 * Runs two save dialogs, one for exporting a diagram and one for saving it as a template, plus the
 * image options dialog opened from the first. The export dialog copies its stored options into the
 * options dialog and takes them back only on OK; its own result is a path with the extension
 * completed, and it writes no file. The template dialog adds fields to the GTK chooser and does
 * its work while still open: on OK it reads and checks the fields, puts them in the diagram's
 * metadata, saves the diagram and registers it.
 */
#include "ui/webeditor/export_dialogs.h"

#include <cwchar>
#include <filesystem>

#include <gtk/gtk.h>

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/textctrl.h>

#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "ui/base/controls.h"
#include "ui/base/task_dialog.h"
#include "ui/webeditor/core/editor_host_rules.h"
#include "core/fs_path.h"

namespace ui {

namespace {

constexpr uint32_t kExclamationBox = 0x30;  // OK box with the exclamation icon
constexpr int kWidthSpin = 4135, kHeightSpin = 4131, kMarginSpin = 4133, kJpegSpin = 4134;
constexpr int kJpegEdit = 4094, kJpegGroup = 40909, kResolutionBox = 4180, kMarkersCheck = 41040;

// The options button of the export's save dialog.
class ExportOptionsHook : public wxFileDialogCustomizeHook {
public:
    // Both objects are held by reference and used when the button is pressed, so they must outlive
    // the hook.
    ExportOptionsHook(FileDlgExportDgm& owner, wxFileDialog& dialog) : m_owner(owner), m_dialog(dialog) {}
    void AddCustomControls(wxFileDialogCustomize& customizer) override
    {
        wxFileDialogButton* button = customizer.AddButton(wxString(LoadResString(40910)));
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The index is negative while no filter is selected; that is treated as the first
            // type.
            m_owner.RunImageOptions(&m_dialog, std::max(0, m_dialog.GetCurrentlySelectedFilterIndex()));
        });
    }

private:
    FileDlgExportDgm& m_owner;
    wxFileDialog& m_dialog;
};

// Turns a filter's pattern list into extensions with their dot: "*.jpg;*.jpeg" gives ".jpg" and
// ".jpeg". Patterns that name no definite extension, such as "*.*", are dropped.
std::vector<std::wstring> PatternExtensions(const std::wstring& patterns)
{
    std::vector<std::wstring> out;
    size_t start = 0;
    // The last piece has no semicolon after it, so its end is set to the text's size and the next
    // start lies one past that, which ends the loop.
    while (start <= patterns.size()) {
        size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos)
            end = patterns.size();
        std::wstring p = patterns.substr(start, end - start);
        if (p.rfind(L"*.", 0) == 0 && p.size() > 2 && p.find(L'*', 1) == std::wstring::npos)
            out.push_back(p.substr(1));
        start = end + 1;
    }
    return out;
}

} // namespace

// Keeps a path whose extension is one of the type's, ignoring case, and otherwise appends the
// type's first one. With "*.jpg;*.jpeg", "a.JPEG" stays as it is and "a.v2" becomes "a.v2.jpg",
// since an unknown ending is treated as part of the name.
std::wstring WithTypeExtension(const std::wstring& path, const std::wstring& patterns)
{
    const std::vector<std::wstring> extensions = PatternExtensions(patterns);
    if (path.empty() || extensions.empty())
        return path;
    const std::wstring ext = FileUtil::FromFsPath(FileUtil::FsPathOf(path).extension());
    for (const std::wstring& e : extensions)
        if (GlobalUtil::EqualsNoCase(ext, e))
            return path;
    return path + extensions.front();
}

// ---- image options ----

CUpDownCtrl* CImageExportDlg::Spin(int id) const { return GetDlgItem<CUpDownCtrl>(id); }

// The first type in the save dialog's list has no JPEG quality. For any other index the field is
// shown and OnOK checks it.
bool CImageExportDlg::JpegShown() const { return formatIndex != 0; }

bool CImageExportDlg::OnInitDialog()
{
    // The JPEG spin counts in whole tenths from 0 to 10 while the text is a fraction, so ".75"
    // becomes 7.5 and is cut to 7.
    const struct {
        int id, low, high, pos, step;
    } spins[] = {{kWidthSpin, webeditor::kMinImageSide, webeditor::kMaxImageSide, width, 100},
                 {kHeightSpin, webeditor::kMinImageSide, webeditor::kMaxImageSide, height, 100},
                 {kMarginSpin, webeditor::kMinMargin, webeditor::kMaxMargin, margin, 10},
                 {kJpegSpin, 0, 10, int(std::wcstod(jpegQuality.c_str(), nullptr) * 10), 1}};
    for (const auto& s : spins)
        if (CUpDownCtrl* spin = Spin(s.id)) {
            spin->SetAccel(s.step);
            spin->SetRange32(s.low, s.high);
            spin->SetPos32(s.pos);
        }
    // The quality is a fraction, so a spin step goes through a rule that yields the new text. The
    // handler writes that text to the member and the edit field itself and returns false; when the
    // rule yields nothing it returns true and changes nothing.
    if (CUpDownCtrl* jpeg = Spin(kJpegSpin))
        jpeg->onDelta = [this](int32_t pos, int32_t delta) {
            const std::optional<std::string> text = webeditor::JpegQualityAfterSpin(pos, delta);
            if (!text)
                return true;
            jpegQuality = Unicode::FromUtf8(*text);
            // ChangeValue sets the text without sending a text-changed event, which SetValue would
            // do.
            if (auto* edit = GetDlgItem<wxTextCtrl>(kJpegEdit))
                edit->ChangeValue(wxString(jpegQuality));
            return false;
        };
    if (auto* box = GetDlgItem<wxChoice>(kResolutionBox)) {
        box->Clear();
        // The order matters: the position in this list is the index that OnOK turns into a
        // resolution and that RunImageOptions works out from the stored one.
        for (uint32_t name : {41044u, 41045u, 41043u}) // High, Medium, Low
            box->Append(wxString(LoadResString(name)));
        box->SetSelection(resolutionIndex);
    }
    // The group, its edit field and its spin are shown or hidden together.
    for (int id : {kJpegGroup, kJpegEdit, kJpegSpin})
        if (wxWindow* w = GetDlgItem(id))
            w->Show(JpegShown());
    if (wxWindow* w = GetDlgItem(kWidthSpin))
        w->SetFocus();
    return true;
}

// Ties the members to their controls. OnOK must call UpdateData before it reads a member, or it
// would check the values from before the user's edits.
void CImageExportDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, 4091, width);
    DDX_Text(dx, 4092, height);
    DDX_Text(dx, 4093, margin);
    DDX_CBIndex(dx, kResolutionBox, resolutionIndex);
    DDX_Text(dx, kJpegEdit, jpegQuality);
    DDX_Check(dx, kMarkersCheck, includeMarkers);
}

// Each failed check returns before the base class is called, with the message shown and the focus
// on the field to correct.
void CImageExportDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    const auto refuse = [this](uint32_t nameId, const std::wstring& low, const std::wstring& high, int control) {
        AppMessage(GlobalUtil::FormatPlaceholders(LoadResString(5801), {LoadResString(nameId), low, high}), kExclamationBox);
        if (wxWindow* w = GetDlgItem(control))
            w->SetFocus();
    };
    if (const auto fault = webeditor::FirstImageSizeFault(width, height, margin)) {
        // The faulty control's id also serves as the string id of the field name in the message.
        refuse(uint32_t(fault->controlId), std::to_wstring(fault->low), std::to_wstring(fault->high), fault->controlId);
        return;
    }
    // The list index is turned into a resolution here, so the caller reads that member only after
    // OK.
    resolution = webeditor::PpiOfResolutionIndex(resolutionIndex);
    if (JpegShown()) {
        const double q = std::wcstod(jpegQuality.c_str(), nullptr);
        // Written so that "nan" is refused too.
        if (jpegQuality.empty() || !(q >= 0.0 && q <= 1.0)) {
            refuse(40909, L"0", L"1", kJpegEdit);
            return;
        }
    }
    CUiDialog::OnOK();
}

// ---- the export's save dialog ----

FileDlgExportDgm::FileDlgExportDgm(wxWindow* owner, std::wstring folder, bool imageOptions, CSettingsMgr* settings)
    : m_owner(owner), m_folder(std::move(folder)), m_imageOptions(imageOptions)
{
    // Without settings the option members keep their initial values and the quality text stays as
    // constructed.
    if (!settings)
        return;
    settings->GetExportImageSize(m_options.width, m_options.height, m_options.margin, m_options.ppi);
    // The quality is kept both as text and as a number: the text goes back into the options dialog
    // just as it was typed, the number goes into the options.
    m_jpegText = settings->GetProfileStringW(L"Export", L"JPGQuality", L".75");
    m_options.jpegQuality = std::wcstod(m_jpegText.c_str(), nullptr);
    m_options.includeMarkers = settings->GetProfileIntW(L"Export", L"IncludeFMM", 1) != 0;
}

// Works on a copy: the stored options go into the dialog and come back only after OK, so a cancel
// changes nothing. A second opening during the same save starts from the values last accepted.
bool FileDlgExportDgm::RunImageOptions(wxWindow* parent, int formatIndex)
{
    CImageExportDlg dlg;
    dlg.formatIndex = formatIndex;
    dlg.width = m_options.width;
    dlg.height = m_options.height;
    dlg.margin = m_options.margin;
    dlg.resolutionIndex = webeditor::ResolutionIndexOfPpi(m_options.ppi);
    dlg.jpegQuality = m_jpegText;
    dlg.includeMarkers = m_options.includeMarkers ? 1 : 0;
    if (dlg.DoModal(parent) != kIdOk)
        return false;
    m_options.ppi = dlg.resolution;
    m_options.width = dlg.width;
    m_options.height = dlg.height;
    m_options.margin = dlg.margin;
    m_jpegText = dlg.jpegQuality;
    m_options.jpegQuality = std::wcstod(m_jpegText.c_str(), nullptr);
    m_options.includeMarkers = dlg.includeMarkers != 0;
    return true;
}

bool FileDlgExportDgm::Show()
{
    std::wstring wildcard;
    // Builds the name and pattern pairs that wxWidgets expects, joined by bars: two types give
    // "A|*.a|B|*.b".
    for (const auto& [name, pattern] : m_types)
        wildcard += (wildcard.empty() ? L"" : L"|") + name + L"|" + pattern;
    std::wstring folder = m_folder;
    // A start folder that no longer exists is dropped, so it is neither passed to the dialog nor
    // offered as a shortcut below.
    if (!folder.empty() && !std::filesystem::is_directory(FileUtil::FsPathOf(folder)))
        folder.clear();
    wxFileDialog dialog(m_owner, wxString(m_title), wxString(folder), wxString(m_fileName), wxString(wildcard),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // The stored type index counts from 1 and the dialog's from 0. Zero or a number past the list
    // leaves the dialog's own choice.
    if (m_typeIndex > 0 && size_t(m_typeIndex) <= m_types.size())
        dialog.SetFilterIndex(m_typeIndex - 1);
    // The start folder is also offered as a place.
    if (GtkWidget* chooser = dialog.GetHandle(); !folder.empty() && chooser && GTK_IS_FILE_CHOOSER(chooser))
        gtk_file_chooser_add_shortcut_folder(GTK_FILE_CHOOSER(chooser), Unicode::ToUtf8(folder).c_str(), nullptr);
    // The dialog keeps a reference to the hook, so the hook has to live until ShowModal returns,
    // and it must be attached before that call.
    ExportOptionsHook hook(*this, dialog);
    if (m_imageOptions)
        dialog.SetCustomizeHook(hook);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxString chosen = dialog.GetPath();
    // The GTK dialog's own lookup can come back empty; the path stored in the base class is then
    // used.
    if (chosen.empty())
        chosen = dialog.wxFileDialogBase::GetPath();
    const int type = dialog.GetFilterIndex();
    // An index outside the list gives no patterns, and the chosen path then passes through
    // WithTypeExtension unchanged.
    const std::wstring patterns = type >= 0 && size_t(type) < m_types.size() ? m_types[size_t(type)].second : L"";
    m_path = WithTypeExtension(chosen.ToStdWstring(), patterns);
    // The default extension is a last resort: it is added when the type supplied none, as with
    // "*.*", and the name has none of its own.
    if (m_path == chosen.ToStdWstring() && !FileUtil::FsPathOf(m_path).has_extension() && !m_defaultExtension.empty())
        m_path += m_defaultExtension;
    return !m_path.empty();
}

} // namespace ui

namespace ui {

namespace {

// Ids of added groups, never reset while the program runs.
unsigned g_addedGroupIds = 200;

// A missing entry reads as empty text. GTK keeps ownership of the string it returns, so it is
// converted to a new one and not freed.
std::wstring EntryText(GtkWidget* entry)
{
    return entry ? Unicode::FromUtf8(gtk_entry_get_text(GTK_ENTRY(entry))) : std::wstring();
}

// The dialog's own fields beside the file chooser.
struct TemplateFields {
    FileDlgSaveAsTemplate* owner = nullptr;
    GtkWidget *label = nullptr, *group = nullptr, *newGroup = nullptr, *description = nullptr, *keywords = nullptr;

    GtkWidget* Build()
    {
        GtkWidget* grid = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
        gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
        int row = 0;
        // Adds one row: the caption on the left, the field next to it and, if given, an extra
        // widget in a third column.
        auto add = [&](uint32_t caption, GtkWidget* field, GtkWidget* extra = nullptr) {
            GtkWidget* text = gtk_label_new(Unicode::ToUtf8(LoadResString(caption)).c_str());
            gtk_widget_set_halign(text, GTK_ALIGN_END);
            gtk_grid_attach(GTK_GRID(grid), text, 0, row, 1, 1);
            gtk_widget_set_hexpand(field, TRUE);
            gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
            if (extra)
                gtk_grid_attach(GTK_GRID(grid), extra, 2, row, 1, 1);
            ++row;
        };
        label = gtk_entry_new();
        add(300, label);
        group = gtk_combo_box_text_new();
        // The group's number is stored as the row's id, so selecting and reading go by number and
        // do not depend on the row's position.
        for (const auto& [id, name] : owner->groupTable)
            gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(group), std::to_string(id).c_str(),
                                      Unicode::ToUtf8(name).c_str());
        // This has to follow the loop, because a row can be made active only once it exists.
        SelectGroup();
        add(302, group);
        newGroup = gtk_entry_new();
        GtkWidget* addButton = gtk_button_new_with_label(Unicode::ToUtf8(LoadResString(308)).c_str());
        // The button keeps a plain pointer to this object, so the object must stay at the same
        // address while the dialog can be clicked. The plus sign turns the lambda into the
        // function pointer GTK needs.
        g_signal_connect(addButton, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                             static_cast<TemplateFields*>(data)->OnAddGroup();
                         }),
                         this);
        add(40997, newGroup, addButton);
        description = gtk_entry_new();
        add(304, description);
        keywords = gtk_entry_new();
        add(306, keywords);
        // Return in a field presses the dialog's default button, as in the name field.
        for (GtkWidget* entry : {label, newGroup, description, keywords})
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        // GTK 3 widgets start hidden; without this call the added fields would not appear.
        gtk_widget_show_all(grid);
        return grid;
    }
    void SelectGroup() { gtk_combo_box_set_active_id(GTK_COMBO_BOX(group), std::to_string(owner->selectedGroup).c_str()); }
    void OnAddGroup()
    {
        const size_t before = owner->groupTable.size();
        owner->AddGroup(EntryText(newGroup));
        // AddGroup returns nothing, so an unchanged table size is how a blank name is noticed, and
        // no row is added then.
        if (owner->groupTable.size() == before)
            return;
        // The new id is the table's largest: the constructor's ids run from 100 without a gap and
        // added ids only rise, so the last entry is the one just added.
        const auto& added = *owner->groupTable.rbegin();
        gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(group), std::to_string(added.first).c_str(),
                                  Unicode::ToUtf8(added.second).c_str());
        SelectGroup();
    }
    void Read()
    {
        owner->label = EntryText(label);
        owner->description = EntryText(description);
        owner->keywords = EntryText(keywords);
        owner->newGroup = EntryText(newGroup);
        // The id is null when no row is active; the group selected before is then kept.
        if (const gchar* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(group)))
            owner->selectedGroup = unsigned(std::strtoul(id, nullptr, 10));
    }
};

} // namespace

FileDlgSaveAsTemplate::FileDlgSaveAsTemplate(wxWindow* owner, std::map<std::wstring, std::wstring> folders,
                                             XmlCursor& diagram, const std::set<std::string>& groups)
    : m_owner(owner), m_folders(std::move(folders)), m_diagram(diagram)
{
    // Initial groups are numbered from 100 in the set's sorted order, apart from the counter used
    // for added ones.
    unsigned id = 100;
    for (const std::string& g : groups)
        groupTable[id++] = Unicode::FromUtf8(g);
}

// The id is taken before the text is looked at, so a blank name uses up a number too. The first
// group added in a run gets 201. A successful call also selects the new group.
void FileDlgSaveAsTemplate::AddGroup(const std::wstring& text)
{
    const unsigned id = ++g_addedGroupIds;
    if (groupTable.count(id))
        return;
    const std::wstring name = GlobalUtil::Trim(text);
    if (name.empty())
        return;
    groupTable[id] = name;
    selectedGroup = id;
}

// The attributes are set on the element under the cursor, so each path that finds or creates the
// template must end with the cursor on it. An existing template is updated in place; otherwise one
// is inserted, together with a metadata element if that is absent.
void FileDlgSaveAsTemplate::WriteTemplateMetadata(const std::wstring& group)
{
    XmlCursor& x = m_diagram;
    bool found = x.FindElem(L"/svg/metadata/template");
    // A metadata element without a template (a converted diagram's) takes one too, so the
    // fields typed are not lost.
    if (!found && x.FindElem(L"/svg/metadata")) {
        x.IntoElem();
        x.ResetMainPos();
        found = x.InsertElem(L"template");
    } else if (!found && x.FindElem(L"/svg")) {
        x.IntoElem();
        x.ResetMainPos();
        x.InsertElem(L"metadata");
        x.IntoElem();
        x.InsertElem(L"template");
        found = true;
    }
    // Reached when there is no svg root: the diagram is left as it was.
    if (!found)
        return;
    x.SetAttrib(L"sgroup", group);
    x.SetAttrib(L"sname", label);
    x.SetAttrib(L"sdescription", description);
    x.SetAttrib(L"skeywords", keywords);
}

// Does the work of the OK button. Returning false keeps the dialog open for correction, and true
// lets it close. The field members must have been filled by Read beforehand.
bool FileDlgSaveAsTemplate::OnFileOk(const std::wstring& path)
{
    constexpr uint32_t kExclamation = 0x30;
    label = GlobalUtil::Trim(label);
    const std::wstring added = GlobalUtil::Trim(newGroup);
    // Stops a group name that was typed but never added. After a press of the add button the text
    // is still in the field, but it now matches a table entry, ignoring case, and passes.
    if (!added.empty() && std::none_of(groupTable.begin(), groupTable.end(), [&added](const auto& g) {
            return GlobalUtil::EqualsNoCase(g.second, added);
        })) {
        TaskDialogSpec spec;
        spec.mainInstruction = GlobalUtil::FormatPlaceholders(LoadResString(40976), {added});
        spec.content = GlobalUtil::FormatPlaceholders(LoadResString(40841), {added});
        spec.type = kExclamation;
        PresentMessageBox(spec);
        return false;
    }
    const auto selected = groupTable.find(selectedGroup);
    // A selection that is not in the table gives an empty group name and does not block the save.
    const std::wstring group = selected != groupTable.end() ? selected->second : std::wstring();
    if (label.empty()) {
        AppMessage(LoadResString(133), kExclamation);
        return false;
    }
    // This comes before Save so that the written file carries the fields. If the folder is then
    // refused, the diagram keeps them, and the next OK sets the same attributes again.
    WriteTemplateMetadata(group);
    // The path is stored even if the folder check below fails, which is why Show also requires the
    // dialog to have ended with OK.
    m_path = path;
    if (!FileUtil::IsFolderInFolderMap(FileUtil::GetParentPath(path), m_folders)) {
        AppMessage(LoadResString(401), kExclamation);
        return false;
    }
    if (!m_diagram.Save(path)) {
        AppMessage(m_diagram.GetError(), kExclamation);
        return true;
    }
    // The register callback is optional, and its failure is only logged: the template file has
    // been saved by then.
    if (m_register && !m_register(path, group))
        LOG_SCOPE(Log::ERR, "FileDlgSaveAsTemplate", L"Unable to register the template " + path);
    return true;
}

bool FileDlgSaveAsTemplate::Show()
{
    // The dialog starts in the folder whose key sorts last in the map.
    const std::wstring start = m_folders.empty() ? std::wstring() : m_folders.rbegin()->second;
    wxFileDialog dialog(m_owner, wxString(m_title), wxString(start), wxString(),
                        wxString(m_typeName + L"|" + m_pattern), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // The widget pointers stay null unless Build runs, and the OK handler uses the label pointer
    // to tell whether the extra fields exist.
    TemplateFields fields;
    fields.owner = this;
    GtkWidget* chooser = dialog.GetHandle();
    if (chooser && GTK_IS_FILE_CHOOSER(chooser)) {
        for (const auto& [name, folder] : m_folders)
            gtk_file_chooser_add_shortcut_folder(GTK_FILE_CHOOSER(chooser), Unicode::ToUtf8(folder).c_str(), nullptr);
        gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(chooser), fields.Build());
    }
    // OK closes the dialog only once its checks pass.
    dialog.Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() != wxID_OK || !fields.label) {
            // Skipping the event passes it on to the dialog's normal handling. With no fields
            // built, OK closes the dialog but no path is stored, so Show returns false.
            e.Skip();
            return;
        }
        fields.Read();
        std::wstring chosen;
        // GTK hands over this string, so it is freed after conversion. It is null when no file is
        // named; the path then stays empty, OnFileOk is not called and the dialog remains open.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = Unicode::FromUtf8(name);
            g_free(name);
        }
        // The extension is settled before OnFileOk, because that call saves to the path it is
        // given.
        chosen = WithTypeExtension(chosen, m_pattern);
        if (!chosen.empty() && !FileUtil::FsPathOf(chosen).has_extension())
            chosen += m_defaultExtension;
        if (!chosen.empty() && OnFileOk(chosen))
            e.Skip();
    });
    return dialog.ShowModal() == wxID_OK && !m_path.empty();
}

} // namespace ui
