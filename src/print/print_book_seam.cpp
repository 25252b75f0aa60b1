/*
 * Passes a print-book request to the installed builder function if there is one, and otherwise to
 * the workbook's own query.
 */
#include "print/print_book_seam.h"

#include "drawing/print_book.h"
#include "drawing/workbook.h"

namespace {
PrintBookBuilder& InstalledPrintBookBuilder()
{
    static PrintBookBuilder builder;
    return builder;
}

} // namespace

kResult RequestPrintBook(kWrkBk& workbook, kPrintBookRequest& request)
{
    if (const PrintBookBuilder& builder = InstalledPrintBookBuilder())
        return builder(workbook, request);
    return workbook.Qry_PrintBook(request);
}

PrintBookBuilder SetPrintBookBuilder(PrintBookBuilder builder)
{
    // Moved out before the assignment below overwrites it, so a caller can put it back later.
    PrintBookBuilder previous = std::move(InstalledPrintBookBuilder());
    InstalledPrintBookBuilder() = std::move(builder);
    return previous;
}
