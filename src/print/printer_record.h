#pragma once
// The application's current printer: the printer's name with the settings of its
// device mode, and the fields that printer declares. It maps to the printing dialog's
// settings (GTK print settings keys) and to the print-setup text cases store.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/prt_settings.h"

class CDC;

namespace DevModeField {
inline constexpr uint32_t Orientation = 0x1;
inline constexpr uint32_t PaperSize = 0x2;
inline constexpr uint32_t DefaultSource = 0x200;
} // namespace DevModeField

struct kPrinterRecord {
    std::wstring printerName;
    uint32_t fields = DevModeField::Orientation | DevModeField::PaperSize;  // declared fields
    int16_t orientation = 1;   // 1 portrait, 2 landscape
    int16_t paperSize = 1;     // device-mode paper code
    int16_t paperSource = 7;   // 7 automatic
    std::array<std::wstring, 4> texts;

    // The print-setup record of this printer (name, orientation, paper, source, texts).
    kPrtSettingsEx ToSettings() const;
    // Copies the wanted values into the fields the printer declares; -1 keeps a field.
    void ApplyDeclared(const kPrtSettingsEx& wanted);
    // GTK print settings: "printer", "orientation" ("portrait"/"landscape"),
    // "paper-format" (the paper's name) and "default-source" (when declared).
    std::map<std::string, std::string> ToGtkSettings() const;
    // Reads GTK print settings back; keys it does not find keep the record's values.
    void FromGtkSettings(const std::map<std::string, std::string>& settings);

    friend bool operator==(const kPrinterRecord&, const kPrinterRecord&) = default;
};

// The printing system as the application uses it; tests put their own in place.
class kPrinterSystem {
public:
    virtual ~kPrinterSystem() = default;
    // The system's default printer; none without one.
    virtual std::optional<kPrinterRecord> DefaultPrinter();
    // The named printer set up with the wanted settings; none when it does not exist.
    virtual std::optional<kPrinterRecord> OpenPrinter(const kPrtSettingsEx& wanted);
    // A device context laid out as the default printer's page; null without a printer.
    virtual std::unique_ptr<CDC> CreateDefaultDC();
};

kPrinterSystem& GetPrinterSystem();
// Installs a printing system (null: CUPS); returns the previous one.
kPrinterSystem* SetPrinterSystem(kPrinterSystem* system);
