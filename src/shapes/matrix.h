#pragma once
// Dense row-major matrix of doubles; 3 x 3 transforms act on row vectors [x y 1].
#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/archive/exception.h"

class CArchive;
class SPoint;

// Thrown as a heap pointer; the catcher deletes it (Delete()).
class MatrixEx : public CException {
public:
    enum Code : int32_t {
        kNoMemory = 0,
        kIncompatible = 1,
        kOutOfRange = 2,
        kSingular = 3,
        kTooBig = 4,
        kZeroDimension = 5,
        kDivideByZero = 6,
    };
    explicit MatrixEx(int32_t c) : code(c) {}
    // Writes the text of the code; answers the stream.
    std::ostream& WriteText(std::ostream& os) const;

    int32_t code;
};

class Matrix {
public:
    Matrix(); // 1 x 1 holding 0
    Matrix(uint64_t rows, uint64_t cols);
    Matrix(const Matrix&);
    Matrix& operator=(const Matrix&);
    Matrix(Matrix&&) noexcept = default;
    Matrix& operator=(Matrix&&) noexcept = default;

    uint64_t Rows() const { return m_rows; }
    uint64_t Cols() const { return m_cols; }
    uint64_t Count() const { return m_count; }
    double& At(uint64_t r, uint64_t c) { return m_e[r * m_cols + c]; }
    double At(uint64_t r, uint64_t c) const { return m_e[r * m_cols + c]; }

    Matrix operator*(const Matrix& b) const;

    void Reset3x3(double v);
    void SetIdentity();
    void MakeTranslation(int32_t dx, int32_t dy);
    void MakeRotationAbout(double angle, const SPoint& p);
    void MakeReflection(const SPoint& a, const SPoint& b);
    void SetScaleAbout(double sx, double sy, const SPoint& p);

    // Schema 1: u8 1, u16 rows, u16 cols, u16 count, count doubles. A stored count
    // of 0 leaves the matrix as it was; a count that does not match rows x cols is a
    // corrupt archive.
    void Serialize(CArchive& ar);

private:
    void Reshape(uint64_t rows, uint64_t cols);

    std::vector<double> m_e;
    uint64_t m_rows = 1;
    uint64_t m_cols = 1;
    uint64_t m_count = 1;
};
