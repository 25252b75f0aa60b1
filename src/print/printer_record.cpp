/*
 * Carries a printer's settings between saved print settings, GTK print settings and CUPS
 * destinations. The bits in fields tell which settings the printer lets a job choose;
 * ApplyDeclared and ToGtkSettings pass over those without their bit. kPrinterSystem builds such
 * records from CUPS, and one shared pointer decides whether GetPrinterSystem returns it or an
 * installed replacement.
 */
#include "print/printer_record.h"

#include <cups/cups.h>

#include "platform/gdi/device_context.h"
#include "platform/win32/unicode.h"
#include "print/paper.h"
#include "print/printer_dc.h"

// The fields bits are not carried over; OpenPrinter gets them anew from the printer.
kPrtSettingsEx kPrinterRecord::ToSettings() const
{
    kPrtSettingsEx s;
    s.printerName = printerName;
    s.orientation = orientation;
    s.paperSize = paperSize;
    s.paperSource = paperSource;
    s.texts = texts;
    return s;
}

// A value is taken only if the printer declares its field and it is not -1, which means not set.
// With just Orientation and PaperSize declared, a wanted orientation 2, source 7 and size -1
// change the orientation alone.
void kPrinterRecord::ApplyDeclared(const kPrtSettingsEx& wanted)
{
    if ((fields & DevModeField::Orientation) && wanted.orientation != -1)
        orientation = wanted.orientation;
    if ((fields & DevModeField::DefaultSource) && wanted.paperSource != -1)
        paperSource = wanted.paperSource;
    if ((fields & DevModeField::PaperSize) && wanted.paperSize != -1)
        paperSize = wanted.paperSize;
}

std::map<std::string, std::string> kPrinterRecord::ToGtkSettings() const
{
    std::map<std::string, std::string> out;
    out["printer"] = Unicode::ToUtf8(printerName);
    if (fields & DevModeField::Orientation)
        out["orientation"] = orientation == 2 ? "landscape" : "portrait";
    if (fields & DevModeField::PaperSize) {
        const std::string name = Paper::NameOfCode(paperSize);
        // A code without a name leaves the key out instead of writing an empty format.
        if (!name.empty())
            out["paper-format"] = name;
    }
    if (fields & DevModeField::DefaultSource)
        out["default-source"] = paperSource == 7 ? "auto" : std::to_string(paperSource);
    return out;
}

// Keys that are missing or hold an unknown value leave the member as it was. Unlike ToGtkSettings,
// this does not look at fields.
void kPrinterRecord::FromGtkSettings(const std::map<std::string, std::string>& settings)
{
    auto find = [&](const char* key) -> const std::string* {
        auto it = settings.find(key);
        return it == settings.end() ? nullptr : &it->second;
    };
    if (const std::string* v = find("printer"))
        printerName = Unicode::FromUtf8(*v);
    if (const std::string* v = find("orientation")) {
        // The reversed forms are folded in, so "reverse_landscape" would be written back as
        // "landscape".
        if (*v == "landscape" || *v == "reverse_landscape")
            orientation = 2;
        else if (*v == "portrait" || *v == "reverse_portrait")
            orientation = 1;
    }
    if (const std::string* v = find("paper-format"))
        if (const int16_t code = Paper::CodeOfName(*v))
            paperSize = code;
    // At most four digits and nothing else: stoi cannot throw and 9999 still fits int16_t. "12345"
    // or "-1" changes nothing.
    if (const std::string* v = find("default-source")) {
        if (*v == "auto")
            paperSource = 7;
        else if (!v->empty() && v->find_first_not_of("0123456789") == std::string::npos && v->size() < 5)
            paperSource = int16_t(std::stoi(*v));
    }
}

namespace {
// The fields a CUPS destination lets a job choose: orientation and paper always; the
// paper source when the destination names its input slots.
kPrinterRecord RecordOfDestination(cups_dest_t* dest)
{
    kPrinterRecord r;
    r.printerName = Unicode::FromUtf8(dest->name ? dest->name : "");
    if (cupsGetOption("media-source", dest->num_options, dest->options) ||
        cupsGetOption("InputSlot", dest->num_options, dest->options))
        r.fields |= DevModeField::DefaultSource;
    return r;
}

kPrinterSystem*& InstalledPrinterSystem()
{
    static kPrinterSystem* system = nullptr;
    return system;
}
} // namespace

std::optional<kPrinterRecord> kPrinterSystem::DefaultPrinter()
{
    kPrinterInfo info;
    if (!QueryDefaultPrinter(info))
        return std::nullopt;
    kPrinterRecord r;
    // Looked up a second time because kPrinterInfo does not carry the options that decide the
    // fields. If the destination is gone by now, the record keeps its default fields.
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)) {
        r = RecordOfDestination(dest);
        cupsFreeDests(1, dest);
    }
    // Replaces the bare queue name from RecordOfDestination with the one that includes
    // "/instance".
    r.printerName = Unicode::FromUtf8(info.name);
    // A size without a code gives 0, and the record keeps its default paper.
    if (const int16_t code = Paper::CodeOfSize(info.paper.widthInches, info.paper.heightInches))
        r.paperSize = code;
    return r;
}

std::optional<kPrinterRecord> kPrinterSystem::OpenPrinter(const kPrtSettingsEx& wanted)
{
    if (wanted.printerName.empty())
        return std::nullopt;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, Unicode::ToUtf8(wanted.printerName).c_str(), nullptr);
    if (!dest)
        return std::nullopt;
    kPrinterRecord r = RecordOfDestination(dest);
    cupsFreeDests(1, dest);
    r.printerName = wanted.printerName;
    r.texts = wanted.texts;
    // Has to follow RecordOfDestination, which sets the fields this checks.
    r.ApplyDeclared(wanted);
    return r;
}

std::unique_ptr<CDC> kPrinterSystem::CreateDefaultDC()
{
    kPrinterInfo info;
    if (!QueryDefaultPrinter(info))
        return nullptr;
    // QueryDefaultPrinter sets no resolution of its own, so this is the 300 dpi default of
    // kPrinterInfo.
    return CreatePrinterPageDC(info.paper, info.dpi);
}

kPrinterSystem& GetPrinterSystem()
{
    static kPrinterSystem cups;
    kPrinterSystem* installed = InstalledPrinterSystem();
    return installed ? *installed : cups;
}

// The caller keeps ownership and can pass the returned pointer back later to restore the earlier
// system; null brings back the CUPS one.
kPrinterSystem* SetPrinterSystem(kPrinterSystem* system)
{
    kPrinterSystem* previous = InstalledPrinterSystem();
    InstalledPrinterSystem() = system;
    return previous;
}
