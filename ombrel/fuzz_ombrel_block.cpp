// One archived drawing (the program's memory block) through the whole conversion.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/drawing.h"
#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/ombrel_fuzz_check.h"

// Loads the input as one archived object and, if it is a drawing, puts it in a fresh document,
// converts it and passes the SVG to the checker. A standard exception in loading or conversion
// ends the run with 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OmbrelGlobals::EnsureStarted();
    const std::vector<uint8_t> block(data, data + size);
    std::unique_ptr<kShape> object;
    try {
        object = LoadObjectFromMemory(&block);
    } catch (const std::exception&) {
        return 0;
    }
    auto* drawing = dynamic_cast<kDrawing*>(object.get());
    if (!drawing)
        return 0;
    CMerrowindDoc doc;
    // Given up only after the cast succeeded, so an object of another class is still freed by the
    // pointer.
    object.release();
    doc.GetWorkbook()->Scenes().AddTail(drawing);
    try {
        OmbrelFuzzCheckSvg(OmbrelConversion::ConvertDrawing(*drawing, doc, OmbrelConversion::DiagramOptions(true), false));
    } catch (const std::exception&) {
    }
    return 0;
}
