#pragma once
// What the legacy diagram view asks of the frame's symbol bar when it switches layers
// (the bar implements it; the view holds its per-layer dialogs by weak reference).
#include <string>

class wxWindow;

namespace ui {

class kDrawingEditWnd;

class ISymbolBarLink {
public:
    virtual ~ISymbolBarLink() = default;
    // The symbol dialog of a layer, a hidden child of the bar; null when it cannot be made.
    virtual wxWindow* CreateSymbolDialog(kDrawingEditWnd& edit, int sceneType, const std::wstring& layer) = 0;
    // The catalogue's diagram and layer filter for the scene type and layer.
    virtual void PrepareLayer(int sceneType, const std::wstring& layer) = 0;
    virtual void SetActiveDialog(wxWindow* dialog) = 0;
    virtual void SetLayer(const std::wstring& name) = 0;
    virtual void PopulateLayerTab() = 0;
    virtual void ShowSearchBox(bool show) = 0;
    virtual void RecalcLayout() = 0;
    // Empties the search box (command 8693).
    virtual void ClearSearch() = 0;
};

} // namespace ui
