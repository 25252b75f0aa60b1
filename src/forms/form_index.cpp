// The item-name index of a form and the item filter of script selectors.
#include "forms/form_index.h"

#include <cwchar>
#include <cwctype>
#include <regex>

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_btn.h"
#include "forms/fi_cbox.h"
#include "forms/fi_combo.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_form_row.h"
#include "forms/fi_highlight_rgn.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_text.h"
#include "forms/form_item.h"
#include "forms/formula.h"
#include "shapes/shape_property_table.h"

namespace {

constexpr uint16_t kFormIndexAliasProperty = 34481;
// SelectByName reads this from the current item: when it is empty the row index below is put into
// the name, otherwise the item resolves relative names itself.
constexpr uint16_t kFormIndexRowKey = 508;
constexpr uint16_t kFormIndexRowIndex = 1108;
// Longer expressions are refused: the regular-expression engine recurses per element.
constexpr size_t kFormIndexMaxExpression = 512;

// Whether the shape is of the class named (ignoring case); false for unknown names.
bool FormIndexIsOfType(const kShape* shape, const std::wstring& type)
{
    // The type is lowered once, so "CheckBox" meets "checkbox". The casts accept derived classes
    // too, so "formitem" takes any shape whose class derives from formItem.
    const std::wstring t = GlobalUtil::ToLower(type);
    if (t == L"formitem")
        return dynamic_cast<const formItem*>(shape) != nullptr;
    if (t == L"text")
        return dynamic_cast<const fiText*>(shape) != nullptr;
    if (t == L"richtext")
        return dynamic_cast<const fiRichText*>(shape) != nullptr;
    if (t == L"checkbox")
        return dynamic_cast<const fiCBox*>(shape) != nullptr;
    if (t == L"combo")
        return dynamic_cast<const fiCombo*>(shape) != nullptr;
    if (t == L"button")
        return dynamic_cast<const fiBtn*>(shape) != nullptr;
    if (t == L"imageviewport")
        return dynamic_cast<const fiEvidLink*>(shape) != nullptr;
    if (t == L"drawingviewport")
        return dynamic_cast<const fiDrView*>(shape) != nullptr;
    if (t == L"formrow")
        return dynamic_cast<const fiFormRow*>(shape) != nullptr;
    if (t == L"highlightrgn")
        return dynamic_cast<const fiHighlightRgn*>(shape) != nullptr;
    return false;
}

// The standard library's compiler reads a back-reference number or a repeat count
// into a long without checking it: a longer run of digits there is refused first.
bool FormIndexNumbersFit(const std::wstring& expression)
{
    // Nine digits, at most 999999999, fit even a 32-bit long, while ten may pass 2147483647.
    constexpr size_t kMaxDigits = 9;
    auto digitsAt = [&](size_t i) {
        size_t n = 0;
        while (i + n < expression.size() && std::iswdigit(expression[i + n]))
            ++n;
        return n;
    };
    for (size_t i = 0; i < expression.size(); ++i) {
        // The escaped character is stepped over after its digits are counted, so "\{" does not
        // start the brace scan below.
        if (expression[i] == L'\\' && i + 1 < expression.size()) {
            if (digitsAt(i + 1) > kMaxDigits)
                return false;
            ++i;
        } else if (expression[i] == L'{') {
            // Testing at each position catches a long number after a comma too: in
            // "p{1,66666666666666666666}" the run that starts after the comma has 20 digits. An
            // unclosed brace is scanned to the end of the text.
            for (size_t j = i + 1; j < expression.size() && expression[j] != L'}'; ++j)
                if (digitsAt(j) > kMaxDigits)
                    return false;
        }
    }
    return true;
}

// A repeat of a repeat ("a**", "a+{2}") is no expression in the grammar, but the standard
// library's compiler takes it and its matcher then backtracks without end. Only the lazy
// "?" may follow a repeat directly.
bool FormIndexRepeatsStack(const std::wstring& expression)
{
    bool afterRepeat = false, lazyTaken = false, inClass = false;
    for (size_t i = 0; i < expression.size(); ++i) {
        const wchar_t c = expression[i];
        // Escapes must be handled before the class test, so that "\]" does not close a class. An
        // escaped star counts as a plain character, which is why "v\**e" has only one repeat.
        if (c == L'\\') {
            ++i;
            afterRepeat = false;
            continue;
        }
        // Inside brackets the repeat signs are literal, so "v[*+]*e" passes: only the star after
        // the class is a repeat.
        if (inClass) {
            inClass = c != L']';
            continue;
        }
        const bool repeat = c == L'*' || c == L'+' || c == L'?' || c == L'{';
        if (!repeat) {
            inClass = c == L'[';
            afterRepeat = false;
            continue;
        }
        if (afterRepeat) {
            if (c != L'?' || lazyTaken)
                return true;
            lazyTaken = true;
            continue;
        }
        // The count is skipped so that its digits do not reset afterRepeat. The index stops on
        // "}", and the next character seen is the one after it, which is how "ve{2}*" is caught.
        if (c == L'{')
            while (i + 1 < expression.size() && expression[i] != L'}')
                ++i;
        afterRepeat = true;
        lazyTaken = false;
    }
    return false;
}

// All the checks run before the standard compiler sees the text, and they throw the same
// std::regex_error it throws for bad syntax, so callers have one exception type to handle. The
// length limit applies to the text after ExpandRowPattern, where each two-character "[]" has grown
// to nine characters.
std::wregex FormIndexCompile(const std::wstring& expression)
{
    if (expression.size() > kFormIndexMaxExpression)
        throw std::regex_error(std::regex_constants::error_complexity);
    if (!FormIndexNumbersFit(expression))
        throw std::regex_error(std::regex_constants::error_badbrace);
    if (FormIndexRepeatsStack(expression))
        throw std::regex_error(std::regex_constants::error_badrepeat);
    return std::wregex(expression, std::regex_constants::ECMAScript);
}

// This must be asked before a number is narrowed to uint16_t: 66641 would otherwise wrap to 1105
// and name a real property.
bool FormIndexIsPropertyId(long number) { return number > 0 && number <= 0xFFFF; }

std::wstring FormIndexPropertyCodeName(long id)
{
    const ShapePropertyRow* row = FormIndexIsPropertyId(id) ? FindPropertyById(uint16_t(id)) : nullptr;
    // A std::wstring must not be made from a null pointer, hence the test of codeName. An unknown
    // property gives an empty name, and messages then read "( == 3)".
    return row && row->codeName ? std::wstring(row->codeName) : std::wstring();
}

// The number of a property tag ("_1105" is 1105); numbers beyond the property range
// stay as they are and name no property.
long FormIndexPropertyNumber(const std::wstring& tag)
{
    // Text without digits after the underscores, such as "x" or "_", gives 0, which is outside the
    // property range.
    size_t i = 0;
    while (i < tag.size() && tag[i] == L'_')
        ++i;
    return std::wcstol(tag.c_str() + i, nullptr, 10);
}

// A property no shape has reads as empty.
std::wstring FormIndexPropertyOf(const kShape& shape, long number)
{
    return FormIndexIsPropertyId(number) ? shape.GetProperty(uint16_t(number)) : std::wstring();
}

}  // namespace

