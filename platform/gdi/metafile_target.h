#pragma once
// Whether a device context records a metafile: output that is no window, so shapes
// keep no display caches for it.
#include "platform/gdi/device_context.h"

bool IsMetafileTarget(const CDC& dc);
