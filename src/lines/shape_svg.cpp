/*
 * Writes shapes as SVG by picking the writer that fits each shape's run-time type. Diagrams enter
 * through WriteShapeSvg, which offers the shape to an installed extension first and then tries the
 * known types. Symbols and articulated shapes become groups whose parts go through the same
 * dispatcher again, so nesting works to any depth and the extension sees the parts too. The
 * context and flag are passed down unchanged.
 */
#include "lines/shape_svg.h"

#include <atomic>

#include "drawing/diagram_svg.h"
#include "figures/cf_wrap.h"
#include "lines/artic.h"
#include "lines/callout.h"
#include "lines/free_stripe.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_manager.h"

namespace {

// Diagrams write their shapes through this library's dispatcher.
std::atomic<ShapeSvgExtension> g_shapeSvgExtension{nullptr};

// Initialising this constant registers the dispatcher as a side effect; the value itself is just
// true.
const bool g_shapeSvgWriterInstalled = (DrawingSvg::SetShapeWriter(&WriteShapeSvg), true);

// One group with the owner's paint, its parts from back to front, then its text.
void WriteGroup(const kShape& owner, const kShapeColl::ShapeList& parts, XmlCursor& xml, void* context, int flag)
{
    if (!(flag & 0xFF))
        return;
    xml.AddElem(L"g");
    kCfWrap::WriteSvgPaint(xml, owner);
    xml.IntoElem();
    for (const kShape* part : parts)
        if (part)
            WriteShapeSvg(*part, xml, context, flag);
    // Written last so that the text lies over the parts.
    kCfWrap::WriteSvgText(xml, owner);
    xml.OutOfElem();
}

} // namespace

void kRSymb::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    // The world-space copies: the components themselves lie in symbol space.
    WriteGroup(*this, DisplayShapes.Shapes(), xml, context, flag);
}

void kArtic::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    WriteGroup(*this, posedParts.Shapes(), xml, context, flag);
}

void SetShapeSvgExtension(ShapeSvgExtension extension) { g_shapeSvgExtension.store(extension); }

void WriteShapeSvg(const kShape& shape, XmlCursor& xml, void* context, int flag)
{
    if (!(flag & 0xFF))
        return;
    // The pointer is loaded once, so a change by another thread can't come between the test and
    // the call. True from the extension ends the writing.
    if (const ShapeSvgExtension extension = g_shapeSvgExtension.load(); extension && extension(shape, xml, context, flag))
        return;
    // The first matching type wins, so a derived type must be tested before its base. Callouts and
    // unlisted types write nothing here.
    if (auto* s = dynamic_cast<const kRSymb*>(&shape))
        s->WriteSvg(xml, context, flag);
    else if (auto* a = dynamic_cast<const kArtic*>(&shape))
        a->WriteSvg(xml, context, flag);
    else if (dynamic_cast<const kCallout*>(&shape))
        return;
    else if (auto* l = dynamic_cast<const kLnWrap*>(&shape))
        l->WriteSvg(xml, context, flag);
    else if (auto* f = dynamic_cast<const kFrStrp*>(&shape))
        f->WriteSvg(xml, context, flag);
    else if (auto* w = dynamic_cast<const kCfWrap*>(&shape))
        w->WriteSvg(xml, context, flag);
}
