#pragma once
// The colour dialog's sixteen custom colours, shared by every colour picker of the
// process and kept in the user's settings ([ColorPicker] CustomColor0..15, white stored
// as an empty entry).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace ui {

class CustomColors {
public:
    using Reader = std::function<int(const std::wstring& key, int def)>;
    using Writer = std::function<void(const std::wstring& key, const std::wstring& value)>;
    static constexpr const wchar_t* kSection = L"ColorPicker";
    static constexpr int32_t kWhite = 0xFFFFFF;

    CustomColors(Reader read, Writer write) : m_read(std::move(read)), m_write(std::move(write)) {}

    // The array the dialog edits; loaded from the settings on first use or after Cancel.
    std::array<int32_t, 16>& Working();
    // After OK: entries that differ from the saved ones are written.
    void Commit();
    // After Cancel: the edits are dropped by reading the settings again.
    void Reload();

private:
    Reader m_read;
    Writer m_write;
    std::array<int32_t, 16> m_working{}, m_saved{};
    bool m_reload = true;
};

} // namespace ui
