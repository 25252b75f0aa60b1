#pragma once
// CSpellOptionsPropSht: the spell checking options sheet (caption 7329) with its General, User
// dictionary, Custom dictionary and Replacement dictionary pages. The values travel in
// one SpellSheetValues: loaded before the sheet runs, stored only after OK.
#include <string>
#include <utility>
#include <vector>

#include "ui/base/ui_dialog.h"
#include "ui/spelling/core/spell_sheet_values.h"

class CSpellMgr;
class wxListView;
class wxTextCtrl;

namespace ui {

class CSpellOptionsGeneralPropPg : public CUiPage {
public:
    explicit CSpellOptionsGeneralPropPg(SpellSheetValues& v, CSpellMgr& mgr) : CUiPage(7369), m_v(v), m_mgr(mgr) {}
    void DoDataExchange(CDataExchange& dx) override;
    bool OnInitDialog() override;

private:
    void OnLanguageChange();
    SpellSheetValues& m_v;
    CSpellMgr& m_mgr;
    std::vector<std::wstring> m_installed;
};

// The user (7335) and custom (7336) pages: the word list as one text, a word a line.
class CSpellOptionsWordsPropPg : public CUiPage {
public:
    CSpellOptionsWordsPropPg(int templateId, std::wstring& words) : CUiPage(templateId), m_words(words) {}
    void DeclareControls(ControlBinder& binder) override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    std::wstring& m_words;
};

class CSpellOptionsUserPropPg : public CSpellOptionsWordsPropPg {
public:
    explicit CSpellOptionsUserPropPg(std::wstring& words) : CSpellOptionsWordsPropPg(7335, words) {}
};

class CSpellOptionsCustomPropPg : public CSpellOptionsWordsPropPg {
public:
    explicit CSpellOptionsCustomPropPg(std::wstring& words) : CSpellOptionsWordsPropPg(7336, words) {}
};

class CSpellOptionsReplacePropPg : public CUiPage {
public:
    static constexpr int kIncorrect = 7363, kCorrect = 7364, kList = 7365, kAddWords = 7367;
    CSpellOptionsReplacePropPg(SpellSheetValues& v, CSpellMgr& mgr) : CUiPage(7337), m_v(v), m_mgr(mgr) {}
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void OnOK() override;

    void OnAddWords();
    void DeleteSelectedRow();
    const std::vector<std::pair<std::wstring, std::wstring>>& Rows() const { return m_rows; }
    wxListView* List() const { return m_list; }

    // Empties the pair texts.
    virtual void ClearPairs();
    // Shows the two texts in their boxes.
    virtual void RefreshEdits();
    // A new last row for the pair; the boxes are emptied and no row stays selected.
    virtual void InsertPair(const std::wstring& wrong, const std::wstring& right);
    // The rows anew from the spell manager's replacement pairs, sorted.
    virtual void LoadPairs();
    // Every pair text followed by CR LF.
    virtual std::wstring GetPairsText() const;

private:
    void ReadEdits();
    SpellSheetValues& m_v;
    CSpellMgr& m_mgr;
    wxListView* m_list = nullptr;
    std::wstring m_incorrect, m_correct;
    std::vector<std::pair<std::wstring, std::wstring>> m_rows;
    bool m_refreshing = false;
};

class CSpellOptionsPropSht : public CUiSheet {
public:
    explicit CSpellOptionsPropSht(CSpellMgr& mgr);
    virtual void LoadValues();
    virtual void StoreValues();
    SpellSheetValues& Values() { return m_values; }
    CSpellOptionsGeneralPropPg& General() { return m_general; }
    CSpellOptionsReplacePropPg& Replace() { return m_replace; }

protected:
    void OnInitSheet() override;

private:
    CSpellMgr& m_mgr;
    SpellSheetValues m_values;
    CSpellOptionsGeneralPropPg m_general;
    CSpellOptionsUserPropPg m_user;
    CSpellOptionsCustomPropPg m_custom;
    CSpellOptionsReplacePropPg m_replace;
};

} // namespace ui
