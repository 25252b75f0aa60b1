/*
 * Implements a resizable matrix of doubles and the 3 x 3 transforms built on it. Reshape,
 * assignment and archive loading fill the elements first and record the dimensions afterwards, so
 * a failed allocation leaves the old dimensions in place. The Make and Set functions overwrite the
 * whole matrix. Points are row vectors, so in a product the left factor acts first; MakeReflection
 * depends on this when it chains its five steps.
 */
#include "shapes/matrix.h"

#include <cmath>
#include <new>

#include "platform/archive/archive.h"
#include "shapes/spoint.h"

std::ostream& MatrixEx::WriteText(std::ostream& os) const
{
    static const char* const kMessages[] = {
        "Can't allocate memory for matrix",
        "Operation involves incompatible matrices",
        "Out-of-range index for matrix",
        "Can't invert singular matrix",
        "Requested matrix too big",
        "Matrix row and column must be > 0",
        "Matrix division by zero",
    };
    if (code >= 0 && code <= 6)
        os << kMessages[code];
    else
        os << "Unknown matrix exception";
    return os;
}

Matrix::Matrix() : m_e(1, 0.0) {}

Matrix::Matrix(uint64_t rows, uint64_t cols)
{
    Reshape(rows, cols);
}

void Matrix::Reshape(uint64_t rows, uint64_t cols)
{
    if (rows == 0 || cols == 0)
        throw new MatrixEx(MatrixEx::kZeroDimension);
    uint64_t count = rows * cols;
    // Unsigned multiplication wraps silently; dividing back exposes it. With 2^33 rows and 2^33
    // columns the product wraps to 0, and 0 / rows differs from cols.
    if (count / rows != cols || count < rows || count < cols)
        throw new MatrixEx(MatrixEx::kTooBig);
    try {
        m_e.assign(count, 0.0);
    } catch (const std::bad_alloc&) {
        throw new MatrixEx(MatrixEx::kNoMemory);
    } catch (const std::length_error&) {
        throw new MatrixEx(MatrixEx::kNoMemory);
    }
    m_rows = rows;
    m_cols = cols;
    m_count = count;
}

Matrix::Matrix(const Matrix& o) : m_rows(o.m_rows), m_cols(o.m_cols), m_count(o.m_count)
{
    try {
        // Copied in the body, not in the initializer list, so that this try block can turn
        // bad_alloc into a MatrixEx.
        m_e = o.m_e;
    } catch (const std::bad_alloc&) {
        throw new MatrixEx(MatrixEx::kNoMemory);
    }
}

Matrix& Matrix::operator=(const Matrix& o)
{
    if (this != &o) {
        try {
            m_e = o.m_e;
        } catch (const std::bad_alloc&) {
            throw new MatrixEx(MatrixEx::kNoMemory);
        }
        m_rows = o.m_rows;
        m_cols = o.m_cols;
        m_count = o.m_count;
    }
    return *this;
}

Matrix Matrix::operator*(const Matrix& b) const
{
    if (m_cols != b.m_rows)
        throw new MatrixEx(MatrixEx::kIncompatible);
    Matrix r(m_rows, b.m_cols);
    for (uint64_t i = 0; i < m_rows; ++i)
        for (uint64_t j = 0; j < b.m_cols; ++j) {
            double sum = 0.0;
            for (uint64_t k = 0; k < m_cols; ++k)
                sum += At(i, k) * b.At(k, j);
            r.At(i, j) = sum;
        }
    return r;
}

void Matrix::Reset3x3(double v)
{
    Reshape(3, 3);
    for (double& e : m_e)
        e = v;
}

void Matrix::SetIdentity()
{
    if (m_rows != 3 || m_cols != 3)
        Reshape(3, 3);
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t j = 0; j < 3; ++j)
            At(i, j) = i == j ? 1.0 : 0.0;
}

void Matrix::MakeTranslation(int32_t dx, int32_t dy)
{
    SetIdentity();
    // The offsets go in the bottom row, which the trailing 1 of the row vector [x y 1] adds to the
    // result.
    At(2, 0) = dx;
    At(2, 1) = dy;
}

void Matrix::MakeRotationAbout(double a, const SPoint& p)
{
    Reshape(3, 3);
    double c = std::cos(a), s = std::sin(a);
    At(0, 0) = c;
    At(0, 1) = s;
    At(0, 2) = 0;
    At(1, 0) = -s;
    At(1, 1) = c;
    At(1, 2) = 0;
    // The bottom row keeps p fixed. For a quarter turn about (10, 0) it is (10, -10), so (20, 0)
    // goes to (10, 10) and (10, 0) stays.
    At(2, 0) = p.x * (1 - c) + p.y * s;
    At(2, 1) = p.y * (1 - c) - p.x * s;
    At(2, 2) = 1;
}

void Matrix::MakeReflection(const SPoint& a, const SPoint& b)
{
    // Turning by LineAngle about a lays the line level; the next steps shift it to y = 0, flip the
    // sign of y, shift back and undo the turn. The order of the products must not change.
    double t = LineAngle(a, b);
    MakeRotationAbout(t, a);
    Matrix step;
    step.SetIdentity();
    step.At(2, 1) = -double(a.y);
    *this = *this * step;
    step.SetIdentity();
    step.At(1, 1) = -1.0;
    *this = *this * step;
    step.SetIdentity();
    step.At(2, 1) = double(a.y);
    *this = *this * step;
    step.MakeRotationAbout(-t, a);
    *this = *this * step;
}

void Matrix::SetScaleAbout(double sx, double sy, const SPoint& p)
{
    Reshape(3, 3);
    At(0, 0) = sx;
    At(0, 1) = 0;
    At(0, 2) = 0;
    At(1, 0) = 0;
    At(1, 1) = sy;
    At(1, 2) = 0;
    // This keeps p fixed: with sx = 2 and p.x = 10 the offset is -10, so 10 stays 10 and 15
    // becomes 20.
    At(2, 0) = p.x * (1 - sx);
    At(2, 1) = p.y * (1 - sy);
    At(2, 2) = 1;
}

void Matrix::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // All three numbers are archived as 16 bits, so 300 x 300 is refused for its count of
        // 90000. The test precedes the first write, leaving the archive untouched.
        if (m_rows > 0xFFFF || m_cols > 0xFFFF || m_count > 0xFFFF)
            throw new MatrixEx(MatrixEx::kTooBig);
        SerializeByte(ar, 1);
        ar << uint16_t(m_rows) << uint16_t(m_cols) << uint16_t(m_count);
        for (double e : m_e)
            ar << e;
        return;
    }
    SerializeByte(ar, 0);
    uint16_t rows = ar.ReadValue<uint16_t>();
    uint16_t cols = ar.ReadValue<uint16_t>();
    uint16_t count = ar.ReadValue<uint16_t>();
    if (count == 0)
        return;
    // The product is formed in 32 bits: 256 x 257 is 65792, which cut to 16 bits would pass as
    // 256.
    if (rows == 0 || cols == 0 || uint32_t(rows) * cols != count)
        throw ArchiveException(ArchiveException::badCount, "matrix dimensions do not match its element count");
    if (ar.BytesLeft() / sizeof(double) < count)
        throw ArchiveException(ArchiveException::endOfFile, "matrix elements");
    // Read into a temporary, so an exception while reading leaves the matrix unchanged.
    std::vector<double> e(count);
    for (double& v : e)
        ar >> v;
    m_e = std::move(e);
    m_rows = rows;
    m_cols = cols;
    m_count = count;
}