std::shared_ptr<kFormIndex> kFormIndex::Of(kDrawing& form)
{
    // The cast is not checked at run time, so the object the drawing holds must be a kFormIndex. A
    // null pointer stays null.
    return std::static_pointer_cast<kFormIndex>(form.GetFormIndex());
}

std::wstring kFormIndex::ExpandRowPattern(const std::wstring& expression)
{
    // "vehicle[]:plate" becomes "vehicle\[(\d)+\]:plate". Each expansion adds a capture group,
    // which back-references in the same expression have to count.
    return GlobalUtil::ReplaceAll(expression, L"[]", L"\\[(\\d)+\\]");
}

kLayer* kFormIndex::EntryLayer() const { return m_form.FindLayer(L"Form Entry"); }

// The index keeps ids rather than pointers, so an entry whose shape is no longer in the layer
// gives null here and callers pass over it.
kShape* kFormIndex::ItemById(int32_t id) const
{
    kLayer* layer = EntryLayer();
    kShape* shape = nullptr;
    return layer && layer->GetShapes().Lookup(id, shape) ? shape : nullptr;
}

void kFormIndex::Build()
{
    // Without an entry layer the map stays empty, so the next SelectItems call tries to build
    // again.
    m_names.clear();
    kLayer* layer = EntryLayer();
    if (!layer)
        return;
    for (kShape* shape : layer->GetShapes().Shapes()) {
        const std::wstring name = shape->GetProperty(17);
        if (!name.empty())
            m_names[name] = shape->GetId();
    }
}

