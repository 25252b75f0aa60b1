#pragma once
// The maintenance converters: a symbol archive (one saved case per stream) into PNG
// thumbnails and SVG files, and a folder of legacy diagram files into SVG files. Each
// item that fails is skipped without a report.
#include <string>

void ConvertSymbolArchiveToSvg(const std::wstring& archivePath, const std::wstring& thumbnailFolder,
                               const std::wstring& svgFolder);
void ConvertTemplateFolderToSvg(const std::wstring& sourceFolder, const std::wstring& svgFolder);
