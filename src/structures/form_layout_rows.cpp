// Form rows cut out of a form layout: every tag yields the row bounded by the rules
// around it.
#include <algorithm>
#include <new>

#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/form_item.h"
#include "shapes/style.h"
#include "structures/form_layout.h"

namespace {

// MakeRow writes the tag's text to the first of these row properties and blanks the second.
constexpr uint16_t kRowTagDescription = 19;
constexpr uint16_t kRowTagTimestamp = 1910;

// Tag flag (group, bit) to row flag (group, bit), in copy order.
struct FormRowFlagCopy {
    uint32_t tagGroup, tagBit, rowGroup, rowBit;
};

// Group 1 bits keep their place, while group 14 bits move: 0x4 of tag group 14 becomes 0x10000 of
// row group 6.
constexpr FormRowFlagCopy kFormRowFlagCopies[] = {
    {14, 0x1, 13, 0x1},
    {14, 0x4, 6, 0x10000},
    {1, 0x4000000, 1, 0x4000000},
    {1, 0x2000, 1, 0x2000},
    {14, 0x8, 13, 0x8},
    {1, 0x20000000, 1, 0x20000000},
    {1, 0x40000000, 1, 0x40000000},
};

SPoint FormTagMidpoint(const flElement& tag)
{
    return tag.GetSegment().GetMidPoint();
}

} // namespace

// Rows grow from the tags toward the middle of the layout. With tags at x = 0 and a centre at x =
// 4000 they run rightward; a centre level with the mean runs leftward. Rows are appended to out,
// and without tags nothing is added.
void kFormLayout::BuildRows(std::vector<fiFormRow*>& out) const
{
    const std::vector<flElement*> tags = CollectTags();
    double sum = 0;
    for (const flElement* t : tags)
        sum += FormTagMidpoint(*t).x;
    const double meanX = tags.empty() ? 0.0 : sum / double(tags.size());
    if (tags.empty() || double(Bounds.GetBoxCenter().x) > meanX)
        BuildRowsRightward(tags, out);
    else
        BuildRowsLeftward(tags, out);
}

void kFormLayout::BuildRowsRightward(const std::vector<flElement*>& tags, std::vector<fiFormRow*>& out) const
{
    BuildRowsToward(true, tags, out);
}

void kFormLayout::BuildRowsLeftward(const std::vector<flElement*>& tags, std::vector<fiFormRow*>& out) const
{
    BuildRowsToward(false, tags, out);
}

// A tag yields a row only if its line is in the network, an upright rule lies ahead at its height,
// and level rules lie both above and below it. Otherwise it is skipped without notice.
void kFormLayout::BuildRowsToward(bool rightward, const std::vector<flElement*>& tags,
                                  std::vector<fiFormRow*>& out) const
{
    const std::vector<flLine*> horizontal = GetHorizontalLines();
    std::vector<flLine*> vertical = GetVerticalLines();
    // The scan below takes the first match as nearest and the last as farthest, so the rules must
    // come in the order met when walking away from the tag.
    if (!rightward)
        std::reverse(vertical.begin(), vertical.end());
    const kLineNetwork net = Net();
    for (const flElement* tag : tags) {
        const kNetLine* own = net.FindLine(tag->lineId);
        if (!own)
            continue;
        const SPoint T = FormTagMidpoint(*tag);
        const flLine* nearLine = nullptr;
        const flLine* farLine = nullptr;
        for (const flLine* v : vertical) {
            const int32_t x = v->planLine.PtStart.x;
            // The strict comparison also passes over the rule the tag itself stands on.
            if (!(rightward ? x > T.x : x < T.x))
                continue;
            const int32_t y0 = v->planLine.PtStart.y, y1 = v->planLine.PtStop.y;
            if (T.y < std::min(y0, y1) || T.y > std::max(y0, y1))
                continue;
            if (!nearLine)
                nearLine = v;
            farLine = v;
        }
        if (!nearLine)
            continue;
        // Level rules are tested halfway between tag and nearest upright, so only those spanning
        // that first column count: 0 and 8000 give 4000. The 64-bit arithmetic keeps the
        // difference from overflowing.
        const int64_t M = int64_t(T.x) + (int64_t(nearLine->planLine.PtStart.x) - T.x) / 2;
        const flLine* below = nullptr;
        const flLine* above = nullptr;
        for (const flLine* h : horizontal) {
            const int64_t a = h->planLine.PtStart.x, b = h->planLine.PtStop.x;
            if (M < std::min(a, b) || M > std::max(a, b))
                continue;
            // Relies on level rules sorted by rising y. For a tag at 1500 and rules at 0, 3000 and
            // 6000, below becomes 0, then above becomes 3000 and the loop stops. A rule exactly at
            // the tag's height is neither.
            const int32_t y = h->planLine.PtStart.y;
            if (y < T.y) {
                below = h;
            } else if (y > T.y) {
                above = h;
                break;
            }
        }
        if (!farLine || !above || !below)
            continue;
        // With uprights at 4000 and 8000 ahead, the value 40 ends the row at 4000; other values
        // carry it on to 8000.
        const flLine* reach = FormTagPropertyInt(*tag, 1901) == 40 ? nearLine : farLine;
        const int32_t tagX = own->planLine.PtStart.x;
        WorldRect r{};
        r.top = above->planLine.PtStart.y;
        r.bottom = below->planLine.PtStart.y;
        r.left = rightward ? tagX : reach->planLine.PtStart.x;
        r.right = rightward ? reach->planLine.PtStart.x : tagX;
        if (fiFormRow* row = MakeRow(r, *tag))
            out.push_back(row);
    }
}

// The caller receives a new row, or null when allocation fails. The wholesale property copy comes
// first so that the later steps can override it.
fiFormRow* kFormLayout::MakeRow(const WorldRect& rect, const flElement& tag)
{
    auto* row = new (std::nothrow) fiFormRow(rect, L"row");
    if (!row)
        return nullptr;
    row->CopyPropertiesFrom(tag);
    // The row's style is stripped before the tag's is copied in; the other way round would strip
    // what the tag just supplied.
    row->GetStyle().DeleteSuccessors();
    row->GetStyle().IncludeBits = 0;
    tag.GetStyle().CopyTo(row->GetStyle());
    row->SetProperty(kRowTagDescription, tag.GetText());
    // Cleared flags are copied as well as set ones, so the row's earlier state does not show
    // through.
    for (const FormRowFlagCopy& f : kFormRowFlagCopies)
        row->Exec_FlagSet(f.rowGroup, f.rowBit, tag.Qry_Flag(f.tagGroup, f.tagBit) != 0);
    row->SetProperty(kRowTagTimestamp, L"");
    return row;
}
