#pragma once
// The character after which line breaking may cut a word too wide for its line.
#include <functional>

// Installed by the globals manager (its localised hyphen); '-' while none is installed
// or the source answers 0.
void SetTextBreakHyphen(std::function<wchar_t()> source);
wchar_t TextBreakHyphen();
