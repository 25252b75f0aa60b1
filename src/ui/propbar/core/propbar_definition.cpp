/*
 * Reads the panel definition from XML and builds the item list of a panel from it. Parse fills
 * four stores: classes with their raw items, control definitions, the action text, and a name map
 * that points into the first two. ReadClass then looks a key up in that map, filters the raw
 * items, lays them over the control defaults and numbers the rows. Parse must succeed first, since
 * the lookups work on what it stored. MakeClassName and MakeClassKey produce the keys that select
 * a class.
 */
#include "ui/propbar/core/propbar_definition.h"

#include <cwctype>

#include "platform/xml/xml_cursor.h"

namespace propbar {

namespace {
// Larger than kMaxClassItems because filters and duplicates are dropped later, when a class is
// read. Items past this count are skipped while the labels after them are still recorded.
constexpr size_t kRawItemsPerClass = 4096;

std::wstring LowerText(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        c = wchar_t(std::towlower(wint_t(c)));
    return out;
}
} // namespace

// Blanks aren't skipped, so " 12" gives 0. The result keeps the low 16 bits rather than being
// clamped: "70000" becomes 70000 - 65536 = 4464.
int16_t PropBarDefinition::ReadInteger(std::wstring_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > 0x7FFFFFFFL)
            value = 0x7FFFFFFFL;
    }
    // Stored as a 16-bit field.
    return int16_t(uint16_t(uint32_t(negative ? -value : value)));
}

// An empty filter passes every key, "abc" passes just that key, and "!abc" passes every key but
// that one.
bool PropBarDefinition::FilterPasses(std::wstring_view fs, std::wstring_view key)
{
    if (fs.empty())
        return true;
    if (fs.front() == L'!')
        return key != fs.substr(1);
    return key == fs;
}

// The cursor must stand on the item element. Its attributes are read before the cursor goes into
// the children, and it is brought back out at the end so that the caller's loop continues with the
// next sibling.
PropBarDefinition::RawItem PropBarDefinition::ReadRawItem(XmlCursor& xml)
{
    RawItem item;
    item.fs = xml.GetAttrib(L"fs");
    item.width = ReadInteger(xml.GetAttrib(L"width"));
    item.prefix = ReadInteger(xml.GetAttrib(L"prefix"));
    item.priority = ReadInteger(xml.GetAttrib(L"priority"));
    item.flag = ReadInteger(xml.GetAttrib(L"flag"));
    item.maxLength = ReadInteger(xml.GetAttrib(L"maxlength"));
    // A flag is used instead of testing for an empty id, so a first id element without text still
    // counts and a later one doesn't replace it.
    bool haveId = false;
    xml.IntoElem();
    while (xml.FindElem()) {
        const std::wstring tag = xml.GetTagName();
        // The first element of each name counts (localised texts come first).
        if (tag == L"id" && !haveId) {
            item.id = xml.GetData();
            haveId = true;
        } else if (tag == L"textp" && !item.textp.present) {
            // Presence is kept apart from the text: an empty element still overrides the control's
            // default in ReadClass, while a missing one leaves it.
            item.textp = {true, xml.GetData()};
        } else if (tag == L"texti" && !item.texti.present) {
            item.texti = {true, xml.GetData()};
        } else if (tag == L"tip" && !item.tip.present) {
            item.tip = {true, xml.GetData()};
        }
    }
    xml.OutOfElem();
    return item;
}

bool PropBarDefinition::Parse(std::wstring_view text)
{
    // The old contents go before the new text is checked, so a failed parse leaves the definition
    // empty instead of keeping the earlier one.
    m_parsed = false;
    m_actions.clear();
    m_classes.clear();
    m_controls.clear();
    m_names.clear();
    if (text.empty())
        return false;
    XmlCursor xml;
    if (!xml.SetDoc(text) || !xml.IsWellFormed() || !xml.FindElem())
        return false;
    auto record = [this](const std::wstring& name, NameRecord r) {
        if (name.empty() || name == L"_mark_")
            return;
        // When the map is full, new names are dropped but names already in it can still be
        // updated.
        if (m_names.size() >= kMaxRecords && m_names.find(name) == m_names.end())
            return;
        m_names[name] = r; // a later record of a name wins
    };
    bool controlsRead = false, actionsRead = false;
    std::vector<std::pair<std::wstring, size_t>> controlNames;
    xml.IntoElem();
    while (xml.FindElem()) {
        const std::wstring tag = xml.GetTagName();
        if (tag == L"class") {
            const size_t index = m_classes.size();
            m_classes.emplace_back();
            xml.IntoElem();
            while (xml.FindElem()) {
                const std::wstring child = xml.GetTagName();
                if (child == L"label") {
                    // A label stores the number of items read so far as its start. With label A,
                    // item x, label B, item y in one class, A yields x and y, and B yields y
                    // alone.
                    record(xml.GetData(), NameRecord{false, index, m_classes[index].items.size()});
                } else if (child == L"item" && m_classes[index].items.size() < kRawItemsPerClass) {
                    m_classes[index].items.push_back(ReadRawItem(xml));
                }
            }
            xml.OutOfElem();
        } else if (tag == L"controls" && !controlsRead) {
            // Just the first controls element is read, and the same goes for actions below;
            // classes may occur any number of times.
            controlsRead = true;
            xml.IntoElem();
            while (xml.FindElem(L"item")) {
                // Leaves just the item loop; OutOfElem below still runs, so the cursor returns to
                // the right level.
                if (m_controls.size() >= kMaxRecords)
                    break;
                m_controls.push_back(ReadRawItem(xml));
                controlNames.emplace_back(m_controls.back().id, m_controls.size() - 1);
            }
            xml.OutOfElem();
        } else if (tag == L"actions" && !actionsRead) {
            actionsRead = true;
            xml.IntoElem();
            while (xml.FindElem(L"item")) {
                std::wstring id, descrip;
                bool haveId = false, haveDescrip = false;
                xml.IntoElem();
                while (xml.FindElem()) {
                    const std::wstring child = xml.GetTagName();
                    if (child == L"id" && !haveId)
                        id = xml.GetData(), haveId = true;
                    else if (child == L"descrip" && !haveDescrip)
                        descrip = xml.GetData(), haveDescrip = true;
                }
                xml.OutOfElem();
                // An action that lacks its id or its description is left out of the text.
                if (!id.empty() && !descrip.empty())
                    m_actions += id + L"=" + descrip + L";";
            }
            xml.OutOfElem();
        }
    }
    // Control ids are recorded after the class labels, so they win over an equal key.
    for (const auto& [name, index] : controlNames)
        record(name, NameRecord{true, index, 0});
    m_parsed = true;
    return true;
}

