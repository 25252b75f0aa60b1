#pragma once
// What the localisation exchange of a form's shapes needs to know about the document
// and drawing it runs in (kShape::LocateLocalizationItem, WriteLocalizationProperties,
// ReadLocalizationProperties, defined in shape_localization.cpp). The document and
// drawing layers implement it over their own objects; tests implement it directly.
#include <cstdint>
#include <string>

class kShape;

class kLocalizationScope {
public:
    // Document kinds the exchange tells apart.
    static constexpr int32_t kFormsetMaster = 1;
    static constexpr int32_t kCaseDocument = 7;

    virtual ~kLocalizationScope() = default;

    // The document kind (kFormsetMaster, kCaseDocument, or any other value).
    virtual int32_t GetDocType() const = 0;
    // The drawing (scene) the shapes belong to; null when there is none, in which case
    // nothing is exchanged.
    virtual kShape* GetDrawing() const = 0;
    // The drawing's scene name.
    virtual std::wstring GetDrawingName() const = 0;
    // The id of the drawing's layer of that exact name; false when the drawing has no
    // such layer.
    virtual bool FindLayerId(const std::wstring& layerName, uint32_t& id) const = 0;
};
