#pragma once
// Element paths of form data exchange.
#include <string>

// Every "[n]" made one-based: "a/b[0]/c[2]" -> "a/b[1]/c[3]". A bracket whose text is no
// number counts as 0; a "[" without "]" drops that piece.
std::wstring ToOneBasedElementPath(const std::wstring& path);
