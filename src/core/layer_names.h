#pragma once
// The program's fixed list of well-known layer names.
#include <string>
#include <string_view>
#include <vector>

// Position 0 the empty name, then "Streets", "Symbols", "Field Measurements", "Person",
// "Labels", "MilvehLabels", "Image", "Map", "Vehicle", "Circuit", "Form Lines",
// "Form Entry", "Form Rows", "Layer1", "Symbol", "Drag Image", "$_Temp_$",
// "IconLayer1", "IconsLayer1".
const std::vector<std::wstring>& StandardLayerNames();

// Position of name in the list (compared without regard to case) among positions
// first..last; -1 when it is not there. An empty name is never found.
int FindStandardLayerName(std::wstring_view name, int first = 1, int last = 19);
