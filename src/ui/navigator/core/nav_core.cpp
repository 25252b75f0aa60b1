#include "ui/navigator/core/nav_core.h"

#include <algorithm>
#include <cwchar>

namespace navcore {

namespace {

constexpr int kNavRowGap = 8; // above each icon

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
    auto number = [](const std::wstring& text) { return int(std::wcstol(text.c_str(), nullptr, 10)); };
    NavRow row;
    row.kind = number(item.kind);
    if (row.kind == kKindForm && !formEntryMode)
        row.kind = kKindLegacy;
    else if (row.kind == kKindWebDiagram && !web)
        row.kind = kKindLegacy;
    row.id = item.key;
    row.name = row.kind == kKindAttachment ? item.label : item.name;
    row.caption = item.label;
    row.text3 = number(item.text3) == 0 ? std::wstring() : item.text3;
    row.text4 = item.text4;
    row.menuId = number(item.menu);
    row.view = number(item.view);
    row.evidence = number(item.linked) == 1;
    return row;
}

NavRowBox LayoutNavRow(int index, int clientWidth, int iconSize, int captionHeight)
{
    NavRowBox box;
    iconSize = std::max(iconSize, 0);
    captionHeight = std::max(captionHeight, 0);
    box.width = std::max(clientWidth, 0);
    box.height = NavRowHeight(iconSize, captionHeight);
    box.y = std::max(index, 0) * box.height;
    box.iconSize = iconSize;
    box.iconX = std::max((box.width - iconSize) / 2, 0);
    box.iconY = box.y + kNavRowGap;
    box.captionY = box.iconY + iconSize;
    box.captionHeight = captionHeight;
    return box;
}

int NavRowAt(int y, int rowCount, int iconSize, int captionHeight)
{
    const int height = NavRowHeight(iconSize, captionHeight);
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
    if (at < 0 || n < 2)
        return 0;
    int pos = at + 1;
    while (pos < n && forms[size_t(pos)].hidden)
        ++pos;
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
        const int afterNext = next < 0 ? -1 : visibleAfter(next);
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
        std::sort(commands.begin(), commands.end());
        return commands;
    }
    return {};
}

RenameParts SplitAttachmentName(const std::wstring& sceneName, const std::wstring& filePath)
{
    RenameParts parts;
    const size_t dot = sceneName.rfind(L'.');
    if (dot != std::wstring::npos) {
        parts.text = sceneName.substr(0, dot);
        parts.extension = sceneName.substr(dot + 1);
        return parts;
    }
    parts.text = sceneName;
    const size_t slash = filePath.find_last_of(L"/\\");
    const std::wstring file = slash == std::wstring::npos ? filePath : filePath.substr(slash + 1);
    const size_t fileDot = file.rfind(L'.');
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
    if (!rootText.empty() && text.find(rootText) != std::wstring::npos)
        return kAttachRoot;
    if (!browseText.empty() && text.find(browseText) != std::wstring::npos)
        return kAttachBrowse;
    return kAttachDevice;
}

} // namespace navcore
