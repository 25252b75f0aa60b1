/*
 * Connects the drawing code to wx and the case frames: clipboard, dialogs, progress, cursor state
 * and messages. CFrameDrawingUi serves the drawing itself, CFrameCmdUi the shape commands, and
 * CFrameCmdObserver picks the frame that hears of a change. Clipboard pictures pass through the
 * two DIB/BMP converters, and a successful offer is reported to ClipboardWatch, which later
 * answers availability questions without opening the clipboard. Messages that need no answer are
 * posted with their data copied into a payload; those whose answer is needed at once are sent. The
 * shape dialogs are kept in one process-wide set that has to be installed before they can run.
 */
#include "ui/frame/frame_drawing_ui.h"

#include "ui/base/canvas_wnd.h"
#include "ui/base/clipboard_watch.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/toplevel.h>

#include "drawing/drawing.h"
#include "platform/cmd/msg_target.h"
#include "shapes/events.h"
#include "ui/base/progress_dlg.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/frame_hosts.h"
#include "ui/base/small_dialogs.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_frame.h"

namespace ui {

namespace {

// Size of the file header that a .bmp file has and a packed DIB lacks; the two converters add or
// drop exactly these bytes.
constexpr size_t kFileHeader = 14;

// Builds the value byte by byte, low byte first, so it works at any alignment and on any host byte
// order: 28 00 00 00 reads as 40.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The reverse of Read32: 54 is stored as 36 00 00 00.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Our formats travel under names of their own; a DIB as a .bmp file.
wxDataFormat FormatOf(uint32_t format)
{
    if (format == ClipFormat::Dib)
        return wxDataFormat(wxString("image/bmp"));
    // Four hex digits at least, padded with zeros: format 0x1f becomes
    // application/x-vistrel-clip-001f. Writer and reader both get the name here, so changing it on
    // one side alone would break pasting.
    return wxDataFormat(wxString::Format("application/x-vistrel-clip-%04x", unsigned(format)));
}

// Pictures travel over the clipboard as PNG: the toolkit needs its PNG codec to read
// or offer them.
bool EnsurePngCodec()
{
    // Looked up first so that repeated calls do not register a second handler; wxImage owns the
    // one added.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // The constant result lets the call stand in the condition that opens the clipboard.
    return true;
}

// Holds the clipboard open for one scope. Callers must test ok before they touch the clipboard,
// and every return path then closes it.
struct ClipboardOpen {
    // The && makes sure the codec is registered before the clipboard is opened.
    ClipboardOpen() : ok(EnsurePngCodec() && wxTheClipboard->Open()) {}
    ~ClipboardOpen()
    {
        // A failed Open must not be paired with a Close.
        if (ok)
            wxTheClipboard->Close();
    }
    bool ok;
};

// Needs the clipboard already open. On false, out keeps its old contents.
bool ReadCustom(uint32_t format, std::vector<uint8_t>& out)
{
    const wxDataFormat f = FormatOf(format);
    if (!wxTheClipboard->IsSupported(f))
        return false;
    wxCustomDataObject data(f);
    if (!wxTheClipboard->GetData(data))
        return false;
    const auto* p = static_cast<const uint8_t*>(data.GetData());
    // Copied out because the bytes belong to the local data object and go with it.
    out.assign(p, p + data.GetSize());
    return true;
}

// A picture another program put on the clipboard, as a DIB.
bool ReadBitmapAsDib(std::vector<uint8_t>& out)
{
    if (!wxTheClipboard->IsSupported(wxDF_BITMAP))
        return false;
    wxBitmapDataObject data;
    // The transfer can succeed and still yield an invalid bitmap, so both are checked before the
    // conversion.
    if (!wxTheClipboard->GetData(data) || !data.GetBitmap().IsOk())
        return false;
    wxImage image = data.GetBitmap().ConvertToImage();
    wxMemoryOutputStream stream;
    // Goes through an in-memory .bmp file, because wx can write that form itself; BmpFileToDib
    // then only has to cut off the file header.
    if (!image.SaveFile(stream, wxBITMAP_TYPE_BMP))
        return false;
    std::vector<uint8_t> bmp(stream.GetSize());
    stream.CopyTo(bmp.data(), bmp.size());
    out = BmpFileToDib(bmp);
    return !out.empty();
}

} // namespace

// Copies the DIB unchanged behind a new file header; the work lies in finding where the pixels
// start. With a 40-byte header, 8 bits and a colour count of 0, the table has 256 entries and the
// offset is 14 + 40 + 1024 = 1078. With 24 bits and no table it is 54.
std::vector<uint8_t> DibToBmpFile(const std::vector<uint8_t>& dib)
{
    // 40 bytes is the smallest header accepted, and it covers the fields read below at 14, 16 and
    // 32.
    if (dib.size() < 40)
        return {};
    const uint32_t headerSize = Read32(dib.data());
    if (headerSize < 40 || headerSize > dib.size())
        return {};
    const uint16_t bits = Read16(dib.data() + 14);
    const uint32_t compression = Read32(dib.data() + 16);
    // Held in 64 bits so that a huge count from the data cannot wrap when multiplied by 4 and slip
    // past the bounds check.
    uint64_t colours = Read32(dib.data() + 32);
    // A count of 0 means a full table at 8 bits or fewer: 4 bits gives 16 entries. At higher
    // depths it means no table.
    if (colours == 0 && bits <= 8)
        colours = uint64_t(1) << bits;
    uint64_t offset = kFileHeader + uint64_t(headerSize) + colours * 4;
    // Only the 40-byte header has its masks behind it, 3 × 4 = 12 bytes; longer headers hold them
    // inside.
    if (headerSize == 40 && compression == 3) // BI_BITFIELDS: three masks follow
        offset += 12;
    // Header, masks and colour table must fit in the bytes given; otherwise the offset would point
    // past the end of the file.
    if (offset > kFileHeader + dib.size())
        return {};
    // The vector starts zeroed, which leaves the reserved header bytes 6 to 9 at the required 0.
    std::vector<uint8_t> out(kFileHeader + dib.size());
    out[0] = 'B';
    out[1] = 'M';
    Put32(out.data() + 2, uint32_t(out.size()));
    Put32(out.data() + 10, uint32_t(offset));
    std::memcpy(out.data() + kFileHeader, dib.data(), dib.size());
    return out;
}

std::vector<uint8_t> BmpFileToDib(const std::vector<uint8_t>& bmp)
{
    // 54 bytes are the file header plus the smallest DIB header. Beyond the size only the BM
    // signature is checked, not the DIB fields.
    if (bmp.size() < kFileHeader + 40 || bmp[0] != 'B' || bmp[1] != 'M')
        return {};
    return std::vector<uint8_t>(bmp.begin() + kFileHeader, bmp.end());
}

void CFrameDrawingUi::ShowMessage(const std::wstring& text, uint32_t flags) { AppMessage(text, flags); }

bool CFrameDrawingUi::PromptText(const std::wstring& title, std::wstring& text)
{
    // The ui:: prefix is needed: inside the class the plain name finds this two-parameter member
    // instead of the free function.
    return ui::PromptText(CUiFrame::MainFrame(), title, text);
}

// Puts all items on the clipboard as one composite, so a reader can pick whichever format it
// knows. False means the clipboard could not be opened or refused the data; clearing it for want
// of items counts as success.
bool CFrameDrawingUi::SetClipboard(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items)
{
    ClipboardOpen open;
    if (!open.ok)
        return false;
    auto composite = std::make_unique<wxDataObjectComposite>();
    std::vector<wxDataFormat> formats;
    for (const auto& [format, bytes] : items) {
        std::vector<uint8_t> data = format == ClipFormat::Dib ? DibToBmpFile(bytes) : bytes;
        if (format == ClipFormat::Dib && data.empty())
            continue; // not a DIB: nothing another program could read
        // The composite takes ownership of the object in Add, hence the bare new.
        auto* object = new wxCustomDataObject(FormatOf(format));
        object->SetData(data.size(), data.data());
        composite->Add(object);
        formats.push_back(FormatOf(format));
    }
    // Reached with no items, or when the only items were unusable DIBs. The composite was not
    // handed over and is freed by its unique_ptr.
    if (formats.empty()) {
        wxTheClipboard->Clear();
        ClipboardWatch::Offered({});
        return true;
    }
    // The clipboard owns the composite from here on, whether or not the call succeeds, so it is
    // released rather than lent.
    const bool set = wxTheClipboard->SetData(composite.release());
    // Reported only after success; otherwise ClipboardHas would promise formats that are not
    // there.
    if (set)
        ClipboardWatch::Offered(formats);
    return set;
}

bool CFrameDrawingUi::GetClipboard(uint32_t format, std::vector<uint8_t>& out)
{
    ClipboardOpen open;
    if (!open.ok)
        return false;
    // A DIB request also accepts pictures from other programs; other formats must match by name.
    if (format == ClipFormat::Dib)
        return ReadOpenClipboardDib(out);
    return ReadCustom(format, out);
}

bool CFrameDrawingUi::ClipboardHas(uint32_t format)
{
    // Asked on every update pass: answered from what the clipboard last offered.
    return format == ClipFormat::Dib ? ClipboardOffersPicture() : ClipboardWatch::Offers(FormatOf(format));
}

// The caller must hold the clipboard open. A .bmp entry that is present but malformed does not end
// the search: the toolkit's bitmap is tried next.
bool ReadOpenClipboardDib(std::vector<uint8_t>& out)
{
    // Repeated here because a caller may have opened the clipboard without ClipboardOpen.
    EnsurePngCodec();
    std::vector<uint8_t> bmp;
    if (ReadCustom(ClipFormat::Dib, bmp)) {
        out = BmpFileToDib(bmp);
        if (!out.empty())
            return true;
    }
    return ReadBitmapAsDib(out);
}

bool ClipboardOffersPicture()
{
    return ClipboardWatch::Offers(FormatOf(ClipFormat::Dib)) || ClipboardWatch::Offers(wxDataFormat(wxDF_BITMAP));
}

// Tests the same two formats that ReadOpenClipboardDib reads; keep the three picture functions in
// step when adding one.
bool ClipboardHasPicture()
{
    return wxTheClipboard->IsSupported(FormatOf(ClipFormat::Dib)) || wxTheClipboard->IsSupported(wxDF_BITMAP);
}

// The pointer must have been a kViewWindow* when it became void*, since the static_cast restores
// exactly that type. The dynamic_cast then crosses to the message side, and a null window or one
// that is no message target is ignored. The other functions taking a void* window rely on the same
// rule.
void CFrameDrawingUi::PostCommand(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Drawing events name their window as the view window of their tool context.
    if (auto* target = dynamic_cast<CMsgTarget*>(static_cast<kViewWindow*>(window)))
        PostMsg(target->GetSafeHandle(), message, wParam, lParam);
}

void CFrameDrawingUi::PostZoomRect(void* window, const WorldRect& r)
{
    // Message 1734 with the rectangle as its own record.
    if (auto* target = dynamic_cast<CMsgTarget*>(static_cast<kViewWindow*>(window)))
        PostMsg(target->GetSafeHandle(), 1734, 0, std::make_unique<ValuePayload<WorldRect>>(r));
}

// The text is copied into the payload, as the caller's string may be gone by the time the message
// is handled.
void CFrameDrawingUi::RunCommandText(void* window, const std::wstring& text)
{
    if (auto* target = dynamic_cast<CMsgTarget*>(static_cast<kViewWindow*>(window)))
        PostMsg(target->GetSafeHandle(), kMsgRunCommandText, 0, std::make_unique<ValuePayload<std::wstring>>(text));
}

void CFrameDrawingUi::ShowSnapMarker(void* window, const SPoint& centre, int32_t radius)
{
    if (auto* target = dynamic_cast<ISnapMarkerWindow*>(static_cast<kViewWindow*>(window)))
        target->ShowSnapMarker(centre, radius);
}

// Uses the same frame choice and message as DrawingChanged, but carries no extent.
void CFrameDrawingUi::ActionDone(kToolContext& context)
{
    // The properties refresh, in the frame of the case the action was made in.
    if (CMsgTarget* frame = CFrameCmdObserver::ChangeTarget(context))
        PostMsg(frame->GetSafeHandle(), 1726, 0, 0);
}

void CFrameDrawingUi::SettingsChanged()
{
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<CFrameCommon*>(top))
            PostMsg(frame->GetSafeHandle(), FrameMsg::EditorSettings, 0, 0);
}

