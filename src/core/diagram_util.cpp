#include "core/diagram_util.h"

namespace DiagramUtil {

std::wstring GetSymbolKindName(int sceneType)
{
    switch (sceneType) {
    case 1: return L"Form";
    case 2: return L"Person";
    case 3: return L"Incident";
    case 4: return L"Circuit";
    case 5: return L"Vehicle";
    default: return L"Unspecified";
    }
}

} // namespace DiagramUtil
