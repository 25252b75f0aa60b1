#pragma once
// What the image shape asks of the layers above it: the case document's attachment
// streams, message boxes, the wait cursor, the save dialog and the main frame. The
// document and the user interface install their parts at start-up; until then the
// defaults answer "no" and show nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDossekDoc;

// Messages sent (never posted) to the main frame: the frame takes what the text names
// before the sender goes on (a temporary file is deleted right after).
namespace ImageFrameMsg {
inline constexpr int AddAttachment = 1775;
} // namespace ImageFrameMsg

// One entry of the application's image export filter list.
struct ImageExportFilter {
    int stringId = 0;
    std::wstring description;
    std::wstring pattern;  // "*." + extension
    std::wstring Extension() const { return pattern.size() > 2 ? pattern.substr(2) : std::wstring(); }
};

// The application's image export formats, in their order: JPEG, then PNG. The display
// name is the string-table text of the id, cut to 59 characters.
struct ImageExportFormat {
    uint32_t stringId;
    const wchar_t* pattern;
    const wchar_t* mimeType;
    std::wstring DisplayName() const;
};
inline constexpr ImageExportFormat kImageExportFormats[] = {{6671, L"*.jpg", L"image/jpeg"},
                                                            {6675, L"*.png", L"image/png"}};

// What a save dialog is asked to show and what it answers.
struct ImageSaveRequest {
    std::wstring fileName;
    std::wstring defaultExtension;
    std::wstring filter;        // "desc|pattern|...||"
    std::wstring initialFolder;
    int filterIndex = 0;        // 1-based position among the entries shown; 0 none
    bool overwritePrompt = true;
    // Called with the chosen path and the chosen filter position (1-based, among the
    // entries shown); true keeps the dialog open for another name.
    std::function<bool(const std::wstring& path, int filterIndex)> onFileNameOK;
};

class kImageHost {
public:
    virtual ~kImageHost() = default;
    // Copies stream `stream` of the attachment storage named by `guid` into out.
    virtual bool ReadAttachmentStream(CDossekDoc* document, const std::wstring& guid, const std::wstring& stream,
                                      std::vector<uint8_t>& out, std::wstring& error);
    virtual bool IsReadOnly(const CDossekDoc* document) const
    {
        (void)document;
        return false;
    }
    // Sends a message with a text argument to the main frame; 0 without one.
    virtual intptr_t SendMainMessage(int message, intptr_t wParam, const std::wstring& text)
    {
        (void)message, (void)wParam, (void)text;
        return 0;
    }
    virtual void ShowError(const std::wstring& text) { (void)text; }
    virtual void ShowInformation(const std::wstring& text) { (void)text; }
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // Runs a modal save dialog; the chosen path, or false on cancel or without one.
    virtual bool RunSaveDialog(ImageSaveRequest& request, std::wstring& chosen)
    {
        (void)request, (void)chosen;
        return false;
    }
    // The application's image export filter list in its own order.
    virtual std::vector<ImageExportFilter> ExportFilters() const;
    // [Export] DefaultFolder.
    virtual std::wstring DefaultExportFolder() const { return {}; }
    // Symbol-editing or shape-properties mode of the application.
    virtual bool IsPropertiesMode() const { return false; }
};

kImageHost* SetImageHost(kImageHost* host);
kImageHost& ImageHost();