std::wstring PropBarDefinition::ActionDescription(std::wstring_view word) const
{
    if (word.empty())
        return {};
    // The text after "word=" up to the next ";".
    size_t from = 0;
    const std::wstring key = std::wstring(word) + L"=";
    while (true) {
        const size_t at = m_actions.find(key, from);
        if (at == std::wstring::npos)
            return {};
        // A hit counts just at the start of an entry. Otherwise "WIDTH" would match inside
        // "SETWIDTH=...;" and return the wrong description.
        if (at == 0 || m_actions[at - 1] == L';') {
            const size_t start = at + key.size();
            const size_t end = m_actions.find(L';', start);
            return m_actions.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        }
        from = at + 1;
    }
}

// A name that is also a control id answers false, because the control record replaced the label.
bool PropBarDefinition::HasClass(const std::wstring& key) const
{
    const auto it = m_names.find(key);
    return it != m_names.end() && !it->second.isControl;
}

std::vector<PropBarItem> PropBarDefinition::ReadClass(const std::wstring& key, const std::wstring& filterKey,
                                                      uint32_t hideMask) const
{
    std::vector<PropBarItem> items;
    const auto it = m_names.find(key);
    if (!m_parsed || it == m_names.end() || it->second.isControl)
        return items;
    const ClassRecord& cls = m_classes[it->second.index];
    int16_t row = 0;
    // Starts at the label's first item and runs to the end of the class. The limit counts kept
    // items, not the raw ones passed over.
    for (size_t i = it->second.first; i < cls.items.size() && items.size() < kMaxClassItems; ++i) {
        const RawItem& raw = cls.items[i];
        if (!FilterPasses(raw.fs, filterKey))
            continue;
        PropBarItem item;
        item.name = raw.id;
        const auto def = m_names.find(raw.id);
        // The control definition supplies defaults for width and texts; the item's own values are
        // laid over them below.
        if (def != m_names.end() && def->second.isControl) {
            const RawItem& control = m_controls[def->second.index];
            item.width = control.width;
            item.label = control.textp.text;
            item.inner = control.texti.text;
            item.tip = control.tip.text;
        }
        // A width of 0 means not given, so an item can't set the control's width back to 0.
        if (raw.width != 0)
            item.width = raw.width;
        if (raw.textp.present)
            item.label = raw.textp.text;
        if (raw.texti.present)
            item.inner = raw.texti.text;
        if (raw.tip.present)
            item.tip = raw.tip.text;
        // These four come from the class item alone; such values on a control definition have no
        // effect.
        item.prefix = raw.prefix;
        item.priority = raw.priority;
        item.flag = raw.flag;
        item.maxLength = raw.maxLength;
        // The match is exact, so "text_static" may occur often but a second "text_static2" is
        // dropped. Duplicates are looked for after the filter, so of several variants of one name
        // the first that passes is kept.
        const bool repeats = item.name == L"newline" || item.name == L"text_static";
        if (!repeats) {
            bool seen = false;
            for (const PropBarItem& kept : items)
                if (kept.name == item.name) {
                    seen = true;
                    break;
                }
            if (seen)
                continue;
        }
        if (item.name == L"newline") {
            // A hidden fill chooser alone on its row leaves no empty row.
            const size_t n = items.size();
            // Mask 4 is bit 2, the hide bit of fill_color_chooser. After newline, chooser, this
            // newline is dropped and the row number stays, so the following items share the
            // chooser's row.
            if ((hideMask & 4u) && n >= 2 && items[n - 2].name == L"newline" &&
                items[n - 1].name == L"fill_color_chooser")
                continue;
            // A newline belongs to the row it ends; the items after it get the next number.
            item.row = row;
            items.push_back(std::move(item));
            if (row < 0x7FFF)
                ++row;
            continue;
        }
        item.row = row;
        items.push_back(std::move(item));
    }
    return items;
}

int PropBarDefinition::ClassMaxLength(const std::wstring& key) const
{
    // With an empty filter key, items count when they have no filter or a "!" filter that names
    // some key.
    for (const PropBarItem& item : ReadClass(key, L"", 0))
        if (item.maxLength > 0)
            return item.maxLength;
    return 0;
}

std::wstring MakeClassName(std::wstring_view runtimeClass, std::wstring_view profile)
{
    std::wstring name(runtimeClass);
    if (!profile.empty())
        name += L":" + std::wstring(profile);
    return name;
}

std::wstring MakeClassKey(const std::vector<std::wstring>& classNames)
{
    if (classNames.empty())
        return {};
    // Goes by the count alone, so two equal names also give "multiple"; callers should pass
    // distinct names.
    if (classNames.size() > 1)
        return L"multiple";
    // Labels are stored as written and looked up exactly, so a label with capitals isn't found by
    // a key made here.
    return LowerText(classNames.front());
}

} // namespace propbar
