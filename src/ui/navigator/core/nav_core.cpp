/*
 * Turns the document's navigation items into rows, places and finds those rows, picks the item
 * that follows a deleted or moved one, and reads icon pixels. Nothing is kept between calls, so
 * each result depends on the arguments alone. Layout, hit testing and content height share one row
 * height and agree only when given the same icon and caption sizes. A missing item or an
 * impossible step is reported through the return value.
 */
#include "ui/navigator/core/nav_core.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace navcore {

namespace {

constexpr int kNavRowGap = 8; // above each icon

// Negative sizes count as zero, so a row with neither icon nor caption is still 8 high. An icon of
// 100 and a caption of 20 give 128.
int NavRowHeight(int iconSize, int captionHeight) { return kNavRowGap + std::max(iconSize, 0) + std::max(captionHeight, 0); }

int IndexOfNavForm(const std::vector<NavScene>& forms, uint32_t id)
{
    for (size_t i = 0; i < forms.size(); ++i)
        if (forms[i].id == id)
            return int(i);
    return -1;
}

} // namespace

NavRow RowFromItem(const NavItemProps& item, bool formEntryMode, bool web)
{
    // Empty or non-numeric text reads as 0, so an item lacking a property gets 0 for it.
    auto number = [](const std::wstring& text) { return int(std::wcstol(text.c_str(), nullptr, 10)); };
    NavRow row;
    row.kind = number(item.kind);
    if (row.kind == kKindForm && !formEntryMode)
        row.kind = kKindLegacy;
    else if (row.kind == kKindWebDiagram && !web)
        row.kind = kKindLegacy;
    row.id = item.key;
    // Tests the kind already settled above. The caption is the label for every kind; only the name
    // differs for attachments.
    row.name = row.kind == kKindAttachment ? item.label : item.name;
    row.caption = item.label;
    // Dropping "0" here matters to FindNavRow, which compares this text for rich-text rows.
    row.text3 = number(item.text3) == 0 ? std::wstring() : item.text3;
    row.text4 = item.text4;
    row.menuId = number(item.menu);
    row.view = number(item.view);
    row.evidence = number(item.linked) == 1;
    return row;
}

// Index 2 in a 200 wide panel with icon 100 and caption 20: height 128, y 256, iconX 50, iconY
// 264, captionY 364.
NavRowBox LayoutNavRow(int index, int clientWidth, int iconSize, int captionHeight)
{
    NavRowBox box;
    iconSize = std::max(iconSize, 0);
    captionHeight = std::max(captionHeight, 0);
    box.width = std::max(clientWidth, 0);
    box.height = NavRowHeight(iconSize, captionHeight);
    box.y = std::max(index, 0) * box.height;
    box.iconSize = iconSize;
    // An icon wider than the panel would get a negative x; it is held at the left edge instead.
    box.iconX = std::max((box.width - iconSize) / 2, 0);
    box.iconY = box.y + kNavRowGap;
    box.captionY = box.iconY + iconSize;
    box.captionHeight = captionHeight;
    return box;
}

int NavRowAt(int y, int rowCount, int iconSize, int captionHeight)
{
    const int height = NavRowHeight(iconSize, captionHeight);
    // Negative y must be turned away before dividing: -1 / 128 truncates to 0 and would hit the
    // first row.
    if (y < 0 || height <= 0)
        return -1;
    const int row = y / height;
    return row < rowCount ? row : -1;
}

int NavContentHeight(int rowCount, int iconSize, int captionHeight)
{
    return std::max(rowCount, 0) * NavRowHeight(iconSize, captionHeight);
}

int FindNavRow(const std::vector<NavRow>& rows, int kind, const std::wstring& id, int view, const std::wstring& text3)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const NavRow& r = rows[i];
        if (r.kind != kind || r.id != id)
            continue;
        if (kind == kKindWebDiagram && r.view != view)
            continue;
        if (kind == kKindRichText && r.text3 != text3)
            continue;
        return int(i);
    }
    return -1;
}

uint32_t FormDeleteSuccessor(const std::vector<NavScene>& forms, uint32_t id)
{
    const int at = IndexOfNavForm(forms, id);
    const int n = int(forms.size());
    // Besides the form that is not listed, this rules out lists too short for the n - 2 below.
    if (at < 0 || n < 2)
        return 0;
    int pos = at + 1;
    while (pos < n && forms[size_t(pos)].hidden)
        ++pos;
    // Nothing visible follows. With forms 1, 2, 3 and only 3 hidden, deleting 2 runs pos to 3 and
    // falls back to index 1, which is form 2 itself; the last line turns that into 0.
    if (pos >= n)
        pos = n - 2;
    const uint32_t successor = forms[size_t(pos)].id;
    return successor == id ? 0 : successor;
}

