/*
 * Connects the diagram, drawing and settings code to the application object through one host class
 * and a set of install functions. Rasterizer requests from a diagram view look up the
 * application's current service on each call and turn into an error code when there is none. The
 * install functions store callbacks in process-wide hooks, which the drawing, link, layer and
 * settings code calls later. Callbacks that hold a reference to the application must be removed
 * before it is destroyed.
 */
#include "shell/app_hosts.h"

#include <chrono>
#include <filesystem>

#include "capture/dxf_importer.h"
#include "core/desktop_open.h"
#include "core/fs_path.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "document/marquee_scope.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook.h"
#include "platform/archive/archive.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "lines/image.h"
#include "lines/r_symb.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "drawing/workbook_coll.h"
#include "lines/link_symb.h"
#include "platform/secrets/secret_store.h"
#include "platform/win32/unicode.h"
#include "rasterizer/rasterizer_service.h"
#include "shell/app_common.h"

namespace {
// Looked up afresh on each call, not cached, because the application has no rasterizer before
// InitCef. Callers must handle null.
Rasterizer::CSvgRasterizerProxy* ProxyOf(CAppCommon& app)
{
    Rasterizer::RasterizerService* service = app.GetRasterizer();
    return service ? &service->Proxy() : nullptr;
}
} // namespace

std::string CAppDiagramViewHost::NewRequestId() { return Rasterizer::CSvgRasterizerProxy::NewRequestId(); }

int CAppDiagramViewHost::RequestRasterize(const std::string& id, const std::string& svg, const std::string& request)
{
    Rasterizer::CSvgRasterizerProxy* proxy = ProxyOf(m_app);
    return proxy ? proxy->requestRasterize(id, svg, request) : Rasterizer::kRasterizerError;
}

int CAppDiagramViewHost::GetImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply,
                                  std::string& error)
{
    Rasterizer::CSvgRasterizerProxy* proxy = ProxyOf(m_app);
    if (!proxy) {
        // Without a service the caller still gets a readable text along with the code; bytes and
        // reply stay as they were passed in.
        error = Rasterizer::GetRasterizerErrorText(Rasterizer::kRasterizerError);
        return Rasterizer::kRasterizerError;
    }
    return proxy->getImage(id, bytes, reply, error);
}

int CAppDiagramViewHost::WaitForImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply,
                                      std::string& error, const std::function<void()>& progress, int timeoutMs)
{
    Rasterizer::CSvgRasterizerProxy* proxy = ProxyOf(m_app);
    if (!proxy) {
        error = Rasterizer::GetRasterizerErrorText(Rasterizer::kRasterizerError);
        return Rasterizer::kRasterizerError;
    }
    return proxy->waitForImage(id, bytes, reply, error, progress, timeoutMs);
}

