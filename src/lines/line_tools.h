#pragma once
// Tool makers of the line family (line, arc, connected lines, highlighter, dimension
// line, callout, measuring tape, stripe and parking stalls). Linking the library
// installs them; InstallLineTools installs them again after ClearToolMakers.
void InstallLineTools();
