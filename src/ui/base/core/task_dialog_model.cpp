/*
 * Turns the bits of a message box type into what to show or answer. LayoutOfType builds the task
 * dialog by passing the type through CommonButtonsOfType and ButtonIdsOf, then through KindOfType
 * and MainIconOf. PlainBoxOfType and BatchAnswer read the type on their own. The task dialog path
 * tests single bits in a fixed order, while those two compare whole fields, so an unusual type
 * such as 0x50 can come out differently.
 */
#include "ui/base/core/task_dialog_model.h"

namespace ui {

uint32_t CommonButtonsOfType(uint32_t type)
{
    // The masks overlap, so the order decides: testing bit 4 first would turn types 5 and 6 into
    // yes/no. Type 7 also ends here.
    if ((type & 6) == 6)
        return kTdOk | kTdCancel | kTdRetry;
    if ((type & 5) == 5)
        return kTdCancel | kTdRetry;
    if (type & 4)
        return kTdYes | kTdNo;
    if ((type & 3) == 3)
        return kTdYes | kTdNo | kTdCancel;
    // The common flags hold no Abort or Ignore, so No and Cancel appear beside Retry.
    if (type & 2)
        return kTdNo | kTdCancel | kTdRetry;
    if (type & 1)
        return kTdOk | kTdCancel;
    return kTdOk;
}

std::vector<int> ButtonIdsOf(uint32_t common)
{
    static constexpr struct {
        uint32_t flag;
        int id;
    } kOrder[] = {{kTdOk, kIdOk}, {kTdYes, kIdYes}, {kTdNo, kIdNo}, {kTdRetry, kIdRetry}, {kTdCancel, kIdCancel}, {kTdClose, kIdClose}};
    std::vector<int> ids;
    for (const auto& b : kOrder)
        if (common & b.flag)
            ids.push_back(b.id);
    // Keeps the list non-empty, which LayoutOfType relies on when it calls front().
    if (ids.empty())
        ids.push_back(kIdOk);
    return ids;
}

MessageKind KindOfType(uint32_t type)
{
    if (type & 0x80)
        return MessageKind::User;
    if (type & 0x40)
        return MessageKind::Information;
    // Both bits must be tested before either one alone, or 0x30 would come out as Question.
    if ((type & 0x30) == 0x30)
        return MessageKind::Warning;
    if (type & 0x20)
        return MessageKind::Question;
    if (type & 0x10)
        return MessageKind::Error;
    return MessageKind::Unspecified;
}

int MainIconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::User: return kIconShield;
    case MessageKind::Information: return kIconInformation;
    case MessageKind::Question: return kIconQuestion;
    case MessageKind::Error: return kIconError;
    case MessageKind::Warning:
    case MessageKind::Unspecified: break;
    }
    return kIconWarning;
}

TaskDialogLayout LayoutOfType(uint32_t type)
{
    TaskDialogLayout l;
    l.buttons = ButtonIdsOf(CommonButtonsOfType(type));
    l.defaultButton = l.buttons.front();
    for (int id : l.buttons)
        if (id == kIdCancel)
            l.escapeCloses = true;
    l.kind = KindOfType(type);
    l.icon = MainIconOf(l.kind);
    return l;
}

PlainBoxLayout PlainBoxOfType(uint32_t type)
{
    PlainBoxLayout b;
    // The mask includes 0x80, so 0x90 matches no case and the icon stays Unspecified.
    switch (type & 0xF0) {
    case 0x10: b.icon = MessageKind::Error; break;
    case 0x20: b.icon = MessageKind::Question; break;
    case 0x30: b.icon = MessageKind::Warning; break;
    case 0x40: b.icon = MessageKind::Information; break;
    default: break;
    }
    auto set = [](PlainBoxRole& role, int answer, const wchar_t* label = nullptr) { role = {true, answer, label}; };
    switch (type & 0xF) {
    case 1: set(b.ok, kIdOk); set(b.cancel, kIdCancel); break;
    case 2: set(b.yes, kIdAbort, L"&Abort"); set(b.no, kIdRetry, L"&Retry"); set(b.cancel, kIdIgnore, L"&Ignore"); break;
    case 3: set(b.yes, kIdYes); set(b.no, kIdNo); set(b.cancel, kIdCancel); break;
    case 4: set(b.yes, kIdYes); set(b.no, kIdNo); break;
    case 5: set(b.ok, kIdRetry, L"&Retry"); set(b.cancel, kIdCancel); break;
    // Escape answers Cancel, so Cancel keeps the cancel role.
    case 6: set(b.yes, kIdTryAgain, L"&Try Again"); set(b.no, kIdContinue, L"&Continue"); set(b.cancel, kIdCancel); break;
    default: set(b.ok, kIdOk); break;
    }
    return b;
}

int BatchAnswer(uint32_t type)
{
    const uint32_t buttons = type & 0xF;
    if (buttons == 0)
        return kIdOk;
    if (buttons == 3 || buttons == 4)
        return kIdNo;
    return kIdCancel;
}

} // namespace ui
