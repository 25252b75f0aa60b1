#pragma once
// CViewEvidence: the case frame's client view of an attachment. On top the attachment's
// metadata form ("Image Metadata" or "Attachment Metadata") in a form-entry window
// (child 4117), as high as the form's aspect asks; below it, for photographs, the image
// in a drawing editing window (child 4116). It offers the attachment commands: Open and
// Save Attachment for files, Save Original and Save Modified for images.
#include <string>

#include <wx/panel.h>

#include "platform/cmd/msg_target.h"
#include "ui/frame/frame_common.h"
#include "ui/views/print_view_commands.h"

class CDossekDoc;
class kDrawing;
class kWrkBk;

namespace ui {

class CFrameCommon;
class kDrawingEditWnd;
class kWndFormEntry;

class CViewEvidence : public wxPanel, public CMsgTarget, public IAttachmentView {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kImageWndId = 4116, kMetadataWndId = 4117;
    // Media kinds: the attachment's scene type 10, else its file name's kind.
    static constexpr int kMediaImage = 1, kMediaVideo = 2, kMediaAudio = 3, kMediaPdf = 4, kMediaOther = 5;

    CViewEvidence(CFrameCommon& frame, wxWindow* parent, int id);
    ~CViewEvidence() override;

    // Shows the attachment with that Guid (nothing for an empty or the shown Guid).
    void ShowAttachment(const std::wstring& guid);
    // The drawing in the image window (null for other attachments).
    kDrawing* GetAttachmentDrawing() const override;
    void RecalcLayout();
    // Lets go of the attachment (the case is closing, or the frame switches).
    void Clear();

    kWndFormEntry* GetMetadataWnd() const { return m_metadata; }
    kDrawingEditWnd* GetImageWnd() const { return m_image; }
    const std::wstring& GetGuid() const override { return m_guid; }
    // The scene of the attachment the image window shows was renamed.
    void SetImageName(const std::wstring& name) override { m_imageName = name; }
    void TargetPropertiesPane() override;
    int GetMediaKind() const { return m_mediaKind; }

    // The metadata window's height for a client width and a form's size in world units
    // (0 height: one fifth of the client width).
    static int MetadataHeight(int clientWidth, long long formWidth, long long formHeight);

    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

private:
    LRESULT OnViewsRestart(WPARAM, LPARAM);
    LRESULT OnWindowState(WPARAM, LPARAM) { return 0; }
    void OnOpenAttachment();
    void OnSaveAttachment();
    // The image as attached (original) or with every change made to it, to a file the
    // user names; an image without a file name is named after its drawing first.
    void SaveImage(bool original);
    void OnSaveOriginal() { SaveImage(true); }
    void OnSaveModified() { SaveImage(false); }
    void OnUpdateImageCommand(CCmdUI* ui);
    void OnUpdateFileCommand(CCmdUI* ui);
    void OnIgnore() {}
    void FollowFrame();
    CDossekDoc* Document() const;
    kWrkBk* Workbook() const;

    CFrameCommon& m_frame;
    CDossekViewPrint m_print;
    kWndFormEntry* m_metadata = nullptr;
    kDrawingEditWnd* m_image = nullptr;
    std::wstring m_guid;
    std::wstring m_imageName;
    int m_mediaKind = 0;
    int m_previousKind = 0;
    bool m_released = false;
};

} // namespace ui