int NeighbourIndex(int index, int count)
{
    if (count < 2 || index < 0 || index >= count)
        return -1;
    return index + 1 < count ? index + 1 : index - 1;
}

std::wstring AttachmentSuccessor(const std::vector<std::wstring>& ids, const std::wstring& id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        return {};
    const int next = NeighbourIndex(int(it - ids.begin()), int(ids.size()));
    return next < 0 ? std::wstring() : ids[size_t(next)];
}

// The result names the form to insert before, not an index, so it still holds once the moved form
// has been taken out.
FormMovePlan PlanCaseFormMove(const std::vector<NavScene>& forms, uint32_t id, int step)
{
    FormMovePlan plan;
    const int at = IndexOfNavForm(forms, id);
    if (at < 0)
        return plan;
    // The neighbours a step passes: forms hidden in the form editor are stepped over.
    auto visibleAfter = [&forms](int from) {
        for (int i = from + 1; i < int(forms.size()); ++i)
            if (!forms[size_t(i)].hidden)
                return i;
        return -1;
    };
    if (step == -1) {
        int prev = -1;
        for (int i = at - 1; i >= 0; --i)
            if (!forms[size_t(i)].hidden) {
                prev = i;
                break;
            }
        if (prev < 0)
            return plan;
        plan.moves = true;
        plan.beforeId = forms[size_t(prev)].id;
    } else if (step == 1) {
        // The last form goes to the end of the whole scene list.
        const int next = visibleAfter(at);
        // Going down past the next form means landing before the visible one after it. Without a
        // next form the search is skipped, because visibleAfter(-1) would start again at the first
        // form.
        const int afterNext = next < 0 ? -1 : visibleAfter(next);
        // Set even for the last visible form: it has no form to pass, but is still sent to the
        // end.
        plan.moves = true;
        if (afterNext < 0)
            plan.toEnd = true;
        else
            plan.beforeId = forms[size_t(afterNext)].id;
    }
    return plan;
}

std::optional<int> PlanSceneMove(int index, int count, int step)
{
    if (index < 0 || index >= count)
        return std::nullopt;
    int target;
    // The two extremes are jumps, not distances, so they are settled before the step is added to
    // the index. From index 1 of 4, 32767 gives 3.
    if (step <= -32767)
        target = 0;
    else if (step >= 32767)
        target = count - 1;
    else
        target = index + step;
    if (target < 0 || target >= count || target == index)
        return std::nullopt;
    return target;
}

std::vector<int> AttachmentMoveCommands(const std::vector<std::wstring>& images, const std::vector<std::wstring>& others,
                                        const std::wstring& guid)
{
    // Each list has its own order, so the first and last places are judged within the list that
    // holds the Guid. Images are searched first.
    for (const std::vector<std::wstring>* list : {&images, &others}) {
        const auto it = std::find(list->begin(), list->end(), guid);
        if (it == list->end())
            continue;
        const size_t i = size_t(it - list->begin());
        std::vector<int> commands;
        if (i > 0)
            commands.insert(commands.end(), {40030, 40032});
        if (i + 1 < list->size())
            commands.insert(commands.end(), {40031, 40033});
        // A middle item collects 40030, 40032, 40031, 40033; sorting returns the commands in
        // ascending order.
        std::sort(commands.begin(), commands.end());
        return commands;
    }
    return {};
}

RenameParts SplitAttachmentName(const std::wstring& sceneName, const std::wstring& filePath)
{
    RenameParts parts;
    // Only the last dot counts: "crash.scene.jpg" gives "crash.scene" and "jpg". The file path is
    // not looked at once the name has a dot.
    const size_t dot = sceneName.rfind(L'.');
    if (dot != std::wstring::npos) {
        parts.text = sceneName.substr(0, dot);
        parts.extension = sceneName.substr(dot + 1);
        return parts;
    }
    parts.text = sceneName;
    // Folders are cut off first, or the dot in "/photos/in.dir/crash" would yield a false
    // extension. Both slash styles are accepted.
    const size_t slash = filePath.find_last_of(L"/\\");
    const std::wstring file = slash == std::wstring::npos ? filePath : filePath.substr(slash + 1);
    const size_t fileDot = file.rfind(L'.');
    // A file name whose only dot comes first, such as ".jpg", counts as having no extension.
    if (fileDot != std::wstring::npos && fileDot > 0)
        parts.extension = file.substr(fileDot + 1);
    return parts;
}

std::wstring JoinAttachmentName(const std::wstring& text, const std::wstring& extension)
{
    return extension.empty() ? text : text + L"." + extension;
}

