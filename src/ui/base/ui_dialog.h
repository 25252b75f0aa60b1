#pragma once
// Windows built from the resource library's dialog templates: the dialog font and its
// base units, dialog-unit geometry, every control kind, type-240 records, control
// bindings and data exchange. CUiDialog (top level), CUiPanel (child), CUiPage and
// CUiSheet (pages as tabs) share one builder.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "platform/cmd/msg_target.h"
#include "platform/resources/dialog_init.h"
#include "platform/resources/dialog_template.h"
#include "ui/base/core/control_kinds.h"
#include "ui/base/core/dialog_units.h"

class wxBookCtrlBase;
class wxTextCtrl;

namespace ui {

// The font a template names: the common Windows dialog faces become the family of the
// toolkit's default UI font, at the template's points and weight.
wxFont MapDialogFont(const DialogTemplate& t);
// Base units of a font as Windows measures them.
DialogBaseUnits MeasureBaseUnits(const wxFont& font);
// The wx id of a template control: identity where wx allows it (1..4998, 6000..32766),
// else an id reserved from wx's automatic range, the same one for the same control id
// in every window. -1 stays wxID_ANY.
int WindowId(int templateId);
// The template id of a control's wx id.
int TemplateIdOfWindow(int wxId);

// Adds the compact style class that lets controls shrink to template heights.
void AddDialogStyleClass(wxWindow* control);

// Controls a window declares before its build: the class to create in a template
// control's place.
class ControlBinder {
public:
    using Factory = std::function<wxWindow*(wxWindow* parent, int wxId, const wxPoint& pos, const wxSize& size,
                                            const DialogItem& item)>;
    void Bind(int id, Factory factory) { m_factories[id] = std::move(factory); }
    // Creates a T(parent, wxId, pos, size, item) and stores it in `out`.
    template <class T>
    void Bind(int id, T*& out)
    {
        Bind(id, [&out](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem& item) -> wxWindow* {
            out = new T(p, wxId, pos, size, item);
            return out;
        });
    }
    const Factory* Find(int id) const
    {
        auto it = m_factories.find(id);
        return it == m_factories.end() ? nullptr : &it->second;
    }

private:
    std::map<int, Factory> m_factories;
};

// Registered window class names (templates naming their own classes).
using WindowClassFactory = ControlBinder::Factory;
void RegisterWindowClass(const std::wstring& name, WindowClassFactory factory);

// Makes the editable edit controls of every template (not read-only, password or number
// edits); null, or a factory giving null, keeps wxTextCtrl. The program installs its
// spell-checking edit.
using TemplateEditFactory = std::function<wxTextCtrl*(wxWindow* parent, int wxId, const wxString& text,
                                                      const wxPoint& pos, const wxSize& size, long style)>;
void SetTemplateEditFactory(TemplateEditFactory factory);
// An editable edit made as the templates' edits are (the installed factory, else wxTextCtrl).
wxTextCtrl* MakeTemplateEdit(wxWindow* parent, int wxId, const wxString& text, const wxPoint& pos,
                             const wxSize& size, long style);

class CTemplateHost;

// Value exchange between controls and members.
class CDataExchange {
public:
    CDataExchange(CTemplateHost& host, bool save) : m_host(host), m_save(save) {}
    bool Saving() const { return m_save; }
    wxWindow* Control(int id) const;

private:
    CTemplateHost& m_host;
    bool m_save;
};
void DDX_Text(CDataExchange& dx, int id, std::wstring& value);
void DDX_Text(CDataExchange& dx, int id, int& value);
void DDX_Text(CDataExchange& dx, int id, double& value);
void DDX_Check(CDataExchange& dx, int id, int& value);
void DDX_Radio(CDataExchange& dx, int id, int& value); // id of the group's first radio button
void DDX_CBIndex(CDataExchange& dx, int id, int& value);
void DDX_CBString(CDataExchange& dx, int id, std::wstring& value);
void DDX_LBIndex(CDataExchange& dx, int id, int& value);
void DDX_Slider(CDataExchange& dx, int id, int& value);

// What windows built from a template share.
class CTemplateHost {
public:
    explicit CTemplateHost(int templateId) : m_templateId(templateId) {}
    virtual ~CTemplateHost() = default;

    int TemplateId() const { return m_templateId; }
    wxWindow* GetDlgItem(int id) const;
    template <class T>
    T* GetDlgItem(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }
    const DialogBaseUnits& BaseUnits() const { return m_units; }
    RECT MapDialogRect(const RECT& du) const { return ui::MapDialogRect(du, m_units); }
    // The template rectangle of a control in client pixels.
    std::optional<RECT> ItemRect(int id) const;
    std::optional<ControlKind> ItemKind(int id) const;
    // Template controls in template order (ids, -1 included).
    const std::vector<std::pair<int, wxWindow*>>& Items() const { return m_order; }
    const DialogTemplate& Template() const { return m_template; }

    // Runs DoDataExchange: true stores the controls' values in the members.
    bool UpdateData(bool save = true);

    virtual void DeclareControls(ControlBinder& binder) { (void)binder; }
    virtual void DoDataExchange(CDataExchange& dx) { (void)dx; }
    virtual bool OnInitDialog() { return true; }

protected:
    // Parses the template (and its records) of the current library; logs ERR and gives
    // nothing when it is missing or damaged.
    std::optional<DialogTemplate> LoadTemplate() const;
    // Creates every control on `self`, then the records, exchange and OnInitDialog.
    void BuildControls(wxWindow* self, const DialogTemplate& t, bool isPage);

private:
    friend class CDataExchange;
    // A control that the dialog's dynamic-layout record moves or sizes as the window grows.
    struct LayoutItem {
        wxWeakRef<wxWindow> window; // a control the class destroys drops out
        wxRect start;
        DialogLayoutEntry entry;
    };
    // Reads the layout record under the template's id; its entries follow later size changes.
    void LoadLayout(wxWindow* self, const DialogTemplate& t, const std::vector<wxWindow*>& byIndex);
    void ApplyLayout(const wxSize& client);

