#pragma once
// The XML description of a fill element, the fill's own model XML ("StyleFill": pattern,
// colour entries, placements). Used by the body snapshots of the figure shapes, by fill
// profiles and by the fill query. The blend rectangle is not part of it: the shape sets
// it before it draws.
#include <string>

class ksFill;
class XmlCursor;

std::wstring WriteFillXml(const ksFill& fill);
void WriteFillXml(const ksFill& fill, XmlCursor& xml);
// Reads a description into the fill, also the older "fill" form; false (fill unchanged)
// when the text does not parse or holds neither. Values of the older form out of range
// are clamped.
bool ReadFillXml(ksFill& fill, const std::wstring& text);
bool ReadFillXml(ksFill& fill, XmlCursor& xml);
