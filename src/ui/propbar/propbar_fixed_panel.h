#pragma once
// What the fixed attribute panels share: they keep where their shape lives (the scene
// and the id path), find it again when they need it, and change it only through
// undoable attribute commands.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/base/ui_dialog.h"

class kDrawing;
class kShape;
class kToolContext;

namespace ui {

class kColorPicker;

class kSAFixedPanel : public CUiPanel {
public:
    bool IsBuilt() const { return m_built; }

protected:
    // `scene` finds the drawing again (null when it is gone).
    kSAFixedPanel(int templateId, std::function<kDrawing*()> scene, std::vector<uint32_t> path, kToolContext* context);
    // Makes the window from the template; derived constructors call it last.
    void Build(wxWindow* pane);

    kDrawing* Scene() const { return m_scene ? m_scene() : nullptr; }
    // The shape at the whole path when it is of the class named (or derives from it).
    kShape* FindShape(const char* className) const;
    // One attribute command on `path` of the scene, recorded for undo; nothing without
    // the scene.
    void SendCommand(const std::vector<uint32_t>& path, const wchar_t* word, int32_t n1, int32_t n2 = 0);
    void SendCommand(const wchar_t* word, int32_t n1) { SendCommand(m_path, word, n1); }
    // The picker takes the line colour of the first object from the shape outward to
    // the scene that sets one (black without).
    void RefreshLineColour(kColorPicker* picker) const;
    // A picked colour goes out as LINECOLOR unless it is "no colour".
    void SendPickedLineColour(const kColorPicker* picker);
    // Writes an edit's or a label's text only when it differs.
    void SetTextIfChanged(int id, const std::wstring& text);

    std::vector<uint32_t> m_path;
    kToolContext* m_context;

private:
    std::function<kDrawing*()> m_scene;
    bool m_built = false;
};

} // namespace ui
