#pragma once
// The drawing scale lives with the shape model (the drawing context holds one); the
// drawing layer includes it from there.
#include "shapes/dgm_scale.h"
