/*
 * Parses a standard menu template into a tree of items. A bounds-checked cursor moves forward
 * through the bytes, and one recursive function reads each level, with all levels sharing that
 * cursor. Bytes after the end of the top level are not looked at.
 */
#include "platform/resources/menu_template.h"

#include <cstring>

#include "platform/win32/unicode.h"

namespace {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : m_b(b) {}

    bool Word(uint16_t& v)
    {
        if (m_b.size() - m_at < 2)
            return false;
        std::memcpy(&v, m_b.data() + m_at, 2);
        m_at += 2;
        return true;
    }

    bool Text(std::wstring& text)
    {
        std::u16string units;
        for (uint16_t u;;) {
            if (!Word(u))
                return false;
            if (u == 0)
                break;
            units.push_back(char16_t(u));
        }
        text = Unicode::FromUtf16(units);
        return true;
    }

    bool Skip(size_t n)
    {
        if (m_b.size() - m_at < n)
            return false;
        m_at += n;
        return true;
    }

private:
    std::span<const uint8_t> m_b;
    // Never exceeds the size of m_b, so the subtractions in Word and Skip cannot wrap.
    size_t m_at = 0;
};

bool ReadLevel(Reader& r, std::vector<MenuTemplateItem>& items, int depth, std::string& error)
{
    // The top level has depth 1; the limit keeps nested input from exhausting the stack.
    if (depth > MenuTemplate::kMaxDepth) {
        error = "menu nested too deeply";
        return false;
    }
    for (;;) {
        MenuTemplateItem item;
        uint16_t flags;
        if (!r.Word(flags)) {
            error = "menu template is cut short";
            return false;
        }
        item.isPopup = (flags & MF_POPUP) != 0;
        item.flags = flags & ~(MF_POPUP | MF_END);
        // A pop-up stores no id; reading one would swallow the first character of its text.
        if (!item.isPopup && !r.Word(item.id)) {
            error = "menu template is cut short";
            return false;
        }
        if (!r.Text(item.text)) {
            error = "menu text is not terminated";
            return false;
        }
        if (item.isPopup && !ReadLevel(r, item.items, depth + 1, error))
            return false;
        items.push_back(std::move(item));
        // Tested only after a pop-up's own items are read, since they follow it directly: flags
        // 0x90 is a pop-up that also ends its level.
        if (flags & MF_END)
            return true;
    }
}

} // namespace

std::optional<MenuTemplate> MenuTemplate::Parse(std::span<const uint8_t> bytes, std::string* error)
{
    Reader r(bytes);
    uint16_t version = 0, offset = 0;
    std::string why;
    MenuTemplate menu;
    if (!r.Word(version) || !r.Word(offset))
        why = "menu template is cut short";
    else if (version != 0)
        why = "not a standard menu template";
    else if (!r.Skip(offset))
        why = "menu template is cut short";
    else
        ReadLevel(r, menu.items, 1, why);
    // Each failure in ReadLevel sets why, so its return value need not be tested.
    if (!why.empty()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return menu;
}