size_t kFormIndex::FindItems(const kItemFilter& filter, const std::shared_ptr<kParentResources>& form,
                             formItem* current, std::vector<std::shared_ptr<DossekItemData>>& results,
                             std::wstring& error)
{
    std::vector<kShape*> items;
    SelectItems(filter, current, items, error);
    for (kShape* item : items)
        results.push_back(std::make_shared<DossekItemData>(form, item));
    return items.size();
}

// The first criterion present, in the order name, name match, name search, alias, property, id,
// type, gathers the candidates, and the others then narrow them. Results are appended to items.
// The error text is written only by a step that ends with nothing and is not cleared here, so
// callers should pass an empty string.
size_t kFormIndex::SelectItems(const kItemFilter& filter, formItem* current, std::vector<kShape*>& items,
                               std::wstring& error)
{
    // A filled map is not refreshed, so an item added later is not found by name until the
    // drawing's index is reset.
    if (m_names.empty())
        Build();
    kLayer* layer = EntryLayer();
    // Items may already hold entries from the caller; the count returned leaves them out, and the
    // filters work on found so they cannot remove them.
    const size_t start = items.size();
    std::vector<kShape*> found;
    enum class Chosen { None, Name, NameMatch, NameSearch, Alias, Property, Type, Id } chosen = Chosen::None;
    if (!filter.name.empty()) {
        chosen = Chosen::Name;
        SelectByName(filter.name, current, found, error);
    } else if (!filter.nameMatch.empty()) {
        chosen = Chosen::NameMatch;
        SelectByRegex(filter.nameMatch, true, found, error);
    } else if (!filter.nameSearch.empty()) {
        chosen = Chosen::NameSearch;
        SelectByRegex(filter.nameSearch, false, found, error);
    } else if (!filter.alias.empty()) {
        chosen = Chosen::Alias;
        if (layer)
            layer->FindShapesByProperty(kFormIndexAliasProperty, filter.alias, found);
        if (found.empty())
            error = L"alias selector (" + filter.alias + L") found no matches";
    } else if (filter.hasProperty) {
        // A property element without a child still counts as the chosen criterion: it selects
        // nothing, gives no message and keeps the id and type from being tried.
        chosen = Chosen::Property;
        if (filter.hasPropertyChild) {
            const long id = FormIndexPropertyNumber(filter.propertyTag);
            // A tag that gives 0 selects nothing and leaves no message. Any other number outside
            // the range reads as empty on every shape, so it selects the whole layer when the
            // wanted value is empty and nothing otherwise.
            if (id != 0) {
                if (layer && FormIndexIsPropertyId(id))
                    layer->FindShapesByProperty(uint16_t(id), filter.propertyValue, found);
                else if (layer)
                    for (kShape* shape : layer->GetShapes().Shapes())
                        if (filter.propertyValue.empty())
                            found.push_back(shape);
                if (found.empty())
                    error = L"property selector (" + FormIndexPropertyCodeName(id) + L" == " + filter.propertyValue +
                            L") found no matches";
            }
        }
    } else if (!filter.id.empty()) {
        // An id is taken as it is, whatever type the selector also names.
        const long id = std::wcstol(filter.id.c_str(), nullptr, 10);
        // The cast also turns away shapes of the layer that are not form items, such as a picture,
        // with the same message as an unknown id.
        if (auto* item = dynamic_cast<formItem*>(ItemById(int32_t(id))))
            items.push_back(item);
        else
            error = L"ID selector (" + filter.id + L") found no matches";
        // The id has no step among the filters below, so it is ignored when a name, alias or
        // property criterion came first.
        return items.size() - start;
    } else if (!filter.type.empty()) {
        chosen = Chosen::Type;
        if (layer)
            for (kShape* shape : layer->GetShapes().Shapes())
                if (FormIndexIsOfType(shape, filter.type))
                    found.push_back(shape);
        if (found.empty())
            error = L"type selector (" + filter.type + L") found no matches";
    }
    // An empty filter selects nothing and is not an error.
    if (chosen == Chosen::None)
        return 0;

    // The other given criteria filter, in this order, while items remain.
    if (!found.empty() && chosen != Chosen::NameMatch && !filter.nameMatch.empty())
        FilterByRegex(filter.nameMatch, true, found, error);
    // Each step runs only while candidates remain, so the message kept is that of the step that
    // removed the last one. With type "checkbox" and name search "plate$", the search finds the
    // plates and the type step reports the failure.
    if (!found.empty() && chosen != Chosen::NameSearch && !filter.nameSearch.empty())
        FilterByRegex(filter.nameSearch, false, found, error);
    if (!found.empty() && chosen != Chosen::Alias && !filter.alias.empty()) {
        // Going backwards keeps the indexes still to be visited valid after an erase, and the
        // survivors keep their order.
        for (size_t i = found.size(); i-- > 0;)
            if (found[i]->GetProperty(kFormIndexAliasProperty) != filter.alias)
                found.erase(found.begin() + long(i));
        if (found.empty())
            error = L"alias selector to filter (" + filter.alias + L") found no matches";
    }
    if (!found.empty() && chosen != Chosen::Property && filter.hasPropertyChild) {
        // A tag without a number names no property: its value reads as empty text.
        const long id = FormIndexPropertyNumber(filter.propertyTag);
        for (size_t i = found.size(); i-- > 0;)
            if (FormIndexPropertyOf(*found[i], id) != filter.propertyValue)
                found.erase(found.begin() + long(i));
        if (found.empty())
            error = L"property selector to filter (" + FormIndexPropertyCodeName(id) + L" == " +
                    filter.propertyValue + L") found no matches";
    }
    if (!found.empty() && chosen != Chosen::Type && !filter.type.empty()) {
        for (size_t i = found.size(); i-- > 0;)
            if (!FormIndexIsOfType(found[i], filter.type))
                found.erase(found.begin() + long(i));
        if (found.empty())
            error = L"type selector to filter (" + filter.type + L") found no matches";
    }
    items.insert(items.end(), found.begin(), found.end());
    return items.size() - start;
}

