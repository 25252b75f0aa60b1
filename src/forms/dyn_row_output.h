#pragma once
// Rows of forms laid out onto copies of a host page: each row goes into the host's
// "MERGEHOST" area with the header and footer bands drawn around it on the form, new
// host pages starting as the area fills. Consecutive forms naming one host share one
// series of pages.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "shapes/world_rect.h"

class kDrawing;
class kFormHelper;
class kFormRowHelper;
class kShape;
class kWrkBk;

class kDynRowContentOutputBuilder : public CObject {
    DECLARE_DYNAMIC(kDynRowContentOutputBuilder)

public:
    enum Band { PageHeader, InitialHeader, RowHeader, RowContent, RowFooter, PageFooter, BandCount };
    struct BandShapes {
        std::vector<kShape*> lineShapes, entryShapes;
        WorldRect rect{};
        bool Empty() const { return rect.right - rect.left <= 0 && rect.top - rect.bottom <= 0; }
        int32_t Height() const { return Empty() ? 0 : rect.top - rect.bottom; }
    };

    kDynRowContentOutputBuilder() = default;
    kDynRowContentOutputBuilder(const kDynRowContentOutputBuilder&) = delete;
    kDynRowContentOutputBuilder& operator=(const kDynRowContentOutputBuilder&) = delete;
    ~kDynRowContentOutputBuilder() override;

    // Takes copies of the row and of the form's bands.
    void Init(kDrawing& form, kFormHelper& helper, kFormRowHelper& row, bool firstRow, bool lastRow);
    // Places the row and the bands it needs onto page within area; remaining receives
    // what is left. True when the row continues on another page.
    bool PlaceRow(kDrawing& page, bool topOfPage, bool withRowFooter, bool withPageFooter, const WorldRect& area,
                  WorldRect& remaining);
    // Moves (or copies) the shapes onto the page's layers, dy down; entry shapes linked
    // to skipLinkItem are left out.
    static void PlaceBand(std::vector<kShape*>& lineShapes, std::vector<kShape*>& entryShapes, bool copy,
                          const std::wstring& skipLinkItem, kDrawing& page, int32_t dy);
    static void DeleteShapes(std::vector<kShape*>& shapes);
    // A row of one rich text: the part of the text that fits in area goes onto the page
    // (used: the rectangle it takes when the text ends there). True when the text goes
    // on, the item keeping the first character left over.
    static bool PlaceRichTextContent(std::vector<kShape*>& lineShapes, std::vector<kShape*>& entryShapes,
                                     kDrawing& page, const WorldRect& area, WorldRect& used);

    std::wstring formName, formNameInFormset, navLabelPattern, label;
    std::array<BandShapes, BandCount> bands;
    bool firstRow = false, lastRow = false, pageBreakBefore = false, pageBreakAfter = false, singleRichText = false;
    int32_t placeCount = 0;
    kDrawing* page = nullptr;
};

namespace FormPaging {
// Lays the rows of forms (in order) onto host pages: host is the first page (may be
// null), nextHost makes a fresh copy (null: none). Finished pages are appended to
// book; each page a row last went to gets property 1020, the id of the series' last
// page.
void BuildDynamicRowPages(const std::vector<kDrawing*>& forms, std::unique_ptr<kDrawing> host,
                          const std::function<std::unique_ptr<kDrawing>()>& nextHost, kWrkBk& book);
} // namespace FormPaging
