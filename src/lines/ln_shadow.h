#pragma once
// kLnShadow: a line running parallel to another at a remembered perpendicular offset;
// inside a symbol line its outline is rebuilt from the symbol's path.
#include "lines/ln_conn.h"
#include "lines/ln_wrap.h"

class kLnShadow : public kLnWrap {
    DECLARE_SERIAL(kLnShadow)
public:
    std::wstring GetTypeWord() const override { return L"linearshadow"; }
    kLnShadow() = default;
    kLnShadow(const kLnWrap& source, int offset);
    kLnShadow(const kLnShadow& other);

    kLnConn Connection;

    // The outline alone, and the component form a symbol line writes.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void Dgm_ExportSvgWrapper(const SvgWriter& writer, ShapePathContext& state);

    // Schema byte 1, the line's archive, the connection record.
    void Serialize(CArchive& ar) override;
    void Scale(double factor) override;
    kShape* Clone() const override;
    // A plain line with the same outline and attributes.
    kShape* CloneForUngroup() const override;
};