void kFormIndex::SelectByName(const std::wstring& name, formItem* current, std::vector<kShape*>& items,
                              std::wstring& error)
{
    std::wstring lookup = name;
    if (current) {
        if (current->GetProperty(kFormIndexRowKey).empty()) {
            // With row index "3", "vehicle[1]:plate" is looked up as "vehicle[3]:plate", so a name
            // written for one row reaches the current item's row.
            if (const std::wstring row = current->GetProperty(kFormIndexRowIndex); !row.empty())
                lookup = ReplaceFirstRowIndex(name, row);
        } else if (name.find(L':') == std::wstring::npos) {
            // A name without a colon is treated as relative. One with a colon is relative only if
            // it starts with "-" or ":"; otherwise it is looked up as written.
            lookup = current->ResolveRelativeName(L":" + name);
        } else if (name[0] == L'-' || name[0] == L':') {
            lookup = current->ResolveRelativeName(name);
        }
    }
    auto it = m_names.find(lookup);
    if (it != m_names.end())
        if (kShape* shape = ItemById(it->second))
            items.push_back(shape);
    // The message quotes the name as the selector gave it, not the resolved one. The emptiness
    // test relies on the caller passing an empty list.
    if (items.empty())
        error = L"name selector (" + name + L") found no matches";
}

void kFormIndex::SelectByRegex(const std::wstring& expression, bool whole, std::vector<kShape*>& items,
                               std::wstring& error)
{
    const std::wregex re = FormIndexCompile(whole ? ExpandRowPattern(expression) : expression);
    // The map is unordered, so matches come in no fixed order. For the name "speed", the
    // expression "spe" is a hit in a search but not in a whole match.
    for (const auto& [name, id] : m_names) {
        const bool hit = whole ? std::regex_match(name, re) : std::regex_search(name, re);
        if (hit)
            if (kShape* shape = ItemById(id))
                items.push_back(shape);
    }
    if (items.empty())
        error = std::wstring(whole ? L"name match selector (" : L"name search selector (") + expression +
                L") found no matches";
}

void kFormIndex::FilterByRegex(const std::wstring& expression, bool whole, std::vector<kShape*>& items,
                               std::wstring& error)
{
    const std::wregex re = FormIndexCompile(whole ? ExpandRowPattern(expression) : expression);
    for (size_t i = items.size(); i-- > 0;) {
        const int32_t id = items[i]->GetId();
        bool drop = false;
        // The name is found by walking the map for the item's id. An item is dropped only if an
        // entry with its id fails the expression, so one without an entry, such as an unnamed
        // shape, stays.
        for (const auto& [name, entryId] : m_names)
            if (entryId == id && !(whole ? std::regex_match(name, re) : std::regex_search(name, re)))
                drop = true;
        if (drop)
            items.erase(items.begin() + long(i));
    }
    if (items.empty())
        error = std::wstring(whole ? L"name match selector to filter (" : L"name search selector to filter (") +
                expression + L") found no matches";
}
