#pragma once
// Windowed tests of the views: a case of two scenes shown in a main frame, and closing
// every frame at the end.
#include <memory>
#include <vector>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/views/view_dgm_editor.h"

namespace views_test {

// Frame services whose legacy view is the diagram editor, kept for the test.
struct LegacyViewServices : ui::IFrameAppServices {
    std::wstring AppTitle() override { return L"Vistrel 8.1"; }
    CSettingsMgr* UserSettings() override { return nullptr; }
    void OpenNewDocument(const std::wstring&) override {}
    std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
    {
        if (childId != ui::CFrameCommon::kLegacyViewId)
            return nullptr;
        view = new ui::CViewDgmEditor(frame, parent, ui::WindowId(childId));
        return view;
    }
    ui::CViewDgmEditor* view = nullptr;
};

// A case of two scenes, "Sketch" and "Detail", each holding one rectangle (10 ft to
// the inch).
inline std::unique_ptr<CDossekDoc> TwoSceneCase()
{
    auto doc = std::make_unique<CDossekDoc>();
    for (const wchar_t* name : {L"Sketch", L"Detail"}) {
        auto* scene = new kDrawing(name, DgmScale(2, 2, 10.0, 100));
        scene->SetProperty(82, L"9");
        scene->AddLayer(L"Layer 1")->AddShape(new kCfWrap(new cfRect(SPoint(1000, 500), 2000, 1000, 0)), false);
        doc->GetWorkbook()->Scenes().AddTail(scene);
    }
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    return doc;
}

// A main frame of 1200 by 800 pixels showing the document, once it is on screen; null
// when its chrome cannot be made or it does not show (CloseAllFrames removes it).
inline ui::kMainFrm* ShowMainFrame(CDossekDoc& doc)
{
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    if (!frame->CreateChrome())
        return nullptr;
    ui::CUiFrame::SetMainFrame(frame);
    frame->SetSize(0, 0, 1200, 800);
    frame->Show();
    return ui::test::WaitUntil([&] { return frame->IsShownOnScreen(); }) ? frame : nullptr;
}

// Destroys every frame (their documents stay with the test) and waits until they are
// gone; no main frame is left.
inline void CloseAllFrames()
{
    for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames())) {
        if (auto* fr = dynamic_cast<ui::CFrameCommon*>(f))
            *fr->GetDocumentSlot() = nullptr;
        f->Destroy();
    }
    ui::test::WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
    ui::CUiFrame::SetMainFrame(nullptr);
}

} // namespace views_test
