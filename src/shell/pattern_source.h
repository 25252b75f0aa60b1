#pragma once
// Pattern brushes of the drawing context take their 8 x 8 tiles from the current resource
// library's bitmaps, each decoded once and kept for the life of the process.
void InstallResourcePatternSource();