uint32_t CAppDiagramViewHost::TickCount()
{
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Compare two ticks
    // by unsigned subtraction: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::string CAppDiagramViewHost::EditorUnitType() { return Unicode::ToUtf8(m_app.GetSettingsMgr().GetEditorUnitType()); }

namespace {
// One hook for the whole process, shared by every host object. The function-local static is built
// on first use, so it does not depend on the start-up order of other static objects.
std::function<void(SDC&)>& ImageRequestedHook()
{
    static std::function<void(SDC&)> hook;
    return hook;
}
} // namespace

void SetDiagramViewWindowHook(std::function<void(SDC&)> imageRequested)
{
    ImageRequestedHook() = std::move(imageRequested);
}

CAppDiagramViewHost::CAppDiagramViewHost(CAppCommon& app) : m_app(app) {}
CAppDiagramViewHost::~CAppDiagramViewHost() = default;

kDocumentServices* CAppDiagramViewHost::DocumentOf(const SDC& dc) { return dc.m_document; }

void CAppDiagramViewHost::ImageRequested(SDC& dc)
{
    if (ImageRequestedHook())
        ImageRequestedHook()(dc);
}

std::function<void()> CAppDiagramViewHost::BeginProgress(uint32_t textId, uint32_t delayMs)
{
    // The process's marquee dialog appears after kMarqueeScope::kShowDelayMs (1000 ms).
    (void)delayMs;
    // The old scope must end before the new one is built; assignment alone would construct the new
    // one while the old still exists.
    m_progress.reset();
    m_progress = std::make_unique<kMarqueeScope>(textId);
    // The returned step function captures nothing, so it stays callable after EndProgress.
    return [] { BusyPump(); };
}

void CAppDiagramViewHost::EndProgress() { m_progress.reset(); }

void InstallLinkSymbHost(const CAppCommon& app)
{
    // Starts from a copy of the installed host, so members not set below keep their present
    // values.
    kLinkSymbHost host = LinkSymbHost();
    // Holds the application by reference and asks for the mode at each call, so a later
    // SetBatchRun takes effect. RemoveLinkSymbHost must run before the application goes away.
    host.modeAllowsOpen = [&app] { return !app.IsBatchRun(); };
    host.exhibitLabel = [](kAttachColl* attachments, const std::wstring& target) {
        return attachments ? attachments->GetExhibitLabel(target, false) : std::wstring();
    };
    host.openFile = [](const std::wstring& path) { return OpenWithDesktop(path); };
    SetLinkSymbHost(std::move(host));
}

void RemoveLinkSymbHost() { SetLinkSymbHost({}); }

void InstallLayerResourceFolder(const std::wstring& systemFolder)
{
    kLayer::SetResourceFolder(systemFolder.empty() ? std::filesystem::path() : FileUtil::ToFsPath(systemFolder));
}

// Key "abc" gives "MapSettings/abc". Code that stores such a secret must use the same name, or the
// reader below will not find it.
std::wstring MapKeySecretName(const std::wstring& key) { return L"MapSettings/" + key; }

void InstallSecretCredentials()
{
    CSettingsMgr::SetCredentialReader([](std::wstring_view section, std::wstring_view key) {
        std::wstring value;
        // The section is tested first, so other sections never reach the secret store. A failed
        // lookup clears whatever it may have left in value, and the caller gets an empty string.
        if (section != L"MapSettings" ||
            SecretStore::Lookup(MapKeySecretName(std::wstring(key)), value) != SecretStore::Status::Done)
            value.clear();
        return value;
    });
}

void RemoveSecretCredentials() { CSettingsMgr::SetCredentialReader({}); }

void InstallDxfImportHook()
{
    SetImportHook(40810, [](int32_t, const std::wstring& path, kLayer&, kToolContext& context,
                            std::wstring& error) -> kShape* {
        // The window's scale wins, then the drawing's own; with neither, the importer gets a
        // default-constructed scale.
        DgmScale scale;
        if (context.dc)
            scale = context.dc->GetScale();
        else if (context.drawing && context.drawing->GetDrawingScale())
            scale = *context.drawing->GetDrawingScale();
        CDxfImporter importer;
        importer.SetProgress({[](const std::wstring& caption, int steps) { DrawingUi().BeginProgress(caption, steps); },
                              [] { DrawingUi().StepProgress(); }, [] { DrawingUi().EndProgress(); }});
        return importer.Import(path, &scale, error);
    });
}

void InstallImageImportHook()
{
    SetImportHook(40809, [](int32_t, const std::wstring& path, kLayer&, kToolContext& context,
                            std::wstring& error) -> kShape* {
        // The error_code overload reports a bad or unreachable path as false instead of throwing.
        std::error_code ec;
        if (!context.dc || !std::filesystem::is_regular_file(FileUtil::ToFsPath(path), ec))
            return nullptr;
        // The centre of the window's client area in world units.
        SPoint centre;
        if (context.window) {
            const RECT r = context.window->GetClientRect();
            // A client area of 800 by 600 from the origin gives (400, 300) in device units, which
            // DeviceToWorld then converts in place. Without a window the centre keeps its default
            // value.
            centre = SPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            context.dc->DeviceToWorld(centre);
        }
        DrawingUi().BeginWaitCursor();
        auto image = std::make_unique<kImage>(path, centre, *context.dc, error);
        DrawingUi().EndWaitCursor();
        // The constructor reports failure through error, so a non-empty text discards the
        // half-made image here; on success the caller takes ownership of the raw pointer.
        if (!error.empty())
            return nullptr;
        return image.release();
    });
}

void InstallAttachmentCopyPump()
{
    kStrmWrapDrawing::SetCopyPump([] { BusyPump(); });
}

void InstallIconCaseWriter()
{
    kIconLayerEx::SetCaseWriter([](const kDrawing& drawing) -> std::vector<uint8_t> {
        // Works on a clone because the scene is put into a new workbook, which must not take over
        // the caller's drawing. A clone that is null or not a kDrawing yields an empty result.
        std::unique_ptr<kShape> copy(drawing.Clone());
        auto* scene = dynamic_cast<kDrawing*>(copy.get());
        if (!scene)
            return {};
        auto* workbook = new kWrkBk();
        workbook->Scenes().AddTail(scene);
        // The scene now belongs to the workbook's list; keeping it in copy as well would delete it
        // a second time.
        copy.release();
        CDossekDoc doc(workbook);
        CArchive ar;
        doc.StoreArchive(ar, L"");
        return ar.TakeStoredBytes();
    });
}
