#pragma once
// XSL transforms of case XML (libxslt with EXSLT). Sources and stylesheets are parsed
// without network access, DTDs or entity expansion; the transform may not write files,
// create folders or touch the network, and document() reads only files inside the
// allowed folder. msxsl:node-set is the EXSLT node-set function.
#include <string>

// Applies the stylesheet at transformPath to the XML at xmlPath and writes the result,
// UTF-8 without a byte-order mark, to outPath. False with the reason in errorText.
bool TransformXml(const std::wstring& xmlPath, const std::wstring& outPath, const std::wstring& transformPath,
                  std::wstring& errorText);
// The folder document() may read from (the installed formsets folder when unset).
void SetTransformReadFolder(const std::wstring& folder);
