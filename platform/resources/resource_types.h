#pragma once
// Resource types, languages and the keys (number or name) that resources are asked for by.
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t RT_CURSOR = 1;
constexpr uint16_t RT_BITMAP = 2;
constexpr uint16_t RT_ICON = 3;
constexpr uint16_t RT_MENU = 4;
constexpr uint16_t RT_DIALOG = 5;
constexpr uint16_t RT_STRING = 6;
constexpr uint16_t RT_ACCELERATOR = 9;
constexpr uint16_t RT_GROUP_CURSOR = 12;
constexpr uint16_t RT_GROUP_ICON = 14;
constexpr uint16_t RT_VERSION = 16;
constexpr uint16_t RT_MANIFEST = 24;
constexpr uint16_t RT_DLGINIT = 240;
constexpr std::string_view RT_XAML = "RT_XAML";
constexpr std::string_view RT_DIALOG_LAYOUT = "AFX_DIALOG_LAYOUT";

constexpr uint16_t LANG_EN_US = 1033;

// A resource type or id: a number or a name. Stored numbers are 16-bit; a larger number
// names nothing. Names compare without regard to ASCII case, as resource names do.
class ResKey {
public:
    ResKey(uint32_t number) : m_number(number) {}
    ResKey(int number) : m_number(number < 0 ? UINT32_MAX : uint32_t(number)) {}
    ResKey(std::string_view name) : m_name(name), m_isName(true) {}
    ResKey(const char* name) : m_name(name), m_isName(true) {}

    bool IsName() const { return m_isName; }
    uint32_t Number() const { return m_number; }
    const std::string& Name() const { return m_name; }
    std::string ToString() const { return m_isName ? m_name : std::to_string(m_number); }

private:
    uint32_t m_number = 0;
    std::string m_name;
    bool m_isName = false;
};
