#include "case_frames.h"

#include "document/dossek_doc.h"
#include "shell/dossek_app.h"

namespace {

constexpr int kAcceleratorTable = 154;

ui::CFrameCommon* FrameOf(WinHandle h) { return dynamic_cast<ui::CFrameCommon*>(CMsgTarget::FromHandle(h)); }

} // namespace

WinHandle CaseFrames::CreateFrame(CDossekDoc& doc, WinHandle basedOn)
{
    (void)basedOn;
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    if (!frame->CreateChrome()) {
        frame->Destroy();
        return {};
    }
    // The frame's keys: accelerator table 154 of the resource library.
    frame->LoadAccelerators(kAcceleratorTable);
    frame->OnUpdateFrameTitle();
    return frame->GetSafeHandle();
}

void CaseFrames::InitialUpdateFrame(WinHandle h, CDossekDoc& doc, bool visible)
{
    ui::CFrameCommon* frame = FrameOf(h);
    if (!frame)
        return;
    *frame->GetDocumentSlot() = &doc;
    frame->OnUpdateFrameTitle();
    if (visible) {
        frame->Maximize();
        frame->Show();
        frame->Raise();
    }
}

void CaseFrames::DestroyFrame(WinHandle h)
{
    if (ui::CFrameCommon* frame = FrameOf(h)) {
        *frame->GetDocumentSlot() = nullptr; // the document goes first
        frame->Destroy();
    }
}

bool CaseFrames::IsFrameVisible(WinHandle h)
{
    ui::CFrameCommon* frame = FrameOf(h);
    return frame && frame->IsShown();
}

void CaseFrames::SetMainFrame(WinHandle h)
{
    if (ui::CFrameCommon* frame = FrameOf(h))
        ui::CUiFrame::SetMainFrame(frame);
}

WinHandle CaseFrames::GetMainFrame()
{
    ui::CUiFrame* main = ui::CUiFrame::MainFrame();
    return main ? main->GetSafeHandle() : WinHandle{};
}

std::wstring CaseFrames::AppTitle() { return m_app.GetAppTitle(); }

CSettingsMgr* CaseFrames::UserSettings() { return &m_app.GetSettingsMgr(); }

void CaseFrames::OpenNewDocument(const std::wstring& workbook)
{
    std::wstring message;
    m_app.OpenNewDocument(workbook, L"", message);
}

std::optional<std::wstring> CaseFrames::HelpDocumentPath(UINT id)
{
    using Kind = CGlobalsMgr::DocumentKind;
    const CGlobalsMgr& g = m_app.GetGlobalsMgr();
    switch (id) {
    case 57667: return std::wstring(); // no compiled help file on this platform
    case 33130: return g.GetDocumentLauncher(Kind::UserGuide);
    case 33145: return g.GetDocumentLauncher(Kind::QuickStart);
    case 33131: return g.GetDocumentLauncher(Kind::TipSheet);
    case 40157: return g.GetDocumentLauncher(Kind::ReleaseNotes);
    case 40158: return g.GetDocumentLauncher(Kind::Attribution);
    default: return std::nullopt;
    }
}

void CaseFrames::FrameDestroyed(ui::CFrameCommon& frame)
{
    CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate();
    if (!tmpl)
        return;
    const WinHandle h = frame.GetSafeHandle();
    for (CDossekDoc* doc : tmpl->GetDocuments())
        if (tmpl->GetFrame(*doc) == h) {
            // The window is already going: the document closes without it.
            tmpl->SetFrame(*doc, {});
            tmpl->DestroyDocument(*doc);
            return;
        }
}
