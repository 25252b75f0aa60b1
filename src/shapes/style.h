#pragma once
// The style chain every shape owns: a kStyle head held by value, followed by owned
// attribute elements (line, fill, text, draw mode, annotation, command and the
// transient trackers and handle cache). Getters and finders forward down the chain
// to the first element that owns the attribute; a family setter that meets the end
// of the chain appends a new element of its family there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "platform/win32/win_types.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class CArchive;
class SDC;
class kShape;
class ksDragTracker;
class ksDrawTracker;
class ksHandleCache;
class ksText;
class kStyle;
class kStyleSelector;
class viColor;
class XmlCursor;

class kBaseStyle : public CObject {
    DECLARE_SERIAL(kBaseStyle)
public:
    kBaseStyle() = default;
    ~kBaseStyle() override;
    kBaseStyle(const kBaseStyle&) = delete;
    kBaseStyle& operator=(const kBaseStyle&) = delete;

    uint8_t IncludeBits = 0;
    uint8_t FlagBits = 0;
    std::wstring Profile;

    kBaseStyle* GetNext() const { return m_next.get(); }
    // Appends `element` directly after this one; the former successor follows it.
    void InsertAfter(std::unique_ptr<kBaseStyle> element);
    // Appends `element` at the end of the chain.
    void Append(std::unique_ptr<kBaseStyle> element);
    // Destroys every successor.
    void DeleteSuccessors() { m_next.reset(); }
    // Number of elements after this one.
    int CountSuccessors() const;

    // The kBaseStyle part every element writes after its own fields: schema byte 2,
    // IncludeBits, FlagBits, Profile, then the first serialisable successor.
    void Serialize(CArchive& ar) override;
    // The XML form: writing adds the wrapper after the current element of the current
    // level; reading finds it among that level's elements. `context` is passed on.
    virtual void XmlExchange(XmlCursor& xml, void* context, bool storing);

    virtual kBaseStyle* SetLineWeight(uint16_t weight);
    virtual kBaseStyle* SetLineColor(const viColor& color);
    virtual kBaseStyle* SetLineColorRGB(COLORREF color, int16_t brightness);
    virtual kBaseStyle* SetLinePattern(uint16_t pattern);
    virtual kBaseStyle* SetLineDash(uint16_t dash, uint16_t gap);
    virtual kBaseStyle* ClearFill();
    virtual kBaseStyle* SetFillColor(const viColor& color, uint16_t pattern);
    virtual kBaseStyle* SetFillColorRGB(COLORREF color, uint16_t pattern, int16_t brightness);
    virtual kBaseStyle* SetFillBackColorRGB(COLORREF color, int16_t brightness);
    virtual kBaseStyle* SetFillAngle(double radians);
    virtual kBaseStyle* SetBkMode(uint8_t mode);
    virtual kBaseStyle* SetBkColor(const viColor& color);
    virtual kBaseStyle* SetRop2(uint8_t rop);
    virtual kBaseStyle* Scale(double factor);
    virtual void ApplyToSelector(kStyleSelector& selector);

    virtual bool GetLineColor(viColor& out) const;
    virtual bool GetLinePattern(int16_t& out) const;
    virtual bool GetLineDash(int16_t& dash, int16_t& gap) const;
    virtual bool GetFillColor(viColor& out) const;
    virtual bool GetFillPattern(int16_t& out) const;
    virtual bool GetFillBackColor(viColor& out) const;
    virtual double GetFillAngle() const;

    // Finders: the first element of the family from this one on, or null. Element
    // classes answer themselves (covariant returns are welcome).
    virtual const kBaseStyle* FindDrawTracker() const;
    virtual kBaseStyle* FindDrawTracker();
    virtual const kBaseStyle* FindDragTracker() const;
    virtual kBaseStyle* FindDragTracker();
    virtual const kBaseStyle* FindHandleCache() const;
    virtual kBaseStyle* FindHandleCache();
    virtual const kBaseStyle* FindText() const;
    virtual kBaseStyle* FindText();
    virtual kBaseStyle* FindLine();
    virtual const kBaseStyle* FindFill() const;
    virtual kBaseStyle* FindFill();
    virtual kBaseStyle* FindDrawMode();
    virtual const kBaseStyle* FindAnnot() const;
    virtual kBaseStyle* FindAnnot();
    virtual kBaseStyle* FindCmd();

    // The SVG form's property paths of this element ("/*/text/..." for a text element;
    // other elements add none), then those of the rest of the chain.
    virtual void CollectPropertyPaths(std::vector<std::wstring>& paths) const;
    // Removes the first handle cache after this element, then forwards.
    virtual void ClearCaches();
    // Re-creates this chain's attributes on the target chain.
    virtual void CopyTo(kStyle& target) const;