CFrameDrawingUi::CFrameDrawingUi() = default;

// Defined here, where CProgressDlg is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
CFrameDrawingUi::~CFrameDrawingUi() = default;

void CFrameDrawingUi::BeginWaitCursor()
{
    // Counts this object's own calls, so a surplus EndWaitCursor cannot end a busy cursor begun
    // elsewhere.
    ++m_waitCursors;
    wxBeginBusyCursor();
}

void CFrameDrawingUi::EndWaitCursor()
{
    if (m_waitCursors == 0)
        return; // unbalanced: the cursor stays as it is
    --m_waitCursors;
    wxEndBusyCursor();
}

void CFrameDrawingUi::BeginProgress(const std::wstring& caption, int steps)
{
    // Shown at once over the disabled main window, one step per item, without Cancel.
    m_progress = std::make_unique<CProgressDlg>(kProcessingStringId);
    m_progress->SetShowCancel(false);
    // Without a dialog the work still goes on: the pointer is cleared and StepProgress and
    // EndProgress do nothing.
    if (!m_progress->CreateModeless()) {
        m_progress.reset();
        return;
    }
    // At least one step, so that 0 items give the range 0 to 1 rather than an empty one.
    m_progress->SetRange(0, std::max(steps, 1));
    m_progress->SetStep(1);
    if (!caption.empty())
        m_progress->SetTitle(wxString(caption));
    m_progress->PumpMessages();
}

