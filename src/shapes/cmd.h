#pragma once
// Undoable steps of one user action. A step keeps the id path of its target (layer id
// first) and finds the target again through the drawing every time it runs; what it
// needs to revert the change (snapshots, values, a removed shape) it keeps itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "platform/archive/runtime_class.h"
#include "platform/win32/win_types.h"
#include "shapes/matrix.h"
#include "shapes/shape.h"
#include "shapes/spoint.h"

class kToolContext;
class kDrawingServices;
class kShapeManager;
struct CSettingsTree;
class CSettingsMgr;

// One page of the shape settings sheet: its id (1020 interior, 1021 line, 1022 text,
// 1025 property grid) and the string id of its title (0: the page's own caption).
struct kSheetPage {
    uint32_t id = 0;
    int titleId = 0;
    bool operator==(const kSheetPage&) const = default;
};

// What the shape settings sheet shows. Its pages edit `preview`, a stand-in of the
// target that the command made (the object at `pagePath` in the preview drawing, or a
// clone of a shape); on OK the command hands the edited attributes to the target.
struct kShapeSheet {
    std::wstring title;
    bool wholeShape = false;   // the whole shape's sheet, not only its style
    std::vector<kSheetPage> pages;
    kShape* preview = nullptr;
    kShape* previewDrawing = nullptr;  // the preview drawing, when one was made
    std::vector<uint32_t> pagePath;
    int32_t sampleSize = 0;    // the sample square's side: 25 feet in world units
    double textZoom = 1.0;
};

// The sheet's pages for a page list: the grid page 1025 first (unless listed) when
// `gridFirst`; 1021 titled by the target's kind; ids without a page are dropped; the
// grid page only while `gridOn`.
std::vector<kSheetPage> MakeSheetPages(const std::vector<uint32_t>& ids, const kShape& target, bool gridFirst,
                                       bool gridOn);
// 25 feet in world units of the scale.
int32_t SheetSampleSize(const class DgmScale& scale);
// The application's shape-properties annotation switch (read once at start-up) decides
// whether the sheet shows the settings grid; the program installs it (none: off).
void SetSheetAnnotationSwitch(std::function<bool()> isOn);
bool SheetAnnotationSwitch();

// The dialogs and progress a command opens. The user interface installs its own;
// without one every dialog answers Cancel and progress is silent.
class kCmdUi {
public:
    virtual ~kCmdUi() = default;
    // Runs the shape settings sheet modally over the sheet's preview. True for OK.
    virtual bool EditShapeSettings(kShapeSheet& sheet, kToolContext& context)
    {
        (void)sheet, (void)context;
        return false;
    }
    // The text dialog; edits the target's text directly. True for OK.
    virtual bool EditText(kShape& target, const std::vector<uint32_t>& path, kToolContext& context)
    {
        (void)target, (void)path, (void)context;
        return false;
    }
    // The point position dialog with the two coordinates; true for OK (values taken).
    virtual bool EditPoint(int32_t& x, int32_t& y)
    {
        (void)x, (void)y;
        return false;
    }
    virtual void Beep() {}
    // Progress of a long action run in the context's view: begun with the number of
    // commands, stepped once per command run.
    virtual void ProgressBegin(int count, kToolContext& context) { (void)count, (void)context; }
    virtual void ProgressStep(int position) { (void)position; }
    virtual void ProgressEnd() {}
    // Starts or stops the window's auto-scroll timer (message 1728 on every tick);
    // true when the timer runs.
    virtual bool StartAutoScrollTimer(kToolContext& context, int periodMs)
    {
        (void)context, (void)periodMs;
        return false;
    }
    virtual void StopAutoScrollTimer(kToolContext& context) { (void)context; }
};
// Installs the process-wide dialog interface (null: the silent default); returns the
// previous one.
kCmdUi* SetCmdUi(kCmdUi* ui);
kCmdUi& CmdUi();

// Image shapes answer their adjustments through this interface.
class kImageAdjust {
public:
    virtual ~kImageAdjust() = default;
    virtual void GetAdjustments(int16_t& brightness, int16_t& contrast, int16_t& midtones) const = 0;
    virtual void SetAdjustments(int16_t brightness, int16_t contrast, int16_t midtones) = 0;
    virtual int16_t GetVisibility() const = 0;
    virtual void SetVisibility(int16_t visibility) = 0;
};

