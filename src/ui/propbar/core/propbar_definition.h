#pragma once
// The property bar definition: panel classes (items after their label, in order),
// control definitions (default width and texts by control name) and action
// descriptions. Any XML is accepted; what does not fit gives fewer items, never more
// than the bounds below.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XmlCursor;

namespace propbar {

// One item of a class while a panel is built.
struct PropBarItem {
    std::wstring name;
    int controlId = 0;
    std::wstring label;  // textp
    std::wstring inner;  // texti
    std::wstring tip;
    int16_t prefix = 0;
    int16_t width = 0;
    int16_t maxLength = 0;
    int16_t flag = 0;
    int16_t priority = 0;
    int16_t row = 0;
};

class PropBarDefinition {
public:
    // Items kept of one class and classes indexed: a hostile file stays small.
    static constexpr size_t kMaxClassItems = 512;
    static constexpr size_t kMaxRecords = 20000;

    // Parses the definition text; false (and nothing recorded) when it is empty or
    // does not parse.
    bool Parse(std::wstring_view text);
    bool Parsed() const { return m_parsed; }
    // "word=description;" pairs of the actions in file order.
    const std::wstring& Actions() const { return m_actions; }
    // The description of an action word; empty when absent.
    std::wstring ActionDescription(std::wstring_view word) const;
    bool HasClass(const std::wstring& key) const;

    // The items of the class labelled `key` that pass the filter, with the control
    // definitions applied, duplicates dropped and rows numbered. Empty when the key
    // names no class.
    std::vector<PropBarItem> ReadClass(const std::wstring& key, const std::wstring& filterKey,
                                       uint32_t hideMask) const;

    // The first positive maxlength among the class's items (the crater's longest label
    // comes from class "kcrater"); 0 when none.
    int ClassMaxLength(const std::wstring& key) const;

    // An attribute value as the file's integers are read: leading digits after an
    // optional sign, 0 when the text does not begin with a number.
    static int16_t ReadInteger(std::wstring_view text);
    // Whether an item with filter `fs` is used for a selection of filter key `key`.
    static bool FilterPasses(std::wstring_view fs, std::wstring_view key);

private:
    struct RawText {
        bool present = false;
        std::wstring text;
    };
    struct RawItem {
        std::wstring id, fs;
        int16_t width = 0, prefix = 0, priority = 0, flag = 0, maxLength = 0;
        RawText textp, texti, tip;
    };
    struct ClassRecord {
        std::vector<RawItem> items;
    };
    // A name records either a class label (items of class `index` from `first` on)
    // or a control definition (`index` into m_controls).
    struct NameRecord {
        bool isControl = false;
        size_t index = 0;
        size_t first = 0;
    };
    static RawItem ReadRawItem(XmlCursor& xml);

    bool m_parsed = false;
    std::wstring m_actions;
    std::vector<ClassRecord> m_classes;
    std::vector<RawItem> m_controls;
    std::map<std::wstring, NameRecord, std::less<>> m_names;
};

// The class key of a selection: empty without shapes, the one class name in lower
// case, "multiple" for several.
std::wstring MakeClassKey(const std::vector<std::wstring>& classNames);
// A shape's class name: the run-time class, with ":" and the profile when not empty.
std::wstring MakeClassName(std::wstring_view runtimeClass, std::wstring_view profile);

} // namespace propbar
