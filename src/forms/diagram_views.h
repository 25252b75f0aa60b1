#pragma once
// The named views of an SVG diagram (its views JSON, property 1026) and the form rows
// that show them: the primary view first, the others in JSON order or, given the case,
// in the order of the diagram-view rows on the form that shows the diagram.
#include <string>
#include <vector>

#include "core/svg_diagram_view.h"

class fiDrView;
class kDrawing;
class kParentResources;
class kShape;
class kWrkBk;

using DiagramViewEntry = Rasterizer::svgDiagramView;

namespace DiagramViews {
// The views of the diagram; with resources the non-primary views are put in form-row
// order (OrderByRows).
std::vector<DiagramViewEntry> GetViews(kDrawing& diagram, const kParentResources* resources);
// Gives every diagram the records of the view items that show it (the records are not
// stored with a case: an opened case needs them for its diagrams' edits to reach its forms).
void RegisterViewItems(kWrkBk& workbook, const kParentResources& resources);
// The diagram-view items showing the diagram and the rows holding their rows (the rows
// their views are written to); true when a primary row was found, the one of an item
// linking the diagram itself (form and row then name it). otherRows by Row Index.
bool FindDependentViews(kDrawing& diagram, const kParentResources& resources, std::vector<fiDrView*>& items,
                        kDrawing*& form, kShape*& row, std::vector<kShape*>& otherRows);
// With three views or more: each non-primary view takes the place of the repeating
// row its view item sits in; views no row shows go last.
void OrderByRows(kDrawing& diagram, const kParentResources& resources, std::vector<DiagramViewEntry>& views);
// The editor changed the diagram's views: the JSON is stored and the view rows of the
// form that shows the diagram are written again (texts kept, surplus view rows
// deleted, the form recalculated). Nothing when the JSON is the stored one. A window
// in resources (a CMsgTarget) hears message 1898 before (0) and after (1) the rewrite.
void SetViewsJson(kDrawing& diagram, const kParentResources& resources, const std::wstring& json);
} // namespace DiagramViews
