#pragma once
// Static lists offered to the user: named colours, fill and line styles, fill and line
// patterns. Each row's name is the string-table text of its id, loaded when the table
// is first used; LocalizeStyleTables loads them again from the resource library of the
// run (an id without text keeps its name). Read them after start-up only (the
// localisation runs once, on the user-interface thread, before any reader).
#include <cstdint>
#include <string>
#include <vector>

struct NamedColor {
    int32_t color;      // COLORREF, -1 for transparent
    uint32_t stringId;
    std::wstring name;
};

struct NamedStyle {
    int16_t code;       // fill pattern or pen style code
    uint32_t stringId;
    std::wstring name;
};

std::vector<NamedColor>& NamedColorTable();
std::vector<NamedStyle>& FillStyleTable();
std::vector<NamedStyle>& LineStyleTable();
std::vector<NamedStyle>& FillPatternNames();
std::vector<NamedStyle>& LinePatternNames();

void LocalizeStyleTables();
