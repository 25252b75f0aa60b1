#pragma once
// The records of the case's custom value lists (items and shape links, with their
// collections) and the custom-list marker: a framed callout box that stands just right
// of the shape it labels and follows it after every edit of the drawing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lines/callout.h"

class kCustomListItem : public CObject {
    DECLARE_SERIAL(kCustomListItem)
public:
    std::wstring Id, Code, Name, Description;
    int32_t MergeFlag = 0;  // work flag of the list manager; not archived
    void Serialize(CArchive& ar) override;
};

class kShapeListLink : public CObject {
    DECLARE_SERIAL(kShapeListLink)
public:
    static constexpr uint8_t kSchema = 2;
    std::wstring FirstText;
    int32_t FirstNumber = 0;
    int32_t SecondNumber = 0;
    int32_t ThirdNumber = 0;
    std::wstring SecondText, ThirdText;
    void Serialize(CArchive& ar) override;
};

// A list of owned elements of one class; DeleteAll frees them (the owner calls it).
template <class T>
class kRecordColl : public CObject {
public:
    ~kRecordColl() override = default;
    std::vector<std::unique_ptr<T>>& Items() { return m_items; }
    const std::vector<std::unique_ptr<T>>& Items() const { return m_items; }
    void DeleteAll() { m_items.clear(); }
    // Schema byte 1, then the count and each element written with its class.
    void Serialize(CArchive& ar) override;

private:
    std::vector<std::unique_ptr<T>> m_items;
};

class kCustomListItemColl : public kRecordColl<kCustomListItem> {
    DECLARE_SERIAL(kCustomListItemColl)
};

class kShapeListLinkColl : public kRecordColl<kShapeListLink> {
    DECLARE_SERIAL(kShapeListLinkColl)
};

class kCustomListMarker : public kCallout {
    DECLARE_SERIAL(kCustomListMarker)
public:
    static constexpr uint8_t kOwnSchema = 2;

    kCustomListMarker();
    kCustomListMarker(const kCustomListMarker& other);

    std::wstring Label;
    std::vector<kShapeListLink*> Links;  // not owned, not archived
    int32_t ListNumber = 0;
    // Bounds of the labelled shape (y up); 0 until the drawing places the marker.
    int32_t MarkedLeft = 0, MarkedTop = 0, MarkedRight = 0, MarkedBottom = 0;

    void SetMarkedRect(const WorldRect& r);

    void Serialize(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void RemoveCompanionShape(kToolContext&) override {}
    void Draw(SDC& dc) override;
    void DragTo(const SPoint&) override {}
    bool Qry_CommandEnabled(int32_t) const override { return false; }
    void BuildHandles(SDC&, std::vector<std::unique_ptr<CHandlePoint>>&) const override {}
    kShape* Clone() const override { return new kCustomListMarker(*this); }
};

class kLayer;
// Sets the marked rectangle of every marker of the layer that a shape of the layer
// names as its companion to that shape's bounds (after drags, runs, undos and redos).
void PlaceListMarkers(kLayer& layer);
