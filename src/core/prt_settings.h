#pragma once
// kPrtSettingsEx: printer settings kept with cases and formsets as the print-setup text
// "name|orientation|paper size|paper source|text1|text2|text3|text4".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class kPrtSettingsEx {
public:
    std::wstring printerName;
    int16_t orientation = 1;  // 1 portrait, 2 landscape
    int16_t paperSize = 1;    // paper code of the device mode
    int16_t paperSource = 7;  // -1 unset
    std::array<std::wstring, 4> texts;

    // Empty when the printer name is empty.
    std::wstring ToString() const;
    // False, leaving the object unchanged, unless the text has exactly eight fields and
    // the three numbers are integers of 16 bits.
    bool FromString(std::wstring_view text);

    friend bool operator==(const kPrtSettingsEx&, const kPrtSettingsEx&) = default;
};
