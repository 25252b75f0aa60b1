// The symbol-paint tool: a library symbol made the layer's tool shape.
#include <memory>

#include "core/log.h"
#include "drawing/drawing.h"
#include "drawing/layer_tools.h"
#include "shapes/cmd_machine.h"

namespace {
// Builds the symbol-paint tool's shape from a library symbol. The installed source supplies the
// symbol's scene, which is rescaled and made into one shape, and a line shape then gets the
// installed seed outline. Both hooks live in function-local statics, so they exist as soon as a
// setter first runs.
SymbolSceneSource& Source()
{
    static SymbolSceneSource source;
    return source;
}

LineSeedOutline& SeedOutline()
{
    static LineSeedOutline outline;
    return outline;
}
} // namespace

void SetSymbolSceneSource(SymbolSceneSource source) { Source() = std::move(source); }
void SetLineSeedOutline(LineSeedOutline outline) { SeedOutline() = std::move(outline); }

kShape* MakeSymbolPaintTool(event_cmd& e, kCmdMachine& m)
{
    bool found = false;
    std::wstring error;
    // With no source installed, found stays false and the call ends in the same error as an
    // unknown symbol.
    std::unique_ptr<kDrawing> scene = Source() ? Source()(e.text1, found, error) : nullptr;
    if (!found) {
        Log::Write(Log::ERR, "kLayer::Ntfy_event", __FILE__, __LINE__,
                   L"Error processing ID_LSYMB_PAINT cmd - SymbolInstance object invalid");
        return nullptr;
    }
    // Found and loaded but without a scene: no tool, nothing to report.
    if (!scene) {
        if (!error.empty())
            Log::Write(Log::ERR, "kLayer::Ntfy_event", __FILE__, __LINE__,
                       L"Error processing ID_LSYMB_PAINT cmd - Error message: " + error);
        return nullptr;
    }
    auto* target = dynamic_cast<kDrawing*>(m.GetOwner());
    // When the machine's owner is no drawing, the scene's own scale is used.
    const DgmScale scale = target ? target->GetScale() : scene->GetScale();
    scene->RescaleTo(scale);
    kShape* shape = scene->CreateSymbolShape(scale);
    if (shape && shape->Qry_AsLineWrapConst() && SeedOutline())
        SeedOutline()(*shape);
    return shape;
}