class kCmd : public CObject {
    DECLARE_DYNAMIC(kCmd)
public:
    kCmd(kShape* drawing, const std::vector<uint32_t>& path, std::wstring description);
    ~kCmd() override;

    // Performs the step (first run and every redo); false stops the action.
    virtual int Execute(kToolContext& context);
    virtual void Undo(kToolContext& context);
    // Whether the newer step, recorded by the next action, may merge into this one.
    virtual bool Matches(kCmd* newer);
    virtual bool IsPostCommand() const { return false; }
    virtual void Merge(kCmd* newer);

    const std::wstring& GetDescription() const { return m_description; }
    void SetDescription(std::wstring text) { m_description = std::move(text); }
    const std::vector<uint32_t>& GetPath() const { return m_path; }
    kShape* GetDrawing() const { return m_drawing; }
    kShape* FindTarget() const;

protected:
    kShape* FindParent() const;
    kDrawingServices* Services() const;
    // The layer of the first path entry; null without one.
    kShapeManager* Layer() const;
    uint32_t LastId() const { return m_path.empty() ? 0 : m_path.back(); }
    bool SamePath(const kCmd* other) const { return other->m_drawing == m_drawing && other->m_path == m_path; }
    void NotifyRemoved(kShape& shape, kToolContext& context) const;
    void NotifyAdded(kShape& shape, kToolContext& context, bool again) const;
    void NotifyTransformed(kShape& shape) const;

    kShape* m_drawing;
    std::vector<uint32_t> m_path;
    std::wstring m_description;
};

// The repaint of a shape's extent grown by 28 pixels.
void InvalidateShapeArea(kToolContext& context, kShape* shape);
void InvalidateView(kToolContext& context);
// The device rectangle of the shape's recomputed extent grown by 28 pixels; none
// without a window and drawing context.
std::optional<RECT> ShapeDeviceArea(kToolContext& context, const kShape& shape);

using SnapshotPtr = std::unique_ptr<ShapeMemBlock>;
// The block, or null when it is missing or empty.
inline SnapshotPtr NonEmptySnapshot(SnapshotPtr b)
{
    return b && !b->empty() ? std::move(b) : nullptr;
}
SnapshotPtr SaveStyleToMemory(const kStyle& style);
void LoadStyleFromMemory(kStyle& style, const ShapeMemBlock* block);

class kCmdDelete : public kCmd {
public:
    kCmdDelete(kShape* drawing, const std::vector<uint32_t>& path, std::wstring text = LoadResString(7100))
        : kCmd(drawing, path, std::move(text))
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;

private:
    std::unique_ptr<kShape> m_shape;
    int32_t m_next = 0;
};

class kCmdOffset : public kCmd {
public:
    kCmdOffset(kShape* drawing, const std::vector<uint32_t>& path, int32_t dx, int32_t dy)
        : kCmd(drawing, path, LoadResString(5553)), dx(dx), dy(dy)
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;
    bool Matches(kCmd* newer) override;
    void Merge(kCmd* newer) override;
    int32_t dx, dy;
};

class kCmdRotate : public kCmd {
public:
    kCmdRotate(kShape* drawing, const std::vector<uint32_t>& path, double angle, SPoint centre, bool several = false)
        : kCmd(drawing, path, several ? LoadResString(5558) : LoadResString(7102)), m_angle(angle), m_centre(centre)
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;

private:
    double m_angle;
    SPoint m_centre;
    SnapshotPtr m_before;
};

class kCmdTransform : public kCmd {
public:
    kCmdTransform(kShape* drawing, const std::vector<uint32_t>& path, const Matrix& m, bool vertical)
        : kCmd(drawing, path, vertical ? LoadResString(5542) : LoadResString(5543)), m_matrix(m)
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;

private:
    Matrix m_matrix;
    SnapshotPtr m_before;
};

