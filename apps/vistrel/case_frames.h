#pragma once
// The case windows of an interactive run: the case template's frame factory and what
// the frames ask of the application.
#include "shell/doc_template.h"
#include "ui/frame/frame_common.h"

class CDossekApp;

class CaseFrames : public IDocFrameFactory, public ui::IFrameAppServices {
public:
    explicit CaseFrames(CDossekApp& app) : m_app(app) {}

    // IDocFrameFactory
    WinHandle CreateFrame(CDossekDoc& doc, WinHandle basedOn) override;
    void InitialUpdateFrame(WinHandle frame, CDossekDoc& doc, bool visible) override;
    void DestroyFrame(WinHandle frame) override;
    bool IsFrameVisible(WinHandle frame) override;
    void SetMainFrame(WinHandle frame) override;
    WinHandle GetMainFrame() override;

    // ui::IFrameAppServices
    std::wstring AppTitle() override;
    CSettingsMgr* UserSettings() override;
    void OpenNewDocument(const std::wstring& workbook) override;
    std::optional<std::wstring> HelpDocumentPath(UINT id) override;
    void FrameDestroyed(ui::CFrameCommon& frame) override;

private:
    CDossekApp& m_app;
};
