#pragma once
// kPrintInfo: what one print or preview run knows about its pages, as the print loop
// and the preview hand it to the print job.
#include <string>

#include "platform/win32/win_types.h"

struct kPrintInfo {
    bool preview = false;          // a print preview runs
    bool direct = false;           // printing without the print dialog
    bool continuePrinting = true;  // cleared to end the loop
    unsigned minPage = 1;
    unsigned maxPage = 0xFFFF;
    unsigned fromPage = 1;         // the range the user chose
    unsigned toPage = 0xFFFF;
    unsigned curPage = 1;          // the page being printed, from 1
    unsigned numPreviewPages = 1;
    RECT rectDraw{};               // the printable area of the page, device pixels

    void SetMinPage(unsigned n) { minPage = n; }
    void SetMaxPage(unsigned n) { maxPage = n; }
};
