#pragma once
// Message-box type flags and button ids with their Windows values: callers of the
// application's message boxes pass and receive these.
#include <cstdint>

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_USERICON = 0x80;

constexpr intptr_t IDOK = 1;
constexpr intptr_t IDCANCEL = 2;
constexpr intptr_t IDABORT = 3;
constexpr intptr_t IDRETRY = 4;
constexpr intptr_t IDIGNORE = 5;
constexpr intptr_t IDYES = 6;
constexpr intptr_t IDNO = 7;
