#pragma once
// The application's default printer, as the printing system (CUPS) names it: the
// destination it reports as default (lpoptions, PRINTER, LPDEST, the server's default).
#include <memory>
#include <string>

#include "print/paper.h"

class CDC;

struct kPrinterInfo {
    std::string name;   // destination name, with "/instance" when it has one
    kPaperSize paper;   // the destination's default paper (letter when it names none)
    int dpi = 300;
};

// False when the printing system has no default destination (or no server answers).
bool QueryDefaultPrinter(kPrinterInfo& info);
// A device context laid out as the default printer's page; null when there is no
// printer. The caller owns it.
std::unique_ptr<CDC> CreateDefaultPrinterDC();
// A device context for a named page size and resolution (printer pages, PDF layout).
std::unique_ptr<CDC> CreatePrinterPageDC(const kPaperSize& paper, int dpi);
