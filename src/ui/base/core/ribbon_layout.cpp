/*
 * Computes the rectangles of a ribbon and draws nothing. LayOutRibbon fills the top row from left
 * to right with the file button, the quick access buttons and the tabs, then lays out the groups
 * of the shown tab. LayOutRibbonGroup places one group at the origin for a given level;
 * LayOutRibbon tries narrower levels until the groups fit, then moves the boxes into place. The
 * results point into the tabs, groups and items passed in, so those must outlive the layout.
 */
#include "ui/base/core/ribbon_layout.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int kRibbonGroupPad = 4, kRibbonGroupGap = 2, kRibbonClusterGap = 7;

int RibbonTextWidth(const RibbonMetrics& m, const std::wstring& text)
{
    // Without a measuring function text counts as zero wide, and only icons, paddings and fixed
    // widths shape the layout.
    return text.empty() || !m.measure ? 0 : m.measure(text);
}

// Popup buttons always show their caption below the icon, whatever its size.
bool RibbonLargeControl(const RibbonControl& c)
{
    return c.largeIcon || c.kind == RibbonControlKind::MarkupLabel || c.kind == RibbonControlKind::Popup ||
           c.kind == RibbonControlKind::SliderPopup;
}

// Width of a control in a column of small controls.
int RibbonSmallWidth(const CRibbonItem& item, bool withCaption, const RibbonMetrics& m)
{
    const std::wstring caption = StripRibbonAmpersands(item.caption);
    switch (item.def->kind) {
    case RibbonControlKind::ComboBox: {
        const int box = m.touch ? 300 : (item.id == 40918 ? 250 : 200);
        return box + (withCaption && !caption.empty() ? RibbonTextWidth(m, caption) + 6 : 0);
    }
    case RibbonControlKind::ScrollBar: return m.touch ? 180 : 150;
    case RibbonControlKind::CheckBox: return 18 + RibbonTextWidth(m, caption) + 6;
    default: break;
    }
    // A control without an icon always gets its text width, even when captions are off, as it
    // would have nothing else to show. A 16-pixel icon alone takes 24; nothing gets narrower than
    // 22.
    const int icon = item.def->noIcon ? 0 : m.SmallIcon() + 8;
    const int text = withCaption || icon == 0 ? RibbonTextWidth(m, caption) + 6 : 0;
    return std::max(icon + text, 22);
}

int RibbonLargeWidth(const std::wstring& line1, const std::wstring& line2, const RibbonMetrics& m)
{
    return std::max(m.LargeIcon() + 12, std::max(RibbonTextWidth(m, line1), RibbonTextWidth(m, line2)) + 10);
}

} // namespace

RibbonMetrics RibbonMetrics::For(bool touch, std::function<int(const std::wstring&)> measure)
{
    RibbonMetrics m;
    m.touch = touch;
    m.fontHeight = touch ? 14 : 12;
    m.measure = std::move(measure);
    return m;
}

