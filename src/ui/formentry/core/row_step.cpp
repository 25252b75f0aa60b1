#include "ui/formentry/core/row_step.h"

#include <climits>
#include <cwchar>

namespace RowStep {

bool NeighbourName(const std::wstring& name, int step, std::wstring& out)
{
    const size_t open = name.rfind(L'[');
    if (open == std::wstring::npos)
        return false;
    const size_t close = name.find(L']', open + 1);
    if (close == std::wstring::npos)
        return false;
    // The number reads as far as it goes, as the C library's integer conversion does.
    const std::wstring inner = name.substr(open + 1, close - open - 1);
    const long k = std::wcstol(inner.c_str(), nullptr, 10);
    // A number at the end of the range has no neighbour past it.
    if ((step > 0 && k > LONG_MAX - step) || (step < 0 && k < LONG_MIN - step))
        return false;
    out = name.substr(0, open + 1) + std::to_wstring(k + step) + name.substr(close);
    return true;
}

} // namespace RowStep
