#pragma once
// The XML description of a fill element: pattern, colour entries, placements and the
// blend rectangle. Used by the body snapshots of the figure shapes and by fill profiles.
#include <string>

class ksFill;
class XmlCursor;

// "<fill pattern=..><color key= value= brightness= flags=/>..<place key= value=/>..
// <box cx= cy= width= height= rotation=/></fill>".
std::wstring WriteFillXml(const ksFill& fill);
void WriteFillXml(const ksFill& fill, XmlCursor& xml);
// Reads a description into the fill; false (fill unchanged) when the text does not
// parse or holds no fill element. Values out of range are clamped.
bool ReadFillXml(ksFill& fill, const std::wstring& text);
bool ReadFillXml(ksFill& fill, XmlCursor& xml);
