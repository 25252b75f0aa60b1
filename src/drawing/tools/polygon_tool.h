#pragma once
// The click-by-click gesture of the closed-shape and area tools: a corner per click,
// a freehand trail while the button is held, Escape takes back the last corner, a
// right click or Enter closes the ring.
#include "shapes/events.h"

class kCfWrap;
class kCmdMachine;

// 0 goes on, 1 ends without a shape, 2 complete (the wrap then holds the ring).
int PolygonCreateMouse(kCfWrap& wrap, event_mouse& event, kCmdMachine& machine);
// True while a polygon gesture of this shape is under way.
bool PolygonGestureActive(const kCfWrap& wrap);
