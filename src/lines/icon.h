#pragma once
// kIcon: an entry of an icon palette, a symbol built from a shape and its label text
// box. It draws its selection as highlighted labels and framed parts, and shows no
// rotate handle.
#include "lines/r_symb.h"

class kIcon : public kRSymb {
    DECLARE_SERIAL(kIcon)
public:
    kIcon() = default;
    // Takes over the shapes in order (the vector is emptied).
    explicit kIcon(std::vector<kShape*>& shapes) : kRSymb(shapes) {}
    kIcon(const kIcon& other) : kRSymb(other) {}

    // A clone of `shape` and the label text box, the icon taking the shape's
    // attributes (the caller owns the icon; the label is taken over).
    static kIcon* CreateLabeled(const kShape& shape, kShape* label);

    void Serialize(CArchive& ar) override;
    void DrawSelection(SDC& dc) override;
    bool Qry_CanRotate() const override { return false; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    kShape* Clone() const override { return new kIcon(*this); }
    kShape* DeepCopy() const override;
};
