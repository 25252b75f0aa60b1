#pragma once
// A fixed character-class locale (C.UTF-8, else C) for the *_l classification and case
// functions, whatever locale the process runs in.
#include <locale.h>

#include <string>
#include <string_view>

locale_t FixedCtypeLocale();

// Every letter in lower case by that locale, accented and non-Latin letters included.
std::wstring LowerInFixedLocale(std::wstring_view text);
