/*
 * Runs, undoes and redoes recorded user actions on a drawing and keeps them in a bounded history.
 * A kCmdMachine holds the ordered steps of one action. Executing it runs them forward, may shift
 * and rescale the drawing to stay inside the coordinate limit, and then notifies a process-wide
 * observer. Undo walks the steps backwards, first loading a memory snapshot if the run had moved
 * the drawing. kCmdHistory decides which machine is undone or redone next and folds matching
 * consecutive actions into one.
 */
#include "shapes/cmd_machine.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/res_string.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"
#include "shapes/text_style.h"

namespace {
kCmdObserver g_silentObserver;
kCmdObserver* g_observer = &g_silentObserver;

// Milliseconds cut to 32 bits, so the value wraps and turns negative once the steady clock passes
// about 24.8 days. Only differences between two stamps mean anything, not their sign or size.
int32_t TickCount()
{
    using namespace std::chrono;
    return int32_t(uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
}

bool HasArea(const WorldRect& r)
{
    // Widened to 64 bits because two int32 corners of opposite sign can lie further apart than an
    // int32 can hold.
    return int64_t(r.right) - r.left > 0 || int64_t(r.top) - r.bottom > 0;
}
} // namespace

// The observer is not owned, so it must outlive its installation. Null puts the silent one back,
// and the silent one is reported as null, so the returned value can be passed in again later to
// restore the previous state. That way g_observer is never null and callers need no check.
kCmdObserver* SetCmdObserver(kCmdObserver* observer)
{
    kCmdObserver* old = g_observer == &g_silentObserver ? nullptr : g_observer;
    g_observer = observer ? observer : &g_silentObserver;
    return old;
}

kCmdSettings& CmdSettings()
{
    static kCmdSettings settings;
    return settings;
}

// ---- kCmdMachine ----------------------------------------------------------------------

kCmdMachine::~kCmdMachine() = default;

// The order of adding is the order of running, and its reverse is the order of undoing.
void kCmdMachine::AddCommand(kCmd* command)
{
    if (!command)
        return;
    if (command->IsPostCommand())
        m_post.emplace_back(command);
    else
        m_commands.emplace_back(command);
}

// The first step names the whole action. An empty result makes the history labels fall back to a
// default text.
std::wstring kCmdMachine::GetDescription() const
{
    return m_commands.empty() ? std::wstring() : m_commands.front()->GetDescription();
}

// The first id of the path selects the layer. Null results when the path is empty or the owner
// does not offer drawing services.
kShapeManager* kCmdMachine::FindTargetLayer() const
{
    auto* svc = dynamic_cast<kDrawingServices*>(m_owner);
    return svc && !m_path.empty() ? svc->GetLayerShapes(m_path.front()) : nullptr;
}

// Property 82 holds the type as decimal text. A null drawing, or text that does not start with a
// number, gives 0, which takes the ordinary non-form route.
int kCmdMachine::SceneTypeOf(const kShape* drawing)
{
    return drawing ? int(std::wcstol(drawing->GetProperty(82).c_str(), nullptr, 10)) : 0;
}

int kCmdMachine::SceneType() const
{
    return SceneTypeOf(m_owner);
}

void kCmdMachine::Notify(kToolContext& context, const WorldRect* extent) const
{
    g_observer->DrawingChanged(context, extent);
}

void kCmdMachine::MarkModified(kToolContext& context) const
{
    if (context.document)
        context.document->MarkModified();
}

WorldRect kCmdMachine::VisibleArea(kToolContext& context) const
{
    if (!context.window || !context.dc)
        return {};
    const RECT c = context.window->GetClientRect();
    SDC& dc = *context.dc;
    int l = dc.DeviceToWorldX(c.left), r = dc.DeviceToWorldX(c.right);
    int t = dc.DeviceToWorldY(c.top), b = dc.DeviceToWorldY(c.bottom);
    // World y grows upwards here while device y grows downwards, so top takes the larger y. The
    // min and max keep the rectangle normalised whichever way the mapping runs.
    return WorldRect{std::min(l, r), std::max(t, b), std::max(l, r), std::min(t, b)};
}

WorldRect kCmdMachine::OwnerExtent(kToolContext& context) const
{
    if (!m_owner)
        return {};
    return context.dc ? m_owner->GetExtent(*context.dc, true) : m_owner->GetBounds();
}

int kCmdMachine::RunCommands(kToolContext& context, bool withProgress)
{
    // Long actions outside forms show their progress.
    const bool progress = withProgress && m_commands.size() > 100;
    size_t ran = 0;
    if (progress)
        CmdUi().ProgressBegin(int(m_commands.size()), context);
    int result = 1;
    for (ran = 0; ran < m_commands.size();) {
        const int r = m_commands[ran]->Execute(context);
        if (r == 0) {
            result = 0;
            // The failing step is not counted in ran. If steps 0 and 1 succeed and step 2 returns
            // 0, ran is 2 and only steps 1 and 0 are undone, so a step that returns 0 must itself
            // leave nothing behind.
            break;
        }
        ++ran;
        if (progress)
            CmdUi().ProgressStep(int(ran));
    }
    if (progress)
        CmdUi().ProgressEnd();
    if (result == 0) {
        // A failed action leaves the model as before: undo what ran, last first.
        for (size_t i = ran; i-- > 0;)
            m_commands[i]->Undo(context);
    }
    return result;
}

void kCmdMachine::RestoreOwner(kToolContext& context, const ShapeMemBlock& block, WorldRect& area)
{
    auto* svc = dynamic_cast<kDrawingServices*>(m_owner);
    // Read before the load, which replaces the owner's state, so that the same layer can be made
    // active again afterwards.
    const std::wstring active = svc ? svc->GetActiveLayerName() : std::wstring();
    m_owner->LoadStateFromMemory(&block);
    if (context.dc) {
        // The loaded state may carry another scale than the one the device context still uses, so
        // the scale has to be copied before the view is fitted.
        if (svc && svc->GetDrawingScale())
            context.dc->SetScaleRecord(*svc->GetDrawingScale());
        context.dc->SetZoom(1.0);
        if (HasArea(area) && context.window)
            context.dc->FitWorldToDevice(context.window->GetClientRect(), area, 0);
    }
    area = {};
    if (svc)
        svc->SetActiveLayer(active);
    InvalidateView(context);
    UpdateTextZoom(context);
    // The restored drawing shows at once, before whatever the action does next.
    if (context.window && context.dc)
        context.window->UpdateNow();
}

int kCmdMachine::Execute(kToolContext& context)
{
    const int scene = SceneType();
    if (scene == 1) {
        // A form accepts an action made only of a post-command. The other scene types need at
        // least one ordinary step.
        if (m_commands.empty() && m_post.empty())
            return 0;
        m_areaAtRun = VisibleArea(context);
        const int result = RunCommands(context, false);
        if (!m_post.empty())
            m_post.front()->Execute(context);
        m_executed = true;
        if (result) {
            UpdateTextZoom(context);
            MarkModified(context);
            Notify(context, nullptr);
        }
        return result;
    }
    // m_redo exists only after undoing an action that had moved the drawing. The snapshot already
    // contains the result of the steps and the move, so it is loaded instead of running them
    // again. Moving it out leaves m_redo null until the next Undo saves a new one.
    if (m_redo) {
        std::unique_ptr<ShapeMemBlock> block = std::move(m_redo);
        WorldRect area = m_areaAtUndo;
        RestoreOwner(context, *block, area);
        m_areaAtUndo = {};
        m_executed = true;
        MarkModified(context);
        Notify(context, &m_extent);
        return 1;
    }
    if (m_commands.empty())
        return 0;
    // Taken before any step runs, because both Recentre and a later Undo need the view as the user
    // had it.
    m_areaAtRun = VisibleArea(context);
    const int result = RunCommands(context, true);
    if (!m_post.empty())
        m_post.front()->Execute(context);
    m_executed = true;
    if (result && scene != 3)
        AfterSteps(context);
    if (result) {
        MarkModified(context); // every scene type, so no edit is lost unsaved
        Notify(context, &m_extent);
    }
    return result;
}

// The order matters: Recentre sets m_extent, which UpdateDependents then receives, and
// RefreshTextHeight reads the text zoom that UpdateTextZoom has just set.
void kCmdMachine::AfterSteps(kToolContext& context)
{
    auto* svc = dynamic_cast<kDrawingServices*>(m_owner);
    if (svc)
        svc->RouteCommand(40828, context);
    if (context.window)
        g_observer->PrepareReferenceDevice(context);
    Recentre(context);
    if (svc && context.document && context.workbook)
        svc->UpdateDependents(context, m_extent);
    UpdateTextZoom(context);
    if (m_owner && m_owner->Qry_Flag(2, 0x1))
        RefreshTextHeight(context);
}

// Does nothing but refresh m_extent while all four edges lie within half the coordinate maximum of
// the origin. Otherwise it moves the drawing's centre to the origin and, if it is still too large,
// lowers its scale.
void kCmdMachine::Recentre(kToolContext& context)
{
    const int64_t half = CmdSettings().coordinateMax / 2;
    m_extent = OwnerExtent(context);
    WorldRect& e = m_extent;
    if (std::llabs(e.left) <= half && std::llabs(e.top) <= half && std::llabs(e.right) <= half &&
        std::llabs(e.bottom) <= half)
        return;
    m_owner->ReleaseTransient();
    // Saved before the move, since the steps recorded their data in the old coordinates and Undo
    // must return to these first. A non-null m_recentre also marks the action as recentred.
    m_recentre = m_owner->SaveStateToMemory();
    // Minus the midpoint of the extent. With left 10000000 and right 12000000, dx is -11000000 and
    // the edges become -1000000 and 1000000.
    const int32_t dx = int32_t(-int64_t(e.left) - (int64_t(e.right) - e.left) / 2);
    const int32_t dy = int32_t(-int64_t(e.bottom) - (int64_t(e.top) - e.bottom) / 2);
    m_owner->Offset(dx, dy);
    e.left += dx, e.right += dx, e.top += dy, e.bottom += dy;
    WorldRect area = m_areaAtRun;
    area.left += dx, area.right += dx, area.top += dy, area.bottom += dy;
    const int64_t span = 2 * half;
    const int64_t w = int64_t(e.right) - e.left, h = int64_t(e.top) - e.bottom;
    auto* svc = dynamic_cast<kDrawingServices*>(m_owner);
    // The visible area rides along as a shape of a temporary layer, so that a rescale
    // moves it as it moves the drawing.
    const bool areaLayer = svc && svc->AddTemporaryAreaLayer(area);
    if ((w > span || h > span) && svc && svc->GetDrawingScale()) {
        const double m = double(std::max(w, h));
        const int16_t units = svc->GetDrawingScale()->unitsPerUnit;
        // Shrinks the larger side to 90 percent of the allowed span, leaving room for further
        // edits. With a span of 16777216, a width of 33554432 and 100 units, the factor is 0.45
        // and v becomes 45.
        int32_t v = RoundHalfTowardZero(units * (double(span) * 0.9 / m));
        if (v < 1)
            v = 1;
        // Computed from the rounded v, not the ideal ratio, so the view scales by exactly the
        // factor the drawing gets.
        const double f = double(v) / units;
        svc->SetUnitsPerUnit(v);
        // The view keeps showing the same part of the drawing.
        if (!areaLayer)
            area = WorldRect{int32_t(area.left * f), int32_t(area.top * f), int32_t(area.right * f),
                             int32_t(area.bottom * f)};
        if (context.dc) {
            context.dc->SetScaleRecord(*svc->GetDrawingScale());
            context.dc->SetZoom(1.0);
        }
    }
    if (areaLayer)
        svc->TakeTemporaryAreaLayer(area);
    if (context.dc && context.window && int64_t(area.right) - area.left > 0 && int64_t(area.top) - area.bottom > 0)
        context.dc->FitWorldToDevice(context.window->GetClientRect(), area, 0);
    InvalidateView(context);
    // Measured again because a rescale changes the extent, and the later steps and the change
    // notice use this value.
    m_extent = OwnerExtent(context);
}

void kCmdMachine::RefreshTextHeight(kToolContext& context)
{
    bool hasText = false;
    for (const auto& c : m_commands) {
        if (dynamic_cast<kCmdDelete*>(c.get()))
            continue;
        if (kShape* t = c->FindTarget())
            hasText = !t->GetText().empty();
    }
    const auto* text = dynamic_cast<const ksText*>(m_owner->GetStyle().FindText());
    if (!text || !context.dc)
        return;
    const LOGFONTW& font = text->Font;
    // In GDI a negative lfHeight is a character height and a positive one a cell height; only the
    // former is converted here.
    if (!(text->IncludeBits & 0x10) || font.lfHeight >= 0)
        return;
    // A height of -240 at a text zoom of 1.25 gives 300, which is then converted to logical units
    // for property 15.
    const int32_t h = RoundHalfTowardZero(std::abs(double(font.lfHeight)) * context.dc->GetTextZoomX());
    const int32_t lu = context.dc->GetScale().TwipsToLu(h);
    m_owner->SetProperty(15, std::to_wstring(lu));
    if (hasText)
        if (auto* svc = dynamic_cast<kDrawingServices*>(m_owner))
            svc->ApplyTextHeightProperty();
}

void kCmdMachine::UpdateTextZoom(kToolContext& context)
{
    const kCmdSettings& cfg = CmdSettings();
    if (!cfg.textZoom || !context.dc)
        return;
    // A form, as the view's own drawing tells, keeps its text at its size.
    if (SceneTypeOf(dynamic_cast<const kShape*>(context.drawing)) == 1) {
        context.dc->SetTextZoom(1.0, 1.0);
        return;
    }
    if (cfg.fitToPage) {
        double z = 1.0;
        // The zoom is reset on failure, as the observer may have written to z before giving up.
        if (!m_owner || !g_observer->PageFitZoom(*m_owner, context, z))
            z = 1.0;
        // Setting and redrawing only on a real change spares a repaint after each action.
        if (z != context.dc->GetTextZoomX()) {
            context.dc->SetTextZoom(z, z);
            InvalidateView(context);
        }
    } else if (context.dc->GetTextZoomX() != 1.0) {
        context.dc->SetTextZoom(1.0, 1.0);
        InvalidateView(context);
    }
}

void kCmdMachine::Undo(kToolContext& context)
{
    // Kept for redo from a snapshot, which shows this area again.
    m_areaAtUndo = VisibleArea(context);
    if (SceneType() == 1) {
        for (size_t i = m_commands.size(); i-- > 0;)
            m_commands[i]->Undo(context);
        UpdateTextZoom(context);
        MarkModified(context);
        Notify(context, nullptr);
        m_executed = false;
        return;
    }
    // The present state is saved for redo, then the state before the move is loaded, so that the
    // steps below are undone in the coordinates they were run in. m_recentre is kept, so the
    // action can be undone again after a redo.
    if (m_recentre) {
        m_owner->ReleaseTransient();
        m_redo = m_owner->SaveStateToMemory();
        WorldRect area = m_areaAtRun;
        RestoreOwner(context, *m_recentre, area);
    }
    for (size_t i = m_commands.size(); i-- > 0;)
        m_commands[i]->Undo(context);
    if (!m_post.empty())
        m_post.front()->Execute(context);
    if (auto* svc = dynamic_cast<kDrawingServices*>(m_owner)) {
        svc->RouteCommand(40828, context);
        UpdateTextZoom(context);
        m_extent = OwnerExtent(context);
        if (context.document && context.workbook)
            svc->UpdateDependents(context, m_extent);
    } else {
        UpdateTextZoom(context);
        m_extent = OwnerExtent(context);
    }
    MarkModified(context);
    Notify(context, &m_extent);
    m_executed = false;
}

// ---- kCmdHistory --------------------------------------------------------------------------

void kCmdHistory::Stamp()
{
    m_lastChange = TickCount();
    ++m_changes;
}

void kCmdHistory::Add(std::unique_ptr<kCmdMachine> machine)
{
    if (!machine)
        return;
    Stamp();
    if (m_position > 0) {
        // A new action discards those already undone, which sit in front of m_position. With five
        // machines and position 2, machines 0 and 1 go and the former machine 2 becomes the
        // newest. No merging is tried in this case.
        m_machines.erase(m_machines.begin(), m_machines.begin() + std::min<size_t>(m_position, m_machines.size()));
    } else if (!m_machines.empty()) {
        kCmdMachine& newest = *m_machines.front();
        // Merging needs the same number of steps and a match for each pair in order. The newest
        // machine then absorbs the added one, which is destroyed on return, and a single undo
        // covers both.
        bool match = newest.m_commands.size() == machine->m_commands.size();
        for (size_t i = 0; match && i < newest.m_commands.size(); ++i)
            match = newest.m_commands[i]->Matches(machine->m_commands[i].get());
        if (match) {
            for (size_t i = 0; i < newest.m_commands.size(); ++i)
                newest.m_commands[i]->Merge(machine->m_commands[i].get());
            if (newest.m_post.empty() && !machine->m_post.empty()) {
                newest.m_post.push_back(std::move(machine->m_post.front()));
                machine->m_post.erase(machine->m_post.begin());
            }
            m_position = 0;
            return;
        }
    }
    m_machines.insert(m_machines.begin(), std::move(machine));
    m_position = 0;
    // A limit of zero or less empties the list. The labels check m_position against the size, so
    // position 0 is then still harmless.
    while (m_machines.size() > size_t(std::max(m_limit, 0)))
        m_machines.pop_back();
}

void kCmdHistory::Clear()
{
    m_machines.clear();
    m_position = -1;
}

// Also serves as the test UndoStep relies on: true guarantees that m_position is a valid index.
// The label is filled in either way.
bool kCmdHistory::GetUndoLabel(std::wstring& label) const
{
    label = LoadResString(5691) + L" ";
    if (m_position >= 0 && size_t(m_position) < m_machines.size()) {
        std::wstring d = m_machines[size_t(m_position)]->GetDescription();
        label += d.empty() ? LoadResString(40651) : d;
        return true;
    }
    label += LoadResString(40651);
    return false;
}

bool kCmdHistory::GetRedoLabel(std::wstring& label) const
{
    label = LoadResString(5692) + L" ";
    // The machine undone last sits just in front of m_position, so at position 0 there is nothing
    // to redo.
    if (m_position > 0 && size_t(m_position - 1) < m_machines.size()) {
        std::wstring d = m_machines[size_t(m_position - 1)]->GetDescription();
        label += d.empty() ? LoadResString(40652) : d;
        return true;
    }
    label += LoadResString(40652);
    return false;
}

bool kCmdHistory::UndoStep(kToolContext& context)
{
    Stamp();
    std::wstring label;
    if (!GetUndoLabel(label))
        return false;
    m_machines[size_t(m_position)]->Undo(context);
    // Position counts the undone machines. With three machines, the first undo moves it from 0 to
    // 1, and at 3 nothing is left to undo.
    ++m_position;
    return true;
}

bool kCmdHistory::RedoStep(kToolContext& context)
{
    Stamp();
    std::wstring label;
    if (!GetRedoLabel(label))
        return false;
    --m_position;
    m_machines[size_t(m_position)]->Execute(context);
    return true;
}
