/*
 * Holds the current interface without owning it; a silent object answers when none is installed.
 */
#include "drawing/drawing_ui.h"

namespace {
kDrawingUi g_silent;
kDrawingUi* g_ui = nullptr;
} // namespace

kDrawingUi* SetDrawingUi(kDrawingUi* ui)
{
    kDrawingUi* old = g_ui;
    g_ui = ui;
    return old;
}

kDrawingUi& DrawingUi() { return g_ui ? *g_ui : g_silent; }
