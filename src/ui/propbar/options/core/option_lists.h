#pragma once
// The list pages' rules without windows: symbol collections and regions with their
// snapshot, the formsets grouped by category with the hidden-formset list, and the
// locale choice.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace options {

// A symbol collection or region as the list pages show it.
struct SymbolChoice {
    std::wstring id, label;
    bool hidden = false, active = false;
};

// The application's collections or regions, in the symbol manager's order.
class ISymbolChoices {
public:
    virtual ~ISymbolChoices() = default;
    virtual std::vector<SymbolChoice> List() = 0;
    virtual void SetActive(size_t index, bool active) = 0;
    // Writes the user's configuration file.
    virtual bool Save() = 0;
    // Removes the user's configuration and loads the defaults again.
    virtual void RestoreDefaults() = 0;
};

using ChoiceSnapshot = std::vector<std::pair<std::wstring, bool>>;

ChoiceSnapshot TakeChoiceSnapshot(ISymbolChoices& choices);
// Each pair's flag to the first choice with its id; then saved.
void RestoreChoiceSnapshot(ISymbolChoices& choices, const ChoiceSnapshot& snapshot);
// Collections: each (label, checked) item sets the first collection whose label equals
// it ignoring case; then saved.
void ApplyCollectionChecks(ISymbolChoices& choices, const std::vector<std::pair<std::wstring, bool>>& items);
// Regions: the i-th check to the i-th region; then saved.
void ApplyRegionChecks(ISymbolChoices& choices, const std::vector<bool>& checks);
// Regions following the locale's region part and the measurement system (0 US, 1 metric).
void ApplyDefaultRegionRule(ISymbolChoices& choices, const std::wstring& locale, int measurementSystem);

// An installed formset as the formset page needs it.
struct FormsetInfo {
    std::wstring fileName;    // document property 1
    std::wstring description; // property 2
    std::wstring categories;  // property 19, "|"-separated
};

// Category name and its entries ("description|category" + file name), by category.
struct FormsetCategory {
    std::wstring name;
    std::vector<std::wstring> entries;
};
std::vector<FormsetCategory> BuildFormsetCategories(const std::vector<FormsetInfo>& formsets);
// The entry's description (before its first "|") and its key (after it).
std::wstring FormsetEntryDescription(const std::wstring& entry);
std::wstring FormsetEntryKey(const std::wstring& entry);
// Whether the hidden list holds "|" key "|".
bool IsFormsetHidden(const std::wstring& hiddenList, const std::wstring& key);
// The list of hidden keys: "" for none, else "|" key "|" key "|" ...
std::wstring JoinHiddenFormsets(const std::vector<std::wstring>& keys);
// Entries of all categories and how many of them the list hides.
std::pair<size_t, size_t> CountHiddenFormsets(const std::vector<FormsetCategory>& categories,
                                              const std::wstring& hiddenList);

// An installed locale: its code and the name shown (the code when it has none).
struct LocaleChoice {
    std::wstring code, name;
};
// The measurement system a chosen locale brings: 0 for exactly "en-US", else 1.
int MeasurementOfLocale(const std::wstring& code);
// The installed code equal to `locale` ignoring case; empty when it is not installed.
std::wstring InstalledLocaleCode(const std::vector<LocaleChoice>& installed, const std::wstring& locale);

// A path shortened to what `fits` accepts: the file name stays whole and the folders
// lose characters from their end to an ellipsis ("/home/us.../logo.png").
std::wstring PathWithEllipsis(const std::wstring& path, const std::function<bool(const std::wstring&)>& fits);

} // namespace options
