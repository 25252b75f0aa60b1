/*
 * Archives the placement records and scales a line placement, rounding to whole units.
 */
#include "lines/ln_conn.h"

#include "platform/archive/archive.h"
#include "shapes/spoint.h"

IMPLEMENT_SERIAL(kConn, CObject, 1)
IMPLEMENT_SERIAL(kLnConn, kConn, 1)

void kConn::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsStoring())
        ar << Value;
    else
        ar >> Value;
}

void kLnConn::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsStoring())
        ar << Along << Offset;
    else
        ar >> Along >> Offset;
}

void kLnConn::Scale(const double& f)
{
    // An Along of 5 scaled by 0.5 is 2.5 and becomes 2.
    Along = RoundHalfTowardZero(Along * f);
    Offset = RoundHalfTowardZero(Offset * f);
}
