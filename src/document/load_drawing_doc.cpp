/*
 * Loads a case into a new document, with one shared failure path for a refused path and a failed
 * load: log first, then the optional message box, then the caller's text.
 */
#include "document/load_drawing_doc.h"

#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"

std::unique_ptr<CDossekDoc> LoadDrawingDocFromFile(const std::wstring& path, bool showMessage,
                                                   std::wstring* errorText)
{
    // Kept locally because the log and the message box need the text even when errorText is null.
    std::wstring error;
    auto doc = std::make_unique<CDossekDoc>();
    // A folder, a pipe or a device holds no case: reading one could wait for ever.
    bool loaded = false;
    if (!FileUtil::IsFile(FileUtil::NormalizePath(path)))
        error = L"The case file is not a regular file: " + path;
    else
        loaded = doc->LoadFromFile(path, error);
    if (loaded) {
        // Clears text left from an earlier call.
        if (errorText)
            errorText->clear();
        return doc;
    }
    LOG_SCOPE(Log::ERR, "LoadDrawingDocFromFile", L"Error loading " + path);
    if (!error.empty())
        LOG_SCOPE(Log::ERR, "LoadDrawingDocFromFile", error);
    if (showMessage)
        GetDossekDocHost().DisplayMessageBox(error);
    if (errorText)
        *errorText = error;
    return nullptr;
}
