#include "print/print_book_seam.h"

#include <memory>

#include "drawing/drawing.h"
#include "drawing/print_book.h"
#include "drawing/workbook.h"
#include "shapes/shape_property_table.h"

namespace {
PrintBookBuilder& InstalledPrintBookBuilder()
{
    static PrintBookBuilder builder;
    return builder;
}

// Until the workbook builds print books itself: a book of copies of the case's
// printable scenes, diagrams first, then forms, each in list order.
kResult CopyScenesIntoPrintBook(kWrkBk& workbook, kPrintBookRequest& request)
{
    auto book = std::make_unique<kWrkBk>();
    for (int pass = 0; pass < 2; ++pass) {
        for (kDrawing* scene : workbook.GetScenes()) {
            const bool form = scene->GetSceneType() == 1;
            if (form != (pass == 1) || (scene->FlagWord & ShapeFlag::SuppressPrint))
                continue;
            if (request.lassoSceneId != 0 && scene->GetId() != request.lassoSceneId)
                continue;
            if (auto* copy = dynamic_cast<kDrawing*>(scene->Clone()))
                book->Scenes().AddTail(copy);
            if (request.progress)
                request.progress();
        }
    }
    request.book = std::move(book);
    return kResult();
}
} // namespace

kResult RequestPrintBook(kWrkBk& workbook, kPrintBookRequest& request)
{
    if (const PrintBookBuilder& builder = InstalledPrintBookBuilder())
        return builder(workbook, request);
    return CopyScenesIntoPrintBook(workbook, request);
}

PrintBookBuilder SetPrintBookBuilder(PrintBookBuilder builder)
{
    PrintBookBuilder previous = std::move(InstalledPrintBookBuilder());
    InstalledPrintBookBuilder() = std::move(builder);
    return previous;
}