// The end of a drag: the body before the drag is handed over; the after state is
// taken at the first undo.
class kCmdDrag : public kCmd {
public:
    kCmdDrag(kShape* drawing, const std::vector<uint32_t>& path, SnapshotPtr before)
        : kCmd(drawing, path, LoadResString(7103)), m_before(std::move(before))
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;

private:
    SnapshotPtr m_before, m_after;
};

class kCmdMorphPosition : public kCmd {
public:
    kCmdMorphPosition(kShape* drawing, const std::vector<uint32_t>& path, SnapshotPtr before, std::wstring text)
        : kCmd(drawing, path, std::move(text)), m_before(std::move(before))
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;

private:
    SnapshotPtr m_before, m_after;
};

class kCmdMorphShape : public kCmd {
public:
    kCmdMorphShape(kShape* drawing, const std::vector<uint32_t>& path, SnapshotPtr before, std::wstring text)
        : kCmd(drawing, path, std::move(text)), m_before(std::move(before))
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;
    bool Matches(kCmd* newer) override;

private:
    SnapshotPtr m_before, m_after;
};

class kCmdGlobalTextAdjust : public kCmd {
public:
    static constexpr int32_t kLarger = 33389, kSmaller = 33387;
    kCmdGlobalTextAdjust(kShape* drawing, const std::vector<uint32_t>& path, int32_t command)
        : kCmd(drawing, path, command == kLarger ? LoadResString(5200) : LoadResString(5040)),
          m_command(command)
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;

private:
    void Apply(kToolContext& context, bool larger);
    int32_t m_command;
};

class kCmdAddShape : public kCmd {
public:
    kCmdAddShape(kShape* drawing, const std::vector<uint32_t>& path, kShape* shape, bool select, bool deselectFirst,
                 std::wstring text = LoadResString(5559))
        : kCmd(drawing, path, std::move(text)), m_shape(shape), m_select(select), m_deselectFirst(deselectFirst)
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;
    bool Matches(kCmd* newer) override;
    // Hands the shape the command holds (outside its layer) back to the caller.
    kShape* ReleaseHeldShape() { return m_shape.release(); }
    // The mark the layer sets on duplicates made at the start of a drag.
    static constexpr uint32_t kDuplicateMark = 0x8000;

private:
    std::unique_ptr<kShape> m_shape;
    bool m_select;
    bool m_deselectFirst;
    bool m_addedOnce = false;
    int32_t m_areaUsed = -1;
    int32_t m_areaNext = -1;
    int32_t m_next = 0;
};

class kCmdBringToFront : public kCmd {
public:
    kCmdBringToFront(kShape* drawing, const std::vector<uint32_t>& path, bool toBack = false)
        : kCmd(drawing, path, toBack ? LoadResString(5556) : LoadResString(5555)), m_toBack(toBack)
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;

private:
    bool m_toBack;
    int32_t m_next = 0;
};
class kCmdSendToBack : public kCmdBringToFront {
public:
    kCmdSendToBack(kShape* drawing, const std::vector<uint32_t>& path) : kCmdBringToFront(drawing, path, true) {}
};

class kCmdZoom : public kCmd {
public:
    kCmdZoom(kShape* drawing, const std::vector<uint32_t>& path)
        : kCmd(drawing, path, LoadResString(33422))
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;
private:
    double m_zoom = 1.0;
    SPoint m_centre;
};

class kCmdSettingsChange : public kCmd {
public:
    kCmdSettingsChange(kShape* drawing, const std::vector<uint32_t>& path, std::shared_ptr<CSettingsTree> before)
        : kCmd(drawing, path, LoadResString(7120)), m_first(std::move(before))
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;
    // What follows a settings change (globals reload, grid and view refresh).
    static inline void (*Refresh)(kToolContext& context) = nullptr;
    // The user settings store (installed at start-up).
    static inline CSettingsMgr* Store = nullptr;

private:
    void RefreshAll(kToolContext& context);
    // [Visual] GrayInactiveLayers (off for a read-only case) into the drawing context.
    static void ApplyGrayMode(kToolContext& context);
    std::shared_ptr<CSettingsTree> m_first, m_second;
};

