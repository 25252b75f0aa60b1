/*
 * Makes a parallel line from a source line and archives and scales its offset with it, so that a
 * symbol line can rebuild the outline later.
 */
#include "lines/ln_shadow.h"

#include "platform/archive/archive.h"

IMPLEMENT_SERIAL(kLnShadow, kLnWrap, 1)

kLnShadow::kLnShadow(const kLnWrap& source, int offset) : Connection(0, offset)
{
    outlineFigure* par = source.Outline.CreateParallel(offset);
    // When no parallel can be made, the shadow starts on the source's own path; Connection still
    // holds the offset.
    if (!par)
        par = dynamic_cast<outlineFigure*>(source.Outline.Clone());
    SetOutline(par);
    CopyAttributesFrom(source);
    Flags = source.Flags;
    Recalc();
}

kLnShadow::kLnShadow(const kLnShadow& other) : kLnWrap(other)
{
    Connection.Along = other.Connection.Along;
    Connection.Offset = other.Connection.Offset;
}

void kLnShadow::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kLnWrap::Serialize(ar);
    Connection.Serialize(ar);
}

void kLnShadow::Scale(double factor)
{
    Connection.Scale(factor);
    kLnWrap::Scale(factor);
}

kShape* kLnShadow::Clone() const
{
    return new kLnShadow(*this);
}

kShape* kLnShadow::CloneForUngroup() const
{
    return new kLnWrap(static_cast<const kLnWrap&>(*this));
}
