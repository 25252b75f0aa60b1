#pragma once
// The option pages beyond the editor, street, folder, touch screen and map pages.
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/image.h>

#include "ui/propbar/options/options_sheet.h"

class kISImageExtended;
class wxListCtrl;
namespace ui {
class kTreeCtrl;
}
class wxPropertyGrid;
class wxPropertyGridManager;
class wxTreeItemId;

namespace options {

// The check of a folder field: empty passes; a missing folder shows 40826 on a
// local drive and 40716 elsewhere; false when a message was shown.
bool ValidateFolderPath(const std::wstring& path);
// The small browse button beside a folder field: the browse icon (3001) at 16 pixels,
// centred, when the library has it.
void InitBrowseButton(ui::CUiPage& page, int buttonId);
// Each folder edit's tooltip shows its full path; with follow, kept as the user types.
void ShowFolderPathTips(ui::CUiPage& page, std::initializer_list<int> editIds, bool follow = true);

class CExportOptPage : public kPropertyPage {
public:
    explicit CExportOptPage(kPropertySheet& s) : kPropertyPage(s, 226, 38980) {}
    bool OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange& dx) override;
    void LoadControls() override;
    void StoreControls() override;
    void CollectAlways() override { StoreControls(); }
    bool OnSetActive() override;
    bool OnKillActive() override;

private:
    void ApplyExportOnSaveRule();
    void ShowJpegControls();
};

class CPrintOptPage : public kPropertyPage {
public:
    explicit CPrintOptPage(kPropertySheet& s) : kPropertyPage(s, 234, 38974) {}
    void DoDataExchange(ui::CDataExchange& dx) override;
};

class CTemplateOptPage : public kPropertyPage {
public:
    explicit CTemplateOptPage(kPropertySheet& s) : kPropertyPage(s, 227, 38984) {}
    bool OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange& dx) override;
    bool OnKillActive() override;
    // "Refresh Templates": the changed folders written at once, the database rebuilt.
    void RefreshTemplates();
};

class CCustomLogoOptPage : public kPropertyPage {
public:
    explicit CCustomLogoOptPage(kPropertySheet& s);
    ~CCustomLogoOptPage() override;
    bool OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange& dx) override;
    // The logo of `path` when an image can be made from it (ticks the check box).
    bool ChooseLogo(const std::wstring& path);
    // The preview as it is painted: the logo's framed thumbnail, shrunk once to the
    // preview area when larger, greyed while the check box is clear; empty without one.
    wxImage ShownPreview();

private:
    void ShowLogoPath();
    void LoadPreview();
    void PaintPreview();
    std::unique_ptr<kISImageExtended> m_preview;
};

// The collection and region pages: a check-box list over the symbol manager's choices,
// with the snapshot Cancel puts back.
class CSymbolListOptPage : public kPropertyPage {
public:
    CSymbolListOptPage(kPropertySheet& s, int templateId, int iconId, int listId)
        : kPropertyPage(s, templateId, iconId), m_listId(listId)
    {
    }
    void DeclareControls(ui::ControlBinder& binder) override;
    bool OnInitDialog() override;
    void OnCancel() override;
    void CollectAlways() override;
    wxListCtrl* List() const { return m_list; }

protected:
    virtual ISymbolChoices* Choices() = 0;
    virtual void ApplyList() = 0;
    void FillList();
    std::vector<std::pair<std::wstring, bool>> Checks() const;
    wxListCtrl* m_list = nullptr;
    ChoiceSnapshot m_snapshot;
    bool m_snapshotTaken = false;

private:
    int m_listId;
};

class CSymbolCollectionOptPage : public CSymbolListOptPage {
public:
    explicit CSymbolCollectionOptPage(kPropertySheet& s) : CSymbolListOptPage(s, 236, 38986, 40915) {}

protected:
    ISymbolChoices* Choices() override;
    void ApplyList() override;
};

class CSymbolRegionOptPage : public CSymbolListOptPage {
public:
    explicit CSymbolRegionOptPage(kPropertySheet& s) : CSymbolListOptPage(s, 237, 38988, 40916) {}
    bool OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange& dx) override;
    void OnCancel() override;
    void ApplyDefaultRegions(const std::wstring& locale, int measurementSystem);

protected:
    ISymbolChoices* Choices() override;
    void ApplyList() override;

private:
    void ShowRegionList();
    int m_openingFlag = 1;
};

class CLocaleOptPage : public kPropertyPage {
public:
    explicit CLocaleOptPage(kPropertySheet& s) : kPropertyPage(s, 238, 38990) {}
    bool OnInitDialog() override;
    void LoadControls() override;
    bool OnKillActive() override;
    void ChooseLocale(int index);
    void ChooseMeasurement(int index);

private:
    std::vector<std::wstring> m_codes;
    int m_chosenMeasurement = 0; // until a locale or a system is picked
};

class CFormsetOptPage : public kPropertyPage {
public:
    explicit CFormsetOptPage(kPropertySheet& s) : kPropertyPage(s, 240, 38965) {}
    void DeclareControls(ui::ControlBinder& binder) override;
    bool OnInitDialog() override;
    void LoadControls() override;
    bool OnKillActive() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;
    ui::kTreeCtrl* Tree() const { return m_tree; }
    void PropagateCheck(const wxTreeItemId& item);
    void SelectAll(bool on);

private:
    void FillFormsetTree();
    void CollectHiddenFormsets();
    ui::kTreeCtrl* m_tree = nullptr;
    std::vector<FormsetCategory> m_categories;
    // A child item's entry in its category's list.
    std::map<void*, size_t> m_childIndex;
    std::wstring m_hidden, m_default;
};

class CFormsetLabelOptPage : public kPropertyPage {
public:
    explicit CFormsetLabelOptPage(kPropertySheet& s) : kPropertyPage(s, 231, 38968) {}
    bool OnInitDialog() override;
    wxPropertyGrid* Grid() const { return m_grid; }
    // The grid's frame, whose header names the two columns.
    wxPropertyGridManager* GridFrame() const { return m_frame; }
    // A grid value changed: the text of (formset file name, own text).
    bool SetLabel(const std::wstring& fileName, const std::wstring& loc, const std::wstring& text);
    void UseDefaults();
    // Writes the changed label files.
    void SaveCustomLabels();

private:
    void FillLabelGrid(bool withCustom);
    wxPropertyGridManager* m_frame = nullptr;
    wxPropertyGrid* m_grid = nullptr;
    std::vector<LabelFormset> m_formsets;
};

class CImportExportOptionsOptPage : public kPropertyPage {
public:
    explicit CImportExportOptionsOptPage(kPropertySheet& s) : kPropertyPage(s, 41083, 38994) {}
    bool OnInitDialog() override;
};

} // namespace options