void CFrameDrawingUi::StepProgress()
{
    if (m_progress)
        m_progress->Step();
}

void CFrameDrawingUi::EndProgress() { m_progress.reset(); }

bool CFrameDrawingUi::ChooseSaveFile(const std::wstring& defaultName, const std::wstring& defaultExt,
                                     const std::wstring& filter, std::wstring& path)
{
    // A name typed without the extension is asked about under its final name.
    const std::optional<std::wstring> chosen = AskSaveFileFiltered(defaultName, defaultExt, FilterToWildcard(filter));
    // No answer and an empty name both count as Cancel, and path keeps its old value.
    if (!chosen || chosen->empty())
        return false;
    path = *chosen;
    return true;
}

bool CFrameDrawingUi::ChooseOpenFile(const std::wstring& title, const std::wstring& filter, std::wstring& path)
{
    wxFileDialog dialog(CUiFrame::MainFrame(), wxString(title), wxString(), wxString(),
                        wxString(FilterToWildcard(filter)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = ChosenFilePath(dialog);
    return !path.empty();
}

// The result is relative to the window's client area and can be negative when the pointer is left
// of or above it. On false, at is not written.
bool CFrameDrawingUi::GetCursorClientPos(void* window, POINT& at)
{
    auto* target = dynamic_cast<wxWindow*>(static_cast<kViewWindow*>(window));
    if (!target)
        return false;
    const wxPoint p = target->ScreenToClient(wxGetMousePosition());
    at = POINT{p.x, p.y};
    return true;
}

bool CFrameDrawingUi::IsAltKeyDown(void* window)
{
    // A canvas knows the modifiers of the event it is passing on.
    if (auto* canvas = dynamic_cast<ui::CCanvasWnd*>(static_cast<kViewWindow*>(window)))
        return canvas->AltHeld();
    // Other windows have no event state to ask, so the keyboard's present state is used.
    return wxGetMouseState().AltDown();
}

std::wstring CFrameDrawingUi::AttachFileToCase(void* window, const std::wstring& path)
{
    auto* view = dynamic_cast<wxWindow*>(static_cast<kViewWindow*>(window));
    wxWindow* top = view ? wxGetTopLevelParent(view) : nullptr;
    // The main frame stands in only when there is no view or no top-level parent; a parent that is
    // not a message target gives an empty result.
    auto* frame = dynamic_cast<CMsgTarget*>(top ? top : CUiFrame::MainFrame());
    if (!frame)
        return {};
    AttachmentPayload payload(path);
    // Sent, not posted: the payload lives on this stack, and the handler's answer in nameInCase is
    // read on return.
    SendMsg(frame, FrameMsg::AddAttachment, 0, 0, &payload);
    return payload.nameInCase;
}

namespace {
FrameShapeDialogs& FrameShapeDialogStorage()
{
    // Built on first use, so installing dialogs does not depend on the order of static
    // initialisation.
    static FrameShapeDialogs dialogs;
    return dialogs;
}
} // namespace

void SetFrameShapeDialogs(FrameShapeDialogs dialogs)
{
    FrameShapeDialogStorage() = std::move(dialogs);
}

const FrameShapeDialogs& GetFrameShapeDialogs()
{
    return FrameShapeDialogStorage();
}

// Can return null when the context has no frame and there is no main frame either; callers must
// check.
CMsgTarget* CFrameCmdObserver::ChangeTarget(kToolContext& context)
{
    // Each case has its own frame: the one the user acts in, not the first one opened.
    if (CFrameCommon* frame = FrameOfToolContext(&context))
        return frame;
    return dynamic_cast<CMsgTarget*>(CUiFrame::MainFrame());
}

void CFrameCmdObserver::DrawingChanged(kToolContext& context, const WorldRect* extent)
{
    CMsgTarget* frame = ChangeTarget(context);
    if (!frame)
        return;
    std::unique_ptr<MsgPayload> payload;
    // Copied because the message outlives the caller's rectangle. A missing payload tells the
    // frame that the extent was not measured.
    if (extent)
        payload = std::make_unique<ValuePayload<WorldRect>>(*extent);
    PostMsg(frame->GetSafeHandle(), 1726, 0, std::move(payload));
}

void CFrameCmdObserver::PrepareReferenceDevice(kToolContext& context)
{
    // Sent so that the frame has handled it on return; the result is dropped here, while
    // PageFitZoom uses it. There is no fallback to the main frame.
    if (CFrameCommon* frame = FrameOfToolContext(&context))
        SendMsg(frame, FrameMsg::PrinterDC);
}

bool CFrameCmdObserver::PageFitZoom(kShape& drawing, kToolContext& context, double& zoom)
{
    auto* dgm = dynamic_cast<kDrawing*>(&drawing);
    if (!dgm)
        return false;
    CDC* device = nullptr;
    if (CFrameCommon* frame = FrameOfToolContext(&context))
        device = reinterpret_cast<CDC*>(SendMsg(frame, FrameMsg::PrinterDC));
    // Declared outside the if because device may point to it until the zoom is computed.
    CDC screen;
    // Covers both a context without a frame and a frame that answered with no device: a 1 by 1
    // image device then supplies the measurements.
    if (!device) {
        if (!screen.CreateImageDC(1, 1))
            return false;
        device = &screen;
    }
    zoom = DgmScale::FitToPageZoom(drawing.GetProperty(1008), drawing.GetProperty(1009), dgm->GetBounds(),
                                   dgm->GetScale(), device)
               .first;
    return true;
}

struct CFrameCmdUi::Progress {
    CProgressDlg dialog{kProcessingStringId};
    wxWeakRef<wxWindow> frozenView;

    // Ends the freeze however the run ends. The weak reference is null if the view was destroyed
    // meanwhile, and the IsFrozen test avoids an unmatched Thaw.
    ~Progress()
    {
        if (wxWindow* view = frozenView.get(); view && view->IsFrozen())
            view->Thaw();
    }
};

CFrameCmdUi::CFrameCmdUi() = default;

CFrameCmdUi::~CFrameCmdUi() = default;

void CFrameCmdUi::Beep() { wxBell(); }

void CFrameCmdUi::ProgressBegin(int count, kToolContext& context)
{
    // Shown at once over the disabled main window, without Cancel; the view does not
    // repaint until the run ends.
    m_progress.reset();
    // The earlier run was dropped first, so its view is thawed before this one may freeze the same
    // view.
    auto progress = std::make_unique<Progress>();
    CProgressDlg& dialog = progress->dialog;
    dialog.SetShowCancel(false);
    dialog.CreateModeless();
    // Counts from 1, unlike BeginProgress: a count of 5 starts at 1 and needs four steps to reach
    // the end, and 0 gives the range 1 to 1.
    dialog.SetRange(1, std::max(count, 1));
    dialog.SetStep(1);
    dialog.SetPos(1);
    // Without a window that wx knows, the dialog runs alone and nothing is frozen.
    if (auto* view = dynamic_cast<wxWindow*>(context.window)) {
        view->Freeze();
        progress->frozenView = view;
    }
    m_progress = std::move(progress);
}

void CFrameCmdUi::ProgressStep(int position)
{
    (void)position;  // one step per command run
    if (m_progress)
        m_progress->dialog.Step();
}

// Dropping the object closes the dialog and thaws the view through ~Progress.
void CFrameCmdUi::ProgressEnd() { m_progress.reset(); }

bool CFrameCmdUi::EditShapeSettings(kShapeSheet& sheet, kToolContext& context)
{
    const auto& run = GetFrameShapeDialogs().editShapeSettings;
    // An empty std::function tests false and so answers Cancel; calling it would throw. The two
    // dialogs below follow the same pattern.
    return run && run(sheet, context);
}

bool CFrameCmdUi::EditText(kShape& target, const std::vector<uint32_t>& path, kToolContext& context)
{
    const auto& run = GetFrameShapeDialogs().editText;
    return run && run(target, path, context);
}

bool CFrameCmdUi::EditPoint(int32_t& x, int32_t& y)
{
    const auto& run = GetFrameShapeDialogs().editPoint;
    return run && run(x, y);
}

namespace {
// Starting and stopping must use the same id, or the timer would keep running.
constexpr int kAutoScrollTimerId = 0;
constexpr UINT kMsgAutoScrollTick = 1728;
} // namespace

bool CFrameCmdUi::StartAutoScrollTimer(kToolContext& context, int periodMs)
{
    auto* canvas = dynamic_cast<CCanvasWnd*>(context.window);
    auto* target = dynamic_cast<CMsgTarget*>(context.window);
    if (!canvas || !target)
        return false;
    // The timer keeps the handle, not the pointer, and looks the window up at each tick; a tick
    // that finds no window is dropped.
    const WinHandle h = target->GetSafeHandle();
    canvas->SetTimer(kAutoScrollTimerId, periodMs, [h] {
        if (CMsgTarget* t = CMsgTarget::FromHandle(h))
            SendMsg(t, kMsgAutoScrollTick);
    });
    return true;
}

void CFrameCmdUi::StopAutoScrollTimer(kToolContext& context)
{
    if (auto* canvas = dynamic_cast<CCanvasWnd*>(context.window))
        canvas->KillTimer(kAutoScrollTimerId);
}

} // namespace ui
