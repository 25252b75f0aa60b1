#pragma once
// kCmdMachine: one user action, the steps it recorded and the housekeeping after every
// change (modified flag, change notices, coordinate-limit re-centring, text height and
// text zoom). kCmdHistory: the drawing's recorded actions, newest first.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shapes/cmd.h"
#include "shapes/world_rect.h"

class kShapeManager;

// The frame side of a drawing change. The user interface installs it.
class kCmdObserver {
public:
    virtual ~kCmdObserver() = default;
    // The drawing changed; extent is the drawing's extent when known, else null. The
    // notice goes to the frame of the context's view (the frame the user acts in).
    virtual void DrawingChanged(kToolContext& context, const WorldRect* extent) { (void)context, (void)extent; }
    // After a change: the top-level frame of the context's view makes its reference
    // device, if it has none yet.
    virtual void PrepareReferenceDevice(kToolContext& context) { (void)context; }
    // The page-fit text zoom of the drawing on the reference device of the context's
    // frame (a screen device without one); false when no device can be had (the zoom is
    // then 1).
    virtual bool PageFitZoom(kShape& drawing, kToolContext& context, double& zoom)
    {
        (void)drawing, (void)context, (void)zoom;
        return false;
    }
};
kCmdObserver* SetCmdObserver(kCmdObserver* observer);

// Settings read at start-up.
struct kCmdSettings {
    int32_t coordinateMax = 16777216;  // [GDI] CoordinateMax
    bool textZoom = true;              // [Visual] TextZoom
    bool fitToPage = true;             // [Print] FitToPage
};
kCmdSettings& CmdSettings();

class kCmdMachine {
public:
    explicit kCmdMachine(kShape* owner) : m_owner(owner) {}
    ~kCmdMachine();
    kCmdMachine(const kCmdMachine&) = delete;
    kCmdMachine& operator=(const kCmdMachine&) = delete;

    void PushId(uint32_t id) { m_path.push_back(id); }
    void PopId()
    {
        if (!m_path.empty())
            m_path.pop_back();
    }
    int32_t GetDepth() const { return int32_t(m_path.size()) - 1; }
    const std::vector<uint32_t>& GetPath() const { return m_path; }
    kShape* GetOwner() const { return m_owner; }

    // Takes ownership; post-commands go to their own list.
    void AddCommand(kCmd* command);
    void AddCommand(std::unique_ptr<kCmd> command) { AddCommand(command.release()); }

    // Runs the action (first run and redo); nonzero on success. A failed run has undone
    // the steps it ran, last first, so the model is as before.
    int Execute(kToolContext& context);
    void Undo(kToolContext& context);
    void UpdateTextZoom(kToolContext& context);
    kShapeManager* FindTargetLayer() const;
    std::wstring GetDescription() const;

    size_t CommandCount() const { return m_commands.size(); }
    kCmd* Command(size_t i) const { return m_commands[i].get(); }
    bool HasPostCommand() const { return !m_post.empty(); }
    bool IsExecuted() const { return m_executed; }
    const WorldRect& GetExtent() const { return m_extent; }
    bool WasRecentred() const { return m_recentre != nullptr; }

private:
    friend class kCmdHistory;
    int SceneType() const;
    static int SceneTypeOf(const kShape* drawing);
    int RunCommands(kToolContext& context, bool withProgress);
    void AfterSteps(kToolContext& context);
    void Recentre(kToolContext& context);
    void RefreshTextHeight(kToolContext& context);
    WorldRect OwnerExtent(kToolContext& context) const;
    WorldRect VisibleArea(kToolContext& context) const;
    void MarkModified(kToolContext& context) const;
    void Notify(kToolContext& context, const WorldRect* extent) const;
    void RestoreOwner(kToolContext& context, const ShapeMemBlock& block, WorldRect& area);

    kShape* m_owner;
    std::vector<uint32_t> m_path;
    std::vector<std::unique_ptr<kCmd>> m_commands;
    std::vector<std::unique_ptr<kCmd>> m_post;
    WorldRect m_areaAtRun, m_areaAtUndo, m_extent;
    std::unique_ptr<ShapeMemBlock> m_recentre, m_redo;
    bool m_executed = false;
};

class kCmdHistory {
public:
    static constexpr int32_t kDefaultLimit = 100;
    kCmdHistory() = default;
    ~kCmdHistory() { Clear(); }
    kCmdHistory(const kCmdHistory&) = delete;
    kCmdHistory& operator=(const kCmdHistory&) = delete;

    void Add(std::unique_ptr<kCmdMachine> machine);
    void Clear();
    bool GetUndoLabel(std::wstring& label) const;
    bool GetRedoLabel(std::wstring& label) const;
    // The drawing's undo and redo commands: stamp and count, then walk; false when
    // there was nothing to walk to.
    bool UndoStep(kToolContext& context);
    bool RedoStep(kToolContext& context);

    size_t Count() const { return m_machines.size(); }
    int32_t GetPosition() const { return m_position; }
    kCmdMachine* Machine(size_t i) const { return m_machines[i].get(); }
    int32_t GetChangeCounter() const { return m_changes; }
    int32_t GetLastChange() const { return m_lastChange; }
    void SetLimit(int32_t limit) { m_limit = limit; }

private:
    void Stamp();
    std::vector<std::unique_ptr<kCmdMachine>> m_machines;  // newest first
    int32_t m_position = -1;
    int32_t m_limit = kDefaultLimit;
    int32_t m_lastChange = 0;
    int32_t m_changes = 0;
};
