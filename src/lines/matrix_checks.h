#pragma once
// 3 x 3 placement matrices of the symbol shapes: the identity, and the check that an
// archived matrix is usable (3 x 3, every element finite).
#include <cmath>

#include "shapes/matrix.h"

inline Matrix Identity3()
{
    Matrix m(3, 3);
    m.SetIdentity();
    return m;
}

inline bool IsFinite3x3(const Matrix& m)
{
    if (m.Rows() != 3 || m.Cols() != 3)
        return false;
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 3; ++c)
            if (!std::isfinite(m.At(r, c)))
                return false;
    return true;
}
