#pragma once
// The named views of an SVG diagram (its views JSON, property 1026) and the form rows
// that show them: the primary view first, the others in JSON order or, given the case,
// in the order of the diagram-view rows on the form that shows the diagram.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

class fiDrView;
class kDrawing;
class kParentResources;
class kShape;

struct DiagramViewEntry {
    int32_t key = -1;
    std::wstring name;
    bool isPrimary = false;
    int32_t order = INT32_MAX;
};

namespace DiagramViews {
// The views of the diagram; with resources the non-primary views are put in form-row
// order (OrderByRows).
std::vector<DiagramViewEntry> GetViews(kDrawing& diagram, const kParentResources* resources);
// The diagram-view items showing the diagram and the rows they sit in; true when a
// primary row was found (form and row then name it). otherRows by Row Index.
bool FindDependentViews(kDrawing& diagram, const kParentResources& resources, std::vector<fiDrView*>& items,
                        kDrawing*& form, kShape*& row, std::vector<kShape*>& otherRows);
// With three views or more: each non-primary view takes the place of the repeating
// row its view item sits in; views no row shows go last.
void OrderByRows(kDrawing& diagram, const kParentResources& resources, std::vector<DiagramViewEntry>& views);
} // namespace DiagramViews
