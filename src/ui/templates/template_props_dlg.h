#pragma once
// CTemplatePropertiesDlg: "Edit Template Properties" over a template's SVG document. OK
// writes the name, description, keywords and group into the document's template
// metadata; the caller saves the document.
#include <memory>
#include <set>
#include <string>

#include "templates/template_host.h"
#include "ui/base/ui_dialog.h"
#include "ui/templates/core/template_props_model.h"

class XmlCursor;
class wxListBox;

namespace ui {

class CTemplatePropertiesDlg : public CUiDialog {
public:
    static constexpr int kIdd = 40824;
    enum : int { kGroups = 4005, kName = 4175, kKeywords = 4176, kDescription = 4177, kNewGroup = 4180, kAddGroup = 40751 };

    CTemplatePropertiesDlg() : CUiDialog(kIdd) {}

    // Set by the caller before the dialog runs.
    XmlCursor* document = nullptr;
    std::wstring name;
    const std::set<std::string>* groups = nullptr;
    std::wstring description;
    std::wstring keywords;
    std::wstring group;

    const TemplateGroupList& GroupList() const { return m_list; }
    void OnAddGroup();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    bool OnControlCommand(int id) override;

private:
    void ShowList();
    std::wstring EditText(int id) const;
    TemplateGroupList m_list;
};

// The template library's properties dialog: a modal CTemplatePropertiesDlg.
class CTemplatePropertiesDialogHost : public ITemplatePropertiesDialog {
public:
    bool ShowModal(XmlCursor& doc, std::wstring& name, const std::set<std::string>& groups, std::wstring& description,
                   std::wstring& keywords, std::wstring& group) override;
    // Called with the dialog after it is built and before it runs (tests drive it).
    static void SetRunHook(std::function<void(CTemplatePropertiesDlg&)> hook);
};

} // namespace ui
