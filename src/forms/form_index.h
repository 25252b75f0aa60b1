#pragma once
// kFormIndex: the item-name index of one form and the item filter of script selectors
// evaluated on it.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/archive/runtime_class.h"

class kDrawing;
class kLayer;
class kParentResources;
class kShape;
class formItem;

// One item a selector chose: the form's context and the item (a shape of the form, or
// the form drawing itself).
struct DossekItemData {
    DossekItemData(std::shared_ptr<kParentResources> f, kShape* o) : form(std::move(f)), object(o) {}
    std::shared_ptr<kParentResources> form;
    kShape* object = nullptr;
};
using DossekItemList = std::vector<std::shared_ptr<DossekItemData>>;

// The "/*/itemfilter/" children of a selector; an absent element reads as empty.
struct kItemFilter {
    std::wstring name;
    std::wstring nameMatch;
    std::wstring nameSearch;
    std::wstring alias;
    bool hasProperty = false;      // the property element exists
    bool hasPropertyChild = false; // ... and has a child element
    std::wstring propertyTag;      // the child's tag
    std::wstring propertyValue;    // the child's text
    std::wstring type;
    std::wstring id;
};

class kFormIndex : public CObject {
public:
    explicit kFormIndex(kDrawing& form) : m_form(form) {}

    // The index of the form (made on first use by the drawing); null without the forms
    // library's hooks.
    static std::shared_ptr<kFormIndex> Of(kDrawing& form);

    // Appends one record per selected item to results; the count appended. error
    // receives the message of the step that left no items. An invalid regular
    // expression throws std::regex_error.
    size_t FindItems(const kItemFilter& filter, const std::shared_ptr<kParentResources>& form, formItem* current,
                     std::vector<std::shared_ptr<DossekItemData>>& results, std::wstring& error);
    size_t SelectItems(const kItemFilter& filter, formItem* current, std::vector<kShape*>& items,
                       std::wstring& error);

    // "[]" stands for any row index.
    static std::wstring ExpandRowPattern(const std::wstring& expression);

private:
    void Build();
    kLayer* EntryLayer() const;
    kShape* ItemById(int32_t id) const;
    void SelectByName(const std::wstring& name, formItem* current, std::vector<kShape*>& items, std::wstring& error);
    void SelectByRegex(const std::wstring& expression, bool whole, std::vector<kShape*>& items, std::wstring& error);
    void FilterByRegex(const std::wstring& expression, bool whole, std::vector<kShape*>& items, std::wstring& error);

    kDrawing& m_form;
    std::unordered_map<std::wstring, int32_t> m_names;
};
