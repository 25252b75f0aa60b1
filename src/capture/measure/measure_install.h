#pragma once
// The measurement family installs its samples, drop steps, snap finders and the
// measured point of line shapes when the library is loaded; calling this keeps the
// installation in programs that would otherwise drop the unit.
void InstallMeasureShapes();
