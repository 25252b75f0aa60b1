/*
 * Asks CUPS for the default destination and its paper, and makes device contexts of a given page
 * size. CreateDefaultPrinterDC goes through the installed printer system, whose CUPS version comes
 * back here for the query and the page.
 */
#include "print/printer_dc.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include "core/log.h"
#include "platform/gdi/device_context.h"
#include "platform/win32/unicode.h"
#include "print/printer_record.h"

bool QueryDefaultPrinter(kPrinterInfo& info)
{
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return false;
    // Clears what the caller left in info; if no paper is found below, the default one from
    // kPrinterInfo stays.
    info = kPrinterInfo{};
    info.name = dest->name ? dest->name : "";
    if (dest->instance && *dest->instance)
        info.name += std::string("/") + dest->instance;
    cups_dinfo_t* dinfo = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    cups_size_t media{};
    if (dinfo && cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, dinfo, 0, &media) && media.width > 0 &&
        media.length > 0) {
        // Hundredths of millimetres.
        info.paper = Paper::Clamp(kPaperSize{media.width / 2540.0, media.length / 2540.0});
    } else {
        // A queue without media information may still name its default paper.
        for (const char* key : {"media", "media-default"}) {
            const char* name = cupsGetOption(key, dest->num_options, dest->options);
            const pwg_media_t* pwg = name ? pwgMediaForPWG(name) : nullptr;
            // The name may be a PWG one such as "iso_a4_210x297mm" or an older one such as "A4",
            // so both tables are tried.
            if (!pwg && name)
                pwg = pwgMediaForLegacy(name);
            if (pwg && pwg->width > 0 && pwg->length > 0) {
                // PWG sizes use the same unit, 2540 to the inch: A4, 21000 by 29700, gives about
                // 8.27 by 11.69 inches before clamping.
                info.paper = Paper::Clamp(kPaperSize{pwg->width / 2540.0, pwg->length / 2540.0});
                break;
            }
        }
    }
    if (dinfo)
        cupsFreeDestInfo(dinfo);
    cupsFreeDests(1, dest);
    return !info.name.empty();
}

std::unique_ptr<CDC> CreatePrinterPageDC(const kPaperSize& paper, int dpi)
{
    const kPaperSize p = Paper::Clamp(paper);
    auto dc = std::make_unique<CDC>();
    if (!dc->CreatePrinterInfoDC(p.widthInches, p.heightInches, dpi))
        return nullptr;
    return dc;
}

std::unique_ptr<CDC> CreateDefaultPrinterDC()
{
    return GetPrinterSystem().CreateDefaultDC();
}