AttachMode AttachModeOf(bool hasItem, const std::wstring& text, const std::wstring& rootText,
                        const std::wstring& browseText)
{
    if (!hasItem)
        return kAttachNone;
    // An empty search text is found in every string, so it has to be skipped. The root is tested
    // first and wins when the text holds both.
    if (!rootText.empty() && text.find(rootText) != std::wstring::npos)
        return kAttachRoot;
    if (!browseText.empty() && text.find(browseText) != std::wstring::npos)
        return kAttachBrowse;
    return kAttachDevice;
}

bool DibToRgb(const std::vector<uint8_t>& dib, int& width, int& height, std::vector<uint8_t>& rgb)
{
    // Copies the bytes because the offset need not be aligned for a 32-bit read. The caller makes
    // sure that four bytes exist there.
    auto read32 = [&dib](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, dib.data() + at, 4);
        return v;
    };
    // The fields read below end at byte 36, so 40 bytes cover them all.
    if (dib.size() < 40)
        return false;
    const uint32_t headerSize = read32(0), compression = read32(16);
    const int32_t w = int32_t(read32(4)), h = int32_t(read32(8));
    const int bits = dib[14] | dib[15] << 8;
    // The 4096 limits keep the later products small: at most 16384 bytes a row times 4096 rows.
    if (headerSize < 40 || headerSize > dib.size() || (bits != 24 && bits != 32) || compression != 0 || w <= 0 ||
        h == 0 || w > 4096 || h > 4096 || h < -4096)
        return false;
    const uint64_t colours = read32(32);
    if (colours > 256)
        return false;
    // A colour table may precede the pixels even at 24 or 32 bits; its four-byte entries are
    // skipped.
    const size_t bitsAt = headerSize + size_t(colours) * 4;
    // Must come before the subtraction below, which is unsigned and would wrap round.
    if (bitsAt > dib.size())
        return false;
    const int rows = h < 0 ? -h : h;
    // Stored rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes, stored
    // as 12.
    const size_t stride = (size_t(w) * size_t(bits / 8) + 3) & ~size_t(3);
    if (dib.size() - bitsAt < stride * size_t(rows))
        return false;
    rgb.assign(size_t(w) * size_t(rows) * 3, 0);
    for (int y = 0; y < rows; ++y) {
        // A positive height means the rows are stored bottom-up, so output row 0 comes from the
        // last stored row.
        const uint8_t* src = dib.data() + bitsAt + stride * size_t(h < 0 ? y : rows - 1 - y);
        uint8_t* dst = rgb.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x, src += bits / 8, dst += 3) {
            // Stored pixels run blue, green, red. The fourth byte of a 32-bit pixel is passed over
            // by the step of src.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    width = w;
    height = rows;
    return true;
}

void FitInSquare(int width, int height, int side, int& outWidth, int& outHeight)
{
    width = std::max(width, 1), height = std::max(height, 1), side = std::max(side, 1);
    if (width <= side && height <= side) {
        outWidth = width, outHeight = height;
        return;
    }
    // The longer side becomes `side` and the other is scaled with rounding: 100 x 54 into 44 gives
    // (2376 + 50) / 100 = 24. A very thin picture would round to 0, hence the minimum of 1. The
    // product is 64-bit so that large sizes do not overflow.
    if (width >= height) {
        outWidth = side;
        outHeight = std::max(1, int((int64_t(height) * side + width / 2) / width));
    } else {
        outHeight = side;
        outWidth = std::max(1, int((int64_t(width) * side + height / 2) / height));
    }
}

int NavLabelFontHeight(int logPixelsY, bool touch)
{
    // Without a resolution the nominal 8 points are used, 8 * 20, which also avoids dividing by
    // zero below.
    if (logPixelsY <= 0)
        return -160;
    // MulDiv rounds half away from zero.
    const int denominator = touch ? 56 : 72;
    const int pixels = (8 * logPixelsY + denominator / 2) / denominator;
    // The division back to points drops the fraction: at 120 dpi the 13 pixels are 7.8 points,
    // taken as 7, so the result is -140.
    return -(pixels * 72 / logPixelsY) * 20;
}

NavFormsHeight NavFormsWindowHeight(int frameHeight, int contentHeight, int captionBottom, int limit)
{
    const int wanted = std::max(frameHeight / 10, contentHeight + 4);
    // With the caption ending at 26 and a limit of 430 this is 200. A limit above the caption
    // gives 0 rather than a negative height.
    const int available = std::max((limit - captionBottom - 4) / 2, 0);
    if (wanted <= available)
        return {wanted, false};
    return {available, true};
}

} // namespace navcore
