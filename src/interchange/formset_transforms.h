#pragma once
// The installation's formset transform list ("FormsetTransformList.xml" in the formsets
// folder): which transform turns a formset and version into which new formset.
#include <string>

#include "core/k_result.h"

class CDossekDoc;

inline constexpr wchar_t kFormsetTransformListName[] = L"FormsetTransformList.xml";

// Looks formsetFile and version up (texts compared without regard to case). convertTo
// and transformPath are written only on a match. Fails with string 8305 when the
// matching entry's transform file is missing.
kResult FindFormsetTransform(const std::wstring& formsetFile, const std::wstring& version, std::wstring& convertTo,
                             std::wstring& transformPath, bool mobile);
// The same for the formset master embedded in the case, desktop entries only.
kResult FindFormsetTransformForCase(CDossekDoc& doc, std::wstring& convertTo, std::wstring& transformPath);
// A file of the installed formsets folder, matched without regard to case when the
// exact name is missing; the exact join when neither exists.
std::wstring ResolveInstalledFile(const std::wstring& folder, const std::wstring& name);
