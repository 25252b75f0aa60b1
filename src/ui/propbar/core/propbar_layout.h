#pragma once
// Rows of the attribute panel: where each item's label, control and spin go, which
// items give way in a row too wide for the panel and which text grows into free room.
// Pixel sizes come from a measurer (the panel's font; headless tests pass fixed ones).
#include <string>
#include <vector>

#include "platform/win32/win_types.h"
#include "ui/base/core/dialog_units.h"
#include "ui/propbar/core/propbar_definition.h"

namespace propbar {

class PropBarMeasurer {
public:
    virtual ~PropBarMeasurer() = default;
    // The panel's dialog base units (its font).
    virtual ui::DialogBaseUnits PanelUnits() const = 0;
    // Horizontal dialog base unit of the system font.
    virtual int SystemBaseUnitX() const = 0;
    // Pixel width of a text in the panel's font; false when no measuring context exists.
    virtual bool TextWidth(const std::wstring& text, int& width) const = 0;
    virtual int ScrollBarWidth() const = 0;
    virtual bool Touch() const { return false; }
};

// A measurer of fixed metrics: `charWidth` pixels per character.
class FixedMeasurer : public PropBarMeasurer {
public:
    FixedMeasurer(ui::DialogBaseUnits units, int systemX, int charWidth, int scrollBar, bool canMeasure = true)
        : m_units(units), m_systemX(systemX), m_charWidth(charWidth), m_scrollBar(scrollBar), m_canMeasure(canMeasure)
    {
    }
    ui::DialogBaseUnits PanelUnits() const override { return m_units; }
    int SystemBaseUnitX() const override { return m_systemX; }
    bool TextWidth(const std::wstring& text, int& width) const override
    {
        width = int(text.size()) * m_charWidth;
        return m_canMeasure;
    }
    int ScrollBarWidth() const override { return m_scrollBar; }

private:
    ui::DialogBaseUnits m_units;
    int m_systemX, m_charWidth, m_scrollBar;
    bool m_canMeasure;
};

struct ItemPlacement {
    int width = 0;      // the advance, plus 1 pixel
    bool hasLabel = false;
    RECT label{};
    bool labelLeft = false; // left-aligned (row start)
    bool hasControl = false;
    RECT control{};
    bool hasSpin = false;
    RECT spin{};        // spin room, or the element-length button
};

class PropBarLayout {
public:
    explicit PropBarLayout(const PropBarMeasurer& measurer) : m_measurer(measurer) {}

    // Cursor (pixels): x, row top y, row number.
    int x = 0, y = 0, row = 0;

    // Lays the item out at the cursor (the cursor does not move). May set the item's
    // width to 22 when its inner text is measured.
    ItemPlacement LayoutItem(PropBarItem& item) const;
    // Width of a row: its items laid out one after another from x 0.
    int MeasureRow(std::vector<PropBarItem>& items, int rowNumber);
    // Grows the first text of rows with room and sheds items by priority in rows
    // too wide for `panelWidth`.
    void FitRows(std::vector<PropBarItem>& items, int panelWidth);
    // Moves to the start of the next row.
    void NextRow();
    RECT MapDu(int left, int top, int right, int bottom) const;

private:
    const PropBarMeasurer& m_measurer;
};

// The rotation icon (3010 + 15-degree sector) of an angle in radians.
int ChooseRotationIcon(double radians);

} // namespace propbar
