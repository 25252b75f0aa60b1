#pragma once
// The XmlPath walk of form items: where an item's value goes in an output XML
// document and where it is read back from an input document.
#include <cstdint>
#include <functional>
#include <string>

#include "forms/form_item.h"

class XmlCursor;

// More missing occurrences than this are not added: the locate error is recorded.
inline constexpr int32_t kXmlMaxAddedInstances = 1000;

// Walks `path` (leading '/', root first) in the output document, creating what is
// missing, and calls `write` with the cursor on the last element. An error ends the
// walk, except "already exists", after which the value is still written. Answers
// whether `write` ran; `error` receives the message of the last error.
bool StoreAtXmlPath(XmlCursor& xml, const std::wstring& path, kXmlInstanceList& instances, int32_t groupKey,
                    std::wstring& error, const std::function<void(XmlCursor&)>& write);
// Walks `path` in the input document and calls `read` with the cursor on the last
// element when every step is there; nothing is reported when one is not.
bool LoadFromXmlPath(XmlCursor& xml, const std::wstring& path, const std::function<void(XmlCursor&)>& read);