class kCmdEditStyle : public kCmd {
public:
    kCmdEditStyle(kShape* drawing, const std::vector<uint32_t>& path, std::wstring title, std::vector<uint32_t> pages,
                  bool wholeShape = false)
        : kCmd(drawing, path, wholeShape ? LoadResString(7111) : LoadResString(7110)), m_title(std::move(title)),
          m_pages(std::move(pages)), m_whole(wholeShape)
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;

private:
    SnapshotPtr Save(const kShape& s) const;
    void Load(kShape& s, const ShapeMemBlock* b) const;
    std::wstring m_title;
    std::vector<uint32_t> m_pages;
    bool m_whole;
    SnapshotPtr m_before, m_after;
};
class kCmdEditShape : public kCmdEditStyle {
public:
    kCmdEditShape(kShape* drawing, const std::vector<uint32_t>& path, std::wstring title, std::vector<uint32_t> pages)
        : kCmdEditStyle(drawing, path, std::move(title), std::move(pages), true)
    {
    }
};

class kCmdEditText : public kCmd {
public:
    kCmdEditText(kShape* drawing, const std::vector<uint32_t>& path) : kCmd(drawing, path, LoadResString(7114)) {}
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;
    // Set when the run found an emptied shape that would be invisible: the caller then
    // records a delete of that path as the next action.
    bool DeleteRequested() const { return m_deleteRequested; }

private:
    SnapshotPtr m_before, m_after;
    bool m_deleteRequested = false;
};

class kCmdSelectShape : public kCmd {
public:
    kCmdSelectShape(kShape* drawing, const std::vector<uint32_t>& path) : kCmd(drawing, path, L"") {}
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;
};

class kCmdImageEffect : public kCmd {
public:
    struct Values {
        int16_t brightness = 0, contrast = 0, midtones = 0, visibility = 0;
    };
    kCmdImageEffect(kShape* drawing, const std::vector<uint32_t>& path, std::wstring text, uint8_t series,
                    Values before, Values after, bool visibility = false)
        : kCmd(drawing, path, std::move(text)), m_series(series), m_before(before), m_after(after),
          m_visibility(visibility)
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override;
    bool Matches(kCmd* newer) override;
    void Merge(kCmd* newer) override;

private:
    int Apply(kToolContext& context, const Values& v);
    uint8_t m_series;
    Values m_before, m_after;
    bool m_visibility;
};
class kCmdImageVisibility : public kCmdImageEffect {
public:
    kCmdImageVisibility(kShape* drawing, const std::vector<uint32_t>& path, std::wstring text, uint8_t series,
                        int16_t before, int16_t after)
        : kCmdImageEffect(drawing, path, std::move(text), series, Values{0, 0, 0, before}, Values{0, 0, 0, after},
                          true)
    {
    }
};

class kCmdRecalcStreets : public kCmd {
public:
    kCmdRecalcStreets(kShape* drawing, const std::vector<uint32_t>& path) : kCmd(drawing, path, L"") {}
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override { Execute(context); }
    bool IsPostCommand() const override { return true; }
};

class kCmdRecalcCircuit : public kCmd {
public:
    kCmdRecalcCircuit(kShape* drawing, const std::vector<uint32_t>& path, SnapshotPtr lineCopy)
        : kCmd(drawing, path, L""), m_line(std::move(lineCopy))
    {
    }
    int Execute(kToolContext& context) override;
    void Undo(kToolContext& context) override { Execute(context); }
    bool IsPostCommand() const override { return true; }

protected:
    SnapshotPtr m_line;
};

class kCmdRecalcFormLayout : public kCmdRecalcCircuit {
public:
    using kCmdRecalcCircuit::kCmdRecalcCircuit;
    bool IsPostCommand() const override { return false; }
};

class kCmdRecalcFormRows : public kCmd {
public:
    kCmdRecalcFormRows(kShape* drawing, const std::vector<uint32_t>& path, int32_t action)
        : kCmd(drawing, path, L""), m_action(action)
    {
    }
    int Execute(kToolContext& context) override;
    // Row commands are not undone.
    void Undo(kToolContext&) override {}
    bool IsPostCommand() const override { return true; }

private:
    int32_t m_action;
};
