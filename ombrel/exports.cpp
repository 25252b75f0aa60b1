// The free entry points: each holds the library's lock for its whole call, catches
// everything, and hands its text back as an OLE Automation string.
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "capture/image/is_image.h"
#include "drawing/drawing.h"
#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/ombrel.h"
#include "ombrel/storage_util.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"

namespace {

// The last step of every export that returns a text: 1 when it cannot be allocated.
DRAW_SERVICE_ERROR_CODE ExportText(const std::wstring& text, wchar_t** out, DRAW_SERVICE_ERROR_CODE code)
{
    // A null out is noticed only here, after the body has done all its work, so the call reports
    // failure and the text is dropped. On each failing path *out keeps the value the caller gave
    // it.
    if (!out)
        return DRAW_SERVICE_FAILED;
    // The cap is in characters: at two bytes each, 0x3FFFFFFF of them take 0x7FFFFFFE bytes, which
    // still fits a signed 32-bit count and makes the cast below lossless.
    if (text.size() > 0x3FFFFFFF)
        return DRAW_SERVICE_FAILED;
    // Passing the length keeps embedded null characters. An empty text gives an allocated BSTR of
    // length zero, not a null pointer, and the caller must release it with SysFreeString.
    BSTR result = SysAllocStringLen(text.data(), uint32_t(text.size()));
    if (!result)
        return DRAW_SERVICE_FAILED;
    *out = result;
    // The body's code passes through unchanged, so a failing body still delivers its message
    // through out.
    return code;
}

// Runs one export body under the lock; an escaping exception becomes 1 with its text.
template <class Body>
DRAW_SERVICE_ERROR_CODE ExportGuarded(wchar_t** out, Body&& body)
{
    // std::mutex is not recursive: a body must not call another export, or the thread would block
    // on its own lock.
    std::lock_guard<std::mutex> hold(OmbrelGlobals::CallLock());
    OmbrelGlobals::EnsureStarted();
    std::wstring text;
    DRAW_SERVICE_ERROR_CODE code = DRAW_SERVICE_FAILED;
    try {
        // The body fills text by reference. If it throws halfway, the handlers replace whatever it
        // had written with the error message.
        code = body(text);
    } catch (const std::exception& e) {
        text = Unicode::FromUtf8(e.what());
        code = DRAW_SERVICE_FAILED;
    } catch (...) {
        text = L"Unexpected failure in the rendering library";
        code = DRAW_SERVICE_FAILED;
    }
    try {
        return ExportText(text, out, code);
    } catch (...) {
        return DRAW_SERVICE_FAILED;
    }
}

std::wstring ExportArgument(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// Writes message only when loading fails, so a caller's text stays empty on success. Callers
// choose the final code themselves: convertLegacyDiagram returns DRAW_SERVICE_NOT_LOADABLE,
// loadDossekFromString turns it into DRAW_SERVICE_FAILED.
DRAW_SERVICE_ERROR_CODE ExportLoadText(const wchar_t* documentText, CMerrowindDoc& doc, std::wstring& message)
{
    // A null argument becomes an empty string here, so the loader decides how to answer it.
    const std::string utf8 = Unicode::ToUtf8(ExportArgument(documentText));
    const ombrel::kResult loaded = StorageUtil::LoadDocumentFromText(doc, utf8);
    if (!loaded.ok) {
        message = loaded.message;
        return DRAW_SERVICE_NOT_LOADABLE;
    }
    return DRAW_SERVICE_OK;
}

} // namespace

DRAW_SERVICE_ERROR_CODE initializeOmbrel(wchar_t** outText)
{
    return ExportGuarded(outText, [](std::wstring& text) {
        // Zero means the round trip passed; text then stays empty and the caller receives an empty
        // string with DRAW_SERVICE_OK.
        if (CISImageEx::TestMemoryRoundTrip() != 0) {
            text = L"Failed to initialize ImgSource library.";
            return DRAW_SERVICE_FAILED;
        }
        return DRAW_SERVICE_OK;
    });
}

// Taking the lock makes this wait until an export running on another thread has finished.
void finalizeOmbrel()
{
    // The imaging library is one per process and the program still uses it: nothing
    // of it is torn down here.
    std::lock_guard<std::mutex> hold(OmbrelGlobals::CallLock());
}

DRAW_SERVICE_ERROR_CODE convertLegacyDiagram(wchar_t* documentText, wchar_t** outText)
{
    return ExportGuarded(outText, [&](std::wstring& text) {
        auto doc = CreateMerrowindDoc();
        if (ExportLoadText(documentText, *doc, text) != DRAW_SERVICE_OK)
            return DRAW_SERVICE_NOT_LOADABLE;
        kDrawing* diagram = OmbrelConversion::FindDiagramToConvert(*doc);
        // A document with no diagram to convert counts as success: the caller sees DRAW_SERVICE_OK
        // with an empty string.
        if (!diagram)
            return DRAW_SERVICE_OK;
        // An SVG already stored in the diagram is returned as it is, and conversion runs only when
        // there is none.
        if (!diagram->GetDiagramSvg().empty())
            text = diagram->GetDiagramSvg();
        else
            text = OmbrelConversion::ConvertDrawing(*diagram, *doc, OmbrelConversion::DiagramOptions(false), false);
        return DRAW_SERVICE_OK;
    });
}

DRAW_SERVICE_ERROR_CODE convertSingleDiagram(const std::vector<uint8_t>* block, wchar_t** outText,
                                             int32_t templateFlag)
{
    return ExportGuarded(outText, [&](std::wstring& text) {
        auto doc = CreateMerrowindDoc();
        kWrkBk* workbook = doc->GetWorkbook();
        std::unique_ptr<kShape> object;
        // Caught here, a standard exception yields a fixed message and DRAW_SERVICE_NOT_LOADABLE;
        // left to ExportGuarded, it would yield its own text and DRAW_SERVICE_FAILED.
        try {
            object = LoadObjectFromMemory(block);
        } catch (const std::exception&) {
            text = L"Diagram deserialization schema error";
            return DRAW_SERVICE_NOT_LOADABLE;
        }
        // The cast gives null both for an empty pointer and for a shape of another type; in the
        // second case object still owns the shape and deletes it on return.
        auto* drawing = dynamic_cast<kDrawing*>(object.get());
        if (!drawing) {
            text = L"Diagram deserialization failed";
            return DRAW_SERVICE_NOT_LOADABLE;
        }
        // Without the release, object, declared after doc, would delete the drawing before doc is
        // destroyed, leaving a dangling pointer in the scene list.
        object.release();
        workbook->Scenes().AddTail(drawing);
        // Any nonzero flag selects the template options, so 2 or -1 acts like 1.
        text = OmbrelConversion::ConvertDrawing(*drawing, *doc, OmbrelConversion::DiagramOptions(templateFlag != 0),
                                                false);
        return DRAW_SERVICE_OK;
    });
}

namespace {

// Unlike the exports that take a diagram's text or block, a failed load here gives
// DRAW_SERVICE_FAILED, the same code as a failed conversion; only the text can tell them apart.
DRAW_SERVICE_ERROR_CODE ExportFileDiagram(const wchar_t* path, wchar_t** outText, bool withTemplate)
{
    return ExportGuarded(outText, [&](std::wstring& text) {
        auto doc = CreateMerrowindDoc();
        const ombrel::kResult loaded = StorageUtil::LoadDocumentFromFile(*doc, ExportArgument(path));
        if (!loaded.ok) {
            text = loaded.message;
            return DRAW_SERVICE_FAILED;
        }
        // Zero from ConvertDocumentDiagram means success; any other value becomes
        // DRAW_SERVICE_FAILED, with whatever it put in text still handed back.
        return OmbrelConversion::ConvertDocumentDiagram(*doc, withTemplate, text) == 0 ? DRAW_SERVICE_OK
                                                                                        : DRAW_SERVICE_FAILED;
    });
}

} // namespace

DRAW_SERVICE_ERROR_CODE loadDiagramFromFile(wchar_t* path, wchar_t** outText)
{
    return ExportFileDiagram(path, outText, false);
}

DRAW_SERVICE_ERROR_CODE convertLegacyDiagramToTemplate(wchar_t* path, wchar_t** outText)
{
    return ExportFileDiagram(path, outText, true);
}

DRAW_SERVICE_ERROR_CODE loadDossekFromFile(wchar_t* path, wchar_t** outText)
{
    return ExportGuarded(outText, [&](std::wstring& text) {
        auto doc = CreateMerrowindDoc();
        const ombrel::kResult loaded = StorageUtil::LoadDocumentFromFile(*doc, ExportArgument(path));
        if (!loaded.ok) {
            text = loaded.message;
            return DRAW_SERVICE_FAILED;
        }
        text = OmbrelConversion::BuildWorkbookJson(*doc);
        return DRAW_SERVICE_OK;
    });
}

DRAW_SERVICE_ERROR_CODE loadDossekFromString(wchar_t* documentText, wchar_t** outText)
{
    return ExportGuarded(outText, [&](std::wstring& text) {
        auto doc = CreateMerrowindDoc();
        // The loader's message is already in text, so only the code changes here, matching what
        // loadDossekFromFile returns for a failed load.
        if (ExportLoadText(documentText, *doc, text) != DRAW_SERVICE_OK)
            return DRAW_SERVICE_FAILED;
        text = OmbrelConversion::BuildWorkbookJson(*doc);
        return DRAW_SERVICE_OK;
    });
}
