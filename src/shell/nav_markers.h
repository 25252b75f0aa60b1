#pragma once
// The navigator's evidence-link markers: a packed 24-bit DIB of 14 x 14 pixels, a blue
// dot for an attachment a diagram links to (state 1), a grey ring for the others. Made
// once; the navigator items take them as their state images.
#include <cstdint>
#include <vector>

std::vector<uint8_t> EvidenceMarkerDib(int state);
