#pragma once
// The rendering library's public interface: fifteen entry points. Eight free functions
// answer a DRAW_SERVICE_ERROR_CODE and hand back one OLE Automation string that the
// caller frees with SysFreeString (also on failure, when set); the seven SvgUtil
// members (shapes/svg_writer.h) convert files and folders and report to stderr.
// Calls are serialised inside the library; none throws.
#include <cstdint>
#include <vector>

#include "platform/win32/bstr.h"
#include "shapes/svg_writer.h"

#define OMBREL_API [[gnu::visibility("default")]]

enum DRAW_SERVICE_ERROR_CODE : int32_t {
    DRAW_SERVICE_OK = 0,
    DRAW_SERVICE_FAILED = 1,           // no imaging library, no document or diagram, no result text
    DRAW_SERVICE_NOT_LOADABLE = 2,     // the document or drawing could not be loaded
};

// Starts the imaging library; the text is empty, or the failure message.
OMBREL_API DRAW_SERVICE_ERROR_CODE initializeOmbrel(wchar_t** outText);
// Ends the library's use of the imaging library (which stays up for the process).
OMBREL_API void finalizeOmbrel();
// A document given as text (a data URL, Base64 of a document file, or letter pairs) to
// the SVG text of its diagram (empty when it has none).
OMBREL_API DRAW_SERVICE_ERROR_CODE convertLegacyDiagram(wchar_t* documentText, wchar_t** outText);
// One drawing archived with its class (read, never owned or resized) to SVG; a
// non-zero template flag adds template metadata.
OMBREL_API DRAW_SERVICE_ERROR_CODE convertSingleDiagram(const std::vector<uint8_t>* block, wchar_t** outText,
                                                        int32_t templateFlag);
OMBREL_API DRAW_SERVICE_ERROR_CODE loadDiagramFromFile(wchar_t* path, wchar_t** outText);
OMBREL_API DRAW_SERVICE_ERROR_CODE convertLegacyDiagramToTemplate(wchar_t* path, wchar_t** outText);
// The JSON description of a document's diagrams.
OMBREL_API DRAW_SERVICE_ERROR_CODE loadDossekFromFile(wchar_t* path, wchar_t** outText);
OMBREL_API DRAW_SERVICE_ERROR_CODE loadDossekFromString(wchar_t* documentText, wchar_t** outText);
