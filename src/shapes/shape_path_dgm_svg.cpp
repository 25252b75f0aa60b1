// The editor's SVG form of the multi-shape wrapper: alone in a layer and as a
// component of a symbol line.
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_path.h"
#include "shapes/svg_writer.h"

namespace {

// Maps the wrap's mode to one metadata entry. A positive mode is a spacing and goes out as a
// number, so 1000 gives repeatOffset 1000, while 0, -1 and -2 become named rules. A mode below -2
// writes nothing, which leaves the group without a repeat entry.
void MultiShapeSvgRepeatRule(XmlCursor& markup, int32_t mode)
{
    if (mode > 0)
        SvgUtil::SetMetaInt(markup, L"repeatOffset", mode);
    else if (mode == 0)
        SvgUtil::AddMetaString(markup, L"repeatRule", L"once");
    else if (mode == -1)
        SvgUtil::AddMetaString(markup, L"repeatRule", L"terminatorBoth");
    else if (mode == -2)
        SvgUtil::AddMetaString(markup, L"repeatRule", L"terminatorOne");
}

} // namespace

void kShapeColl::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& bounds) const
{
    // The null entry only reserves a level on the path. SetTop then overwrites it for each member,
    // so a single push and a single pop serve the whole loop, even when the collection is empty.
    state.Push(nullptr);
    for (kShape* shape : m_shapes) {
        if (!shape)
            continue;
        state.SetTop(shape);
        shape->Dgm_ExportSvg(writer, state, bounds);
    }
    state.PopShape();
}

void kMultiShapeWrap::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"msw");
    SvgUtil::AddShapeMetadata(writer, this, state);
    // The role and metadata belong to the group itself, so they are set before the cursor steps
    // inside. From here on the copies become its children.
    markup.IntoElem();
    m_copies.Dgm_ExportSvg(writer, state, extent);
    markup.OutOfElem();
}

void kMultiShapeWrap::Dgm_ExportSvgWrapper(const SvgWriter& writer, ShapePathContext& state, WorldRect& bounds)
{
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"multiShapeWrapper");
    SvgUtil::SetMetaInt(markup, L"version", 1);
    MultiShapeSvgRepeatRule(markup, mode);
    SvgUtil::SetMetaInt(markup, L"distFromStart", startDistance);
    SvgUtil::SetMetaInt(markup, L"normalOffset", offset);
    markup.IntoElem();
    // Only the prototype is drawn here, not the laid-out copies. Without a prototype the group
    // keeps its metadata and stays empty.
    if (kShape* shape = GetPrototype()) {
        state.Push(shape);
        shape->Dgm_ExportSvg(writer, state, bounds);
        state.PopShape();
    }
    markup.OutOfElem();
}

void kMultiShapeWrap::Dgm_AddRepeatRule(XmlCursor& markup, int32_t value) { MultiShapeSvgRepeatRule(markup, value); }
