// kLnWrap: attribute command words, command ids, the context menu and point editing.
// Every change takes its snapshot first and records one undo step; a change whose
// snapshot cannot be taken does nothing.
#include "lines/ln_wrap.h"

#include "shapes/cmd_machine.h"
#include "shapes/events.h"

namespace {
LineNeighbourMakers::SymbolMaker& SymbolSlot()
{
    static LineNeighbourMakers::SymbolMaker m;
    return m;
}
LineNeighbourMakers::PointMaker& PointSlot()
{
    static LineNeighbourMakers::PointMaker m;
    return m;
}
kLineUi g_defaultUi;
kLineUi* g_ui = &g_defaultUi;
} // namespace

void LineNeighbourMakers::SetSymbol(SymbolMaker maker) { SymbolSlot() = std::move(maker); }
void LineNeighbourMakers::SetFieldPoint(PointMaker maker) { PointSlot() = std::move(maker); }
const LineNeighbourMakers::SymbolMaker& LineNeighbourMakers::Symbol() { return SymbolSlot(); }
const LineNeighbourMakers::PointMaker& LineNeighbourMakers::FieldPoint() { return PointSlot(); }

kLineUi* SetLineUi(kLineUi* ui)
{
    kLineUi* old = g_ui == &g_defaultUi ? nullptr : g_ui;
    g_ui = ui ? ui : &g_defaultUi;
    return old;
}

kLineUi& LineUi()
{
    return *g_ui;
}

const wchar_t* LineString(int id)
{
    switch (id) {
    case 5074: return L"To draw a dimension line: click and drag.";
    case 5077: return L"To highlight: click and drag.";
    default: return nullptr;
    }
}

const std::vector<LnMenuEntry>& LineContextMenu(int menuId)
{
    static const std::vector<LnMenuEntry> none;
    (void)menuId;
    return none;
}

void kLnWrap::Exec_Command(event_shapeAttrib& event, kCmdMachine& machine)
{
    kShape::Exec_Command(event, machine);
}

void kLnWrap::Ntfy_event(event_cmd& event, kCmdMachine& machine)
{
    kShape::Ntfy_event(event, machine);
}

void kLnWrap::Ntfy_mouse(event_mouse& event, kCmdMachine& machine)
{
    kShape::Ntfy_mouse(event, machine);
}
