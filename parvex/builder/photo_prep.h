#pragma once
// What the slide and the Word photo pages share when a photo is prepared with a
// classification frame: the prepared copy's name and the size it is prepared at.
#include <cstdint>
#include <string>

namespace parvex {
class Ostrim;

namespace photo_prep {
// The prepared copy of photo number `photo`: its number put before the file name.
std::wstring PreparedPath(const std::wstring& path, int16_t photo);
// Whether something is at the prepared copy's path (a file the placement did not write
// there is left alone).
bool OutputExists(const std::wstring& path);
// Photos up to 800 wide are prepared scaled up to 800 wide.
void AtLeast800Wide(double& width, double& height);
// The target (w, h) of a W x H photo cut to the placeholder's aspect, then at least
// 800 wide again. A placeholder without height, or a cut to no width, raises
// "Division by zero".
void CropToBox(double& w, double& h, int32_t W, int32_t H, int32_t boxWidth, int32_t boxHeight);
// A band size as the request takes it: the decimal separator is the user's (LC_NUMERIC).
std::wstring BandPercent(double pct);
// The request's files, target size and band graphic.
void SetFiles(Ostrim& o, const std::wstring& in, const std::wstring& out, double w, double h,
              const std::wstring& graphic);
} // namespace photo_prep
} // namespace parvex
