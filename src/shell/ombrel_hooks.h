#pragma once
// Connects the program to the rendering library: its start and stop around the
// embedded browser, and the legacy template converter of the template library.
class CAppCommon;

void InstallOmbrelHooks(CAppCommon& app);

#include <string>

// A legacy document given as text (a data URL or Base64 of a document file) as the SVG
// text of its diagram through the rendering library; empty when the conversion fails.
std::string ConvertLegacyDiagramText(const std::string& documentText);