std::wstring StripRibbonAmpersands(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A single ampersand is dropped and a double one yields one: "Cut && &Paste" becomes "Cut
        // & Paste".
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&')
                out += L'&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::wstring CommandStringCaption(const std::wstring& entry)
{
    // The caption lies between the first and second line break: "Makes text bold\nBold\nmore"
    // gives "Bold". Text without a break is all caption.
    const size_t nl = entry.find(L'\n');
    if (nl == std::wstring::npos)
        return entry;
    const size_t end = entry.find(L'\n', nl + 1);
    return entry.substr(nl + 1, end == std::wstring::npos ? std::wstring::npos : end - nl - 1);
}

// Without a line break find returns npos, and substr then returns the whole entry.
std::wstring CommandStringDescription(const std::wstring& entry) { return entry.substr(0, entry.find(L'\n')); }

std::pair<std::wstring, std::wstring> SplitRibbonCaption(const std::wstring& caption,
                                                         const std::function<int(const std::wstring&)>& measure)
{
    std::pair<std::wstring, std::wstring> best{caption, L""};
    if (!measure)
        return best;
    int bestWidth = measure(caption);
    // Tries each space as the break and keeps the split whose wider line is narrowest. At one
    // pixel per character "Paste as new style" measures 18, and its splits 12, 9 and 12, so "Paste
    // as" / "new style" wins. The strict comparison keeps one line when splitting gains nothing.
    for (size_t i = caption.find(L' '); i != std::wstring::npos; i = caption.find(L' ', i + 1)) {
        std::wstring a = caption.substr(0, i), b = caption.substr(i + 1);
        const int w = std::max(measure(a), measure(b));
        if (w < bestWidth) {
            bestWidth = w;
            best = {std::move(a), std::move(b)};
        }
    }
    return best;
}

RibbonGroupBox LayOutRibbonGroup(RibbonGroup& group, RibbonGroupLevel level, const RibbonMetrics& m)
{
    RibbonGroupBox box;
    box.group = &group;
    box.level = level;
    const int body = m.BodyHeight();
    const std::wstring caption = StripRibbonAmpersands(group.caption);
    // A collapsed group is a single large button with the group's caption; its controls get no
    // boxes.
    if (level == RibbonGroupLevel::Collapsed) {
        auto [l1, l2] = SplitRibbonCaption(caption, m.measure);
        const int w = RibbonLargeWidth(l1, l2, m);
        box.rc = {0, 0, w, body + m.CaptionHeight()};
        box.caption = {0, body, w, body + m.CaptionHeight()};
        return box;
    }
    int x = kRibbonGroupPad;
    // The open column of small controls.
    std::vector<size_t> column;
    int columnWidth = 0;
    // Gives every control in the column the width of the widest and only then moves x past it. On
    // an empty column it does nothing, so it can be called at any boundary.
    auto closeColumn = [&] {
        for (size_t i : column)
            box.controls[i].rc.right = box.controls[i].rc.left + columnWidth;
        if (!column.empty())
            x += columnWidth;
        column.clear();
        columnWidth = 0;
    };
    bool placed = false;
    for (CRibbonItem& item : group.items) {
        if (!item.visible || !item.def)
            continue;
        // The `placed` test prevents a separator before the first visible control. A hidden item
        // is skipped before this point, and its separator with it.
        if (item.def->beginGroup && placed) {
            closeColumn();
            box.separators.push_back(x + kRibbonClusterGap / 2);
            x += kRibbonClusterGap;
        }
        placed = true;
        RibbonControlBox c;
        c.item = &item;
        if (RibbonLargeControl(*item.def)) {
            // The open column has not advanced x yet, so without this the large control would
            // overlap it.
            closeColumn();
            c.large = true;
            int w = 0;
            if (item.def->kind == RibbonControlKind::MarkupLabel) {
                // A markup label has a fixed width and shows the item's text instead of its
                // caption.
                w = 100;
                c.line1 = item.text;
            } else {
                std::tie(c.line1, c.line2) = SplitRibbonCaption(StripRibbonAmpersands(item.caption), m.measure);
                w = RibbonLargeWidth(c.line1, c.line2, m);
            }
            c.rc = {x, 4, x + w, 4 + body - 8};
            x += w;
            box.controls.push_back(std::move(c));
            continue;
        }
        // Below the Full level small controls lose their captions, except check boxes and controls
        // without an icon.
        const bool keepCaption = level == RibbonGroupLevel::Full || item.def->kind == RibbonControlKind::CheckBox ||
                                 item.def->noIcon;
        c.showCaption = keepCaption;
        const int w = RibbonSmallWidth(item, keepCaption, m);
        const int row = int(column.size());
        // The right edge is provisional; closeColumn replaces it with the column's width.
        c.rc = {x, 4 + row * m.SmallRow(), x + w, 4 + (row + 1) * m.SmallRow()};
        columnWidth = std::max(columnWidth, w);
        // Stores the index the control is about to get. A pointer would dangle once box.controls
        // reallocates.
        column.push_back(box.controls.size());
        box.controls.push_back(std::move(c));
        if (column.size() == 3)
            closeColumn();
    }
    closeColumn();
    // The group is never narrower than its own caption plus 12 pixels.
    const int w = std::max(x + kRibbonGroupPad, RibbonTextWidth(m, caption) + 12);
    box.rc = {0, 0, w, body + m.CaptionHeight()};
    box.caption = {0, body, w, body + m.CaptionHeight()};
    return box;
}

// Returns the active tab if it is visible, otherwise the first visible one, and 0 when no tab is
// visible.
int RibbonShownTab(const std::vector<std::shared_ptr<RibbonTab>>& tabs, int activeTab)
{
    int first = 0;
    for (const auto& t : tabs)
        if (t->visible) {
            if (t->id == activeTab)
                return activeTab;
            if (!first)
                first = t->id;
        }
    return first;
}

namespace {
void OffsetRibbonRect(RECT& r, int dx, int dy)
{
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
}

void OffsetRibbonGroup(RibbonGroupBox& g, int dx, int dy)
{
    OffsetRibbonRect(g.rc, dx, dy);
    OffsetRibbonRect(g.caption, dx, dy);
    for (auto& c : g.controls)
        OffsetRibbonRect(c.rc, dx, dy);
    // Separators are bare x positions, so dy does not concern them.
    for (int& s : g.separators)
        s += dx;
}
} // namespace

RibbonLayout LayOutRibbon(const std::vector<std::shared_ptr<RibbonTab>>& tabs, int activeTab,
                          const std::vector<int>& quickAccess, const std::wstring& fileCaption, int width,
                          const RibbonMetrics& m, bool minimized)
{
    RibbonLayout out;
    out.minimized = minimized;
    const int row = m.RowHeight();
    int x = 0;
    out.fileButton = {0, 0, RibbonTextWidth(m, StripRibbonAmpersands(fileCaption)) + 28, row};
    x = out.fileButton.right + 6;
    const int qa = m.SmallIcon() + 8;
    for (int id : quickAccess) {
        // Centred in the row: a 24-pixel button in a 30-pixel row starts at 3.
        out.quickAccess.push_back({id, RECT{x, (row - qa) / 2, x + qa, (row - qa) / 2 + qa}});
        x += qa;
    }
    x += 12;
    const int shown = RibbonShownTab(tabs, activeTab);
    RibbonTab* active = nullptr;
    for (const auto& t : tabs) {
        if (!t->visible)
            continue;
        const int w = RibbonTextWidth(m, t->caption) + 24;
        out.tabs.push_back({t.get(), RECT{x, 0, x + w, row}});
        x += w;
        if (t->id == shown)
            active = t.get();
    }
    // Minimizing only changes the reported height; the groups below the row are still laid out.
    out.height = minimized ? row : m.Height();
    if (!active)
        return out;

    // Each visible group at its level; reduce from the right until the tab fits.
    std::vector<RibbonGroup*> groups;
    for (const auto& g : active->groups)
        if (g->visible)
            groups.push_back(g.get());
    std::vector<RibbonGroupLevel> levels(groups.size(), RibbonGroupLevel::Full);
    std::vector<RibbonGroupBox> boxes(groups.size());
    // Lays the group out again at its current level and overwrites boxes[i], so the box reflects
    // the last level tried.
    auto widthOf = [&](size_t i) {
        boxes[i] = LayOutRibbonGroup(*groups[i], levels[i], m);
        return int(boxes[i].rc.right);
    };
    std::vector<int> widths(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
        widths[i] = widthOf(i);
    auto total = [&] {
        int sum = kRibbonGroupPad;
        for (int w : widths)
            sum += w + kRibbonGroupGap;
        return sum;
    };
    // The first pass takes small captions away group by group from the right, and the second
    // collapses groups in the same order. The total is checked before each step, so groups further
    // left stay fuller as soon as the rest fits. If even the last step is not enough, the groups
    // run past the width.
    for (RibbonGroupLevel level : {RibbonGroupLevel::NoSmallCaptions, RibbonGroupLevel::Collapsed})
        for (size_t i = groups.size(); i-- > 0 && total() > width;) {
            const RibbonGroupLevel before = levels[i];
            levels[i] = level;
            const int w = widthOf(i);
            // A level that does not make the group narrower is undone. The second widthOf call is
            // needed because the trial has already replaced the box; widths[i] still holds the
            // right value.
            if (w >= widths[i]) {
                levels[i] = before; // nothing gained here
                widthOf(i);
                continue;
            }
            widths[i] = w;
        }
    // Follows the same padding and gaps as total(), so the positions agree with the width that was
    // tested.
    int gx = kRibbonGroupPad;
    for (size_t i = 0; i < groups.size(); ++i) {
        // Moves the finished group from the origin to its place, one pixel below the tab row.
        OffsetRibbonGroup(boxes[i], gx, row + 1);
        gx += widths[i] + kRibbonGroupGap;
        out.groups.push_back(std::move(boxes[i]));
    }
    return out;
}

} // namespace ui
