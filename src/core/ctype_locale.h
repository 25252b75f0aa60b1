#pragma once
// A fixed character-class locale (C.UTF-8, else C) for the *_l classification and case
// functions, whatever locale the process runs in.
#include <locale.h>

locale_t FixedCtypeLocale();