    int m_templateId;
    DialogTemplate m_template;
    DialogBaseUnits m_units;
    std::map<int, wxWindow*> m_items;
    std::map<int, RECT> m_itemRects;
    std::map<int, ControlKind> m_kinds;
    std::vector<std::pair<int, wxWindow*>> m_order;
    std::vector<LayoutItem> m_layout;
    wxSize m_layoutBase;
};

class CUiDialog : public wxDialog, public CMsgTarget, public CTemplateHost {
public:
    explicit CUiDialog(int templateId) : CTemplateHost(templateId) {}

    // Parses the template from the current resource library and creates the window and
    // its controls; false (logged ERR, no window) when the template is missing or damaged.
    bool CreateFromTemplate(wxWindow* parent);
    bool CreateFromTemplate(wxWindow* parent, const DialogTemplate& t);
    using CTemplateHost::GetDlgItem;
    // Creates and runs the dialog modally: its result, or -1 when it cannot be built.
    int DoModal(wxWindow* parent = nullptr);

    virtual void OnOK();
    virtual void OnCancel();
    // Ends a modal run with `result`; a modeless window hides. Result() keeps it.
    void EndDialog(int result);
    int Result() const { return m_result; }
    // A button or notifying control other than OK and Cancel; true when handled.
    virtual bool OnControlCommand(int id) { (void)id; return false; }

private:
    void OnButton(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    bool m_modalRun = false;
    int m_result = 0;
};

class CUiPanel : public wxPanel, public CMsgTarget, public CTemplateHost {
public:
    explicit CUiPanel(int templateId) : CTemplateHost(templateId) {}
    bool CreateFromTemplate(wxWindow* parent);
    bool CreateFromTemplate(wxWindow* parent, const DialogTemplate& t);
    using CTemplateHost::GetDlgItem;

protected:
    bool m_isPage = false;
};

// A page of a sheet: its caption is the tab text; WS_DISABLED is ignored. The sheet
// makes its window when the page is first shown.
class CUiPage : public CUiPanel {
public:
    explicit CUiPage(int templateId) : CUiPanel(templateId) { m_isPage = true; }
    // The template's title (the page window need not exist).
    std::wstring Caption() const;
    // The template's size in pixels; nullopt when the template is missing or damaged.
    std::optional<wxSize> TemplateSize() const;
    bool IsMade() const { return GetParent() != nullptr; }
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return UpdateData(true); }
    virtual bool OnApply() { return true; }
    virtual void OnOK() {}
    virtual void OnCancel() {}
    void SetModified(bool modified = true) { m_modified = modified; }
    bool IsModified() const { return m_modified; }

private:
    bool m_modified = false;
};

// Pages as tabs or as a list of icons beside the page, or as a wizard (tabs with Back
// and Next beside OK and Cancel, no Apply). A page's window is made when it is first
// shown. OK asks the active page to let go (OnKillActive), then every made
// page's OnApply and OnOK; Cancel reaches the made pages' OnCancel. A page that refuses
// to let go keeps the sheet on it.
class CUiSheet : public wxDialog, public CMsgTarget {
public:
    enum class Style { Tabs, IconList, Wizard };
    explicit CUiSheet(std::wstring caption, Style style = Style::Tabs) : m_caption(std::move(caption)), m_style(style) {}
    ~CUiSheet() override;
    // `icon`: index in the image list (icon-list style); -1 for none. A made page's
    // window belongs to the sheet's window: a page is either a member of the derived
    // sheet or, with `owned`, on the heap (an owned page never made is deleted with the
    // sheet).
    void AddPage(CUiPage* page, int icon = -1, bool owned = false);
    // Icons of the list (icon-list style), set before Create.
    void SetIcons(std::vector<wxBitmapBundle> icons) { m_icons = std::move(icons); }
    // The page shown first (an index into the added pages).
    void SetStartPage(int index) { m_startPage = index; }
    void SetCaption(std::wstring caption) { m_caption = std::move(caption); }
    // Builds the sheet sized to the largest page and makes the first shown page; false
    // when a page's template is missing.
    bool Create(wxWindow* parent);
    int DoModal(wxWindow* parent = nullptr);
    CUiPage* ActivePage() const;
    int ActiveIndex() const;
    // Shows the page at index (made on the way); false when the active page refuses.
    bool SetActivePage(int index);
    size_t PageCount() const { return m_pages.size(); }
    CUiPage* Page(size_t index) const { return m_pages[index]; }
    wxBookCtrlBase* Book() const { return m_book; }
    // Runs OK or Cancel as the buttons do.
    bool PressOK();
    void PressCancel();
    // The sheet's OK and Cancel buttons (null before Create).
    wxWindow* OkButton() const;
    wxWindow* CancelButton() const;

protected:
    // After the sheet and its first page are made.
    virtual void OnInitSheet() {}

private:
    bool MakePage(size_t index);
    std::wstring m_caption;
    Style m_style;
    std::vector<CUiPage*> m_pages;
    std::vector<int> m_pageIcons;
    std::vector<bool> m_owned;
    std::vector<wxPanel*> m_holders;
    std::vector<wxBitmapBundle> m_icons;
    int m_startPage = 0;
    wxBookCtrlBase* m_book = nullptr;
};

} // namespace ui
