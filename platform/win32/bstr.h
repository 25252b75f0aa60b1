#pragma once
// OLE Automation strings: a length-prefixed wide text allocated apart from any C++
// heap, so that one module can hand it to another that frees it later. The 32-bit byte
// length sits just before the text, and a terminating NUL follows it.
#include <cstddef>
#include <cstdint>

using BSTR = wchar_t*;

// A new string holding `length` characters of `text` (zeros when text is null); null
// when the block cannot be allocated.
BSTR SysAllocStringLen(const wchar_t* text, uint32_t length);
// Frees a string made by SysAllocStringLen; null does nothing.
void SysFreeString(BSTR text);
// Characters of the string (0 for null).
uint32_t SysStringLen(BSTR text);