    // Hooks through which the chain reaches element data the head relies on; each
    // forwards, and the owning element class answers.
    // The text string of a text element (null when the chain has none).
    virtual const std::wstring* GetTextString() const;
    // The annotation text of an annotation element (null when the chain has none).
    virtual const std::wstring* GetAnnotationText() const;
    // Called on this chain's text element with the parent's text element: takes the
    // text attributes this element does not set itself. Nothing on other elements.
    virtual void InheritTextFrom(const kBaseStyle& parentText);
    // Called on this chain's fill element: inherited-colour entries take `color`.
    virtual void ApplyInheritedColor(const viColor& color);

    // Unlinks and destroys the first element after this one of class `cls` (or
    // derived from it); nothing when there is none or `cls` is null.
    void RemoveElement(const CRuntimeClass* cls);
    void RemoveDrawTracker();
    void RemoveDragTracker();
    void RemoveHandleCache();

    // Insert operations (called on the head): the new element goes directly after it.
    // The chain's text element, inserted with Constraints 2 when missing; in both cases
    // font, alignments, text and background colour are set with their include bits
    // and the margin is set.
    ksText* EnsureTextStyle(const LOGFONTW& font, uint8_t horizontal, uint8_t vertical, const viColor& textColor,
                            const viColor& bkColor, int16_t margin);
    ksText* FindOrAddText(const LOGFONTW& font, uint8_t horizontal, uint8_t vertical);
    void EnsureTextStyleFrom(const ksText& text);
    ksDrawTracker* EnsureDrawTracker();
    // Nothing when a drag tracker exists; otherwise one is inserted for the shape.
    void BeginDrag(const kShape& shape, const WorldRect& startRect, uint32_t dragKind, const SPoint& startPoint);
    // Rebuilds the handle cache for the shape and context (inserted when missing).
    void RefreshHandles(const kShape& shape, SDC& dc);

    // The class that a family setter appends. By default the registered classes
    // "ksLn", "ksFill" and "ksDrwMod"; a family without a registered class appends
    // nothing and the setter has no effect.
    enum class Family { Line, Fill, DrawMode };
    static void SetFamilyClass(Family family, const CRuntimeClass* cls);

protected:
    // Appends a new element of the family when this element has no successor.
    void EnsureFamilySuccessor(Family family);

private:
    std::unique_ptr<kBaseStyle> m_next;
};

// The head of every shape's chain; archived in place by its owner and reported as a
// kBaseStyle when asked for its class.
class kStyle : public kBaseStyle {
public:
    kStyle() = default;

    uint16_t LineWeightLu = 0;

    // Schema byte 2, LineWeightLu, then the kBaseStyle part.
    void Serialize(CArchive& ar) override;

    kBaseStyle* SetLineWeight(uint16_t weight) override;
    kBaseStyle* SetLineColor(const viColor& color) override;
    kBaseStyle* SetLineColorRGB(COLORREF color, int16_t brightness) override;
    kBaseStyle* ClearFill() override;
    kBaseStyle* SetFillColor(const viColor& color, uint16_t pattern) override;
    kBaseStyle* SetFillColorRGB(COLORREF color, uint16_t pattern, int16_t brightness) override;
    kBaseStyle* Scale(double factor) override;
    void ApplyToSelector(kStyleSelector& selector) override;
    void CopyTo(kStyle& target) const override;

    void InheritFrom(const kStyle& parent);
    // Lays `own`'s line weight, its flag 1 and its further elements over this style:
    // the working style a group hands its parts.
    void LayOwnOver(const kStyle& own);
    // Becomes `base` with its former own values laid over it (parts leaving a group).
    void RebaseOn(const kStyle& base);
    // The chain's XML form ("ShapeStyle"): the head, then line, fill, text and draw
    // mode when present; reading rebuilds the chain.
    void XmlExchangeChain(XmlCursor& xml, void* context, bool storing);
    // 0 when the no-line flag is set, else LineWeightLu.
    uint16_t GetDrawnLineWeight() const { return (FlagBits & 2) ? 0 : LineWeightLu; }
};

// The annotation element: one text. Older shape archives kept their properties and
// flags in it; the shape converts them on load and removes the element.
class ksAnnot : public kBaseStyle {
    DECLARE_SERIAL(ksAnnot)
public:
    ksAnnot() = default;
    std::wstring Annotation;

    void Serialize(CArchive& ar) override;
    const kBaseStyle* FindAnnot() const override { return this; }
    kBaseStyle* FindAnnot() override { return this; }
    const std::wstring* GetAnnotationText() const override { return &Annotation; }
};
