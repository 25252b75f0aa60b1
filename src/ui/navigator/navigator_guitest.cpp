// Windowed checks of the navigator pane in a case frame: what it lists, a click that
// switches the frame's view, and the scene commands, read back from the saved case
// by python3-olefile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "core/log.h"
#include "core/text_util.h"
#include "document/case_test_fixture.h"
#include "document/doc_storage_test_util.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "drawing/print_book_host.h"
#include "drawing/strm_wrap_drawing.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_rich_text.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/fi_text.h"
#include "forms/form_item.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/link_symb.h"
#include "lines/nav_item.h"
#include "platform/resources/resource_library.h"
#include "tests/support/scoped_env.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/small_dialogs.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/views/wnd_icons.h"
#include "ui/frame/attachments_add_dlg.h"
#include "ui/frame/frame_common.h"
#include "ui/navigator/navigator_dialog.h"
#include "ui/views/view_dgm_editor.h"

namespace {

using ui::test::WaitUntil;

// One camera that takes stills: a capture adds the picture held in `picture`.
struct NavCameraState {
    std::mutex m;
    std::deque<devices::CameraEvent> events;
    std::vector<uint8_t> picture;
    int captures = 0;
};

class NavPictureStream : public devices::FileStream {
public:
    explicit NavPictureStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    int Read(uint8_t* buf, size_t size, size_t& got) override
    {
        got = std::min(size, m_bytes.size() - m_pos);
        std::copy_n(m_bytes.begin() + long(m_pos), got, buf);
        m_pos += got;
        return devices::kOk;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

class NavCamera : public devices::Camera {
public:
    NavCamera(devices::CameraInfo info, std::shared_ptr<NavCameraState> s) : m_info(std::move(info)), m_s(std::move(s)) {}
    const devices::CameraInfo& Info() const override { return m_info; }
    bool CanCaptureImage() const override { return true; }
    int TriggerCapture() override
    {
        std::lock_guard lock(m_s->m);
        ++m_s->captures;
        m_s->events.push_back({devices::CameraEvent::Kind::FileAdded, "/DCIM", "IMG_0001.JPG"});
        return devices::kOk;
    }
    int WaitForEvent(int, devices::CameraEvent& e) override
    {
        std::lock_guard lock(m_s->m);
        e = {};
        if (!m_s->events.empty()) {
            e = m_s->events.front();
            m_s->events.pop_front();
        }
        return devices::kOk;
    }
    int OpenFile(const std::string&, const std::string&, std::unique_ptr<devices::FileStream>& stream) override
    {
        std::lock_guard lock(m_s->m);
        stream = std::make_unique<NavPictureStream>(m_s->picture);
        return devices::kOk;
    }
    int ListFiles(const std::string&, std::vector<std::string>&) override { return devices::kOk; }

private:
    devices::CameraInfo m_info;
    std::shared_ptr<NavCameraState> m_s;
};

struct NavCameraSystem : devices::CameraSystem {
    devices::CameraInfo info{"usb:001,004", "Pocket Cam"};
    std::shared_ptr<NavCameraState> state = std::make_shared<NavCameraState>();
    std::atomic<bool> plugged{true};
    int ListCameras(std::vector<devices::CameraInfo>& out) override
    {
        out.clear();
        if (plugged)
            out.push_back(info);
        return devices::kOk;
    }
    int Open(const std::string& id, std::unique_ptr<devices::Camera>& camera) override
    {
        if (id != info.id)
            return devices::kError;
        camera = std::make_unique<NavCamera>(info, state);
        return devices::kOk;
    }
};

// The panes' camera manager over the fake cameras, taken from them again at the end.
struct PaneCameras {
    std::shared_ptr<NavCameraSystem> system = std::make_shared<NavCameraSystem>();
    CWPDMgr devices{system};
    PaneCameras()
    {
        devices.SetMessagePoster(ui::NavigatorCapturePoster());
        ui::CNavigatorDialog::SetDeviceManager(&devices);
    }
    ~PaneCameras() { ui::CNavigatorDialog::SetDeviceManager(nullptr); }
};

// Frame services: the navigator in its pane, plain windows as the form and legacy views.
struct NavigatorServices : ui::IFrameAppServices {
    std::wstring AppTitle() override { return L"Vistrel 8.1"; }
    CSettingsMgr* UserSettings() override { return nullptr; }
    void OpenNewDocument(const std::wstring&) override {}
    std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    ui::CViewDgmEditor* legacy = nullptr; // the legacy editor, once made
    bool web = false;                     // web diagrams get a recording view
    std::vector<UINT> webMessages;        // what the web views were sent
    std::vector<std::string> pageCommands; // what their pages were told to run
    struct WebView : wxPanel, CMsgTarget, ui::IWebEditorPage {
        WebView(wxWindow* parent, int id, std::vector<UINT>& log, std::vector<std::string>& commands)
            : wxPanel(parent, id), log(log), commands(commands)
        {
        }
        std::vector<UINT>& log;
        std::vector<std::string>& commands;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload* payload) override
        {
            log.push_back(msg);
            return CMsgTarget::WindowProc(msg, w, l, payload);
        }
        bool PageReady() const override { return true; }
        void RunPageCommand(const std::string& command, const std::string& argument) override
        {
            commands.push_back(command + " " + argument);
        }
        int ActiveViewKey() const override { return 2; }
        int PrimaryViewKey() const override { return 1; }
        void FocusPage() override {}
    };
    std::optional<std::wstring> chosenFile; // the file prompt's answer (none: cancelled)
    bool PromptFileName(std::wstring& path, bool open) override
    {
        if (!open || !chosenFile)
            return false;
        path = *chosenFile;
        return true;
    }
    bool HasWebEditor() override { return web; }
    wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
    {
        if (childId >= ui::CFrameCommon::kFirstWebViewId)
            return new WebView(parent, ui::WindowId(childId), webMessages, pageCommands);
        if (childId == ui::CFrameCommon::kLegacyViewId) {
            legacy = new ui::CViewDgmEditor(frame, parent, ui::WindowId(childId));
            return legacy;
        }
        if (childId != ui::CFrameCommon::kFormViewId)
            return nullptr;
        return new wxWindow(parent, ui::WindowId(childId));
    }
    wxWindow* CreatePaneContent(ui::CFrameCommon& frame, int templateId, wxWindow* parent) override
    {
        if (templateId != ui::CNavigatorDialog::kTemplateId)
            return nullptr;
        auto* navigator = new ui::CNavigatorDialog(frame);
        if (!navigator->Create(parent)) {
            delete navigator;
            return nullptr;
        }
        return navigator;
    }
};

// The scene names of the case file's workbook in stored order, as python3-olefile finds
// them in its "Contents" stream (names written as UTF-16).
std::string StoredSceneOrder(const std::filesystem::path& file, const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& n : names)
        list += (list.empty() ? "" : ",") + std::string("'") + n + "'";
    const std::string script =
        "import olefile, sys\n"
        "data = olefile.OleFileIO(sys.argv[1]).openstream('Contents').read()\n"
        "names = [" + list + "]\n"
        "found = sorted((data.find(n.encode('utf-16-le')), n) for n in names if data.find(n.encode('utf-16-le')) >= 0)\n"
        "print(' '.join(n for _, n in found))\n";
    std::string out = doc_test::RunPython(script, "'" + file.string() + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class NavigatorPane : public doc_test::CaseTest {
protected:
    NavigatorServices services;
    std::unique_ptr<CDossekDoc> doc; // outlives the frames (the legacy editor lets go of it)
    std::vector<std::pair<std::wstring, uint32_t>> boxes;
    intptr_t boxAnswer = 6;
    std::vector<std::wstring> renameAnswers;
    std::vector<std::wstring> renameOffers; // the texts the rename prompt was shown
    std::vector<wxRect> renameAnchors;      // and the rectangles it was to sit beside

    // Copies of a grey picture named a.jpg, b.jpg, ... added to the case as attachments, in
    // order; the GUIDs of those added.
    std::vector<std::wstring> AddPictures(int count)
    {
        const std::filesystem::path grey = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg";
        std::vector<std::wstring> guids;
        for (int i = 0; i < count; ++i) {
            const std::filesystem::path copy = dir / (std::string(1, char('a' + i)) + ".jpg");
            std::filesystem::copy_file(grey, copy);
            std::wstring guid;
            if (doc->Attachments_AddSingleItem(W(copy), guid, -1, false) == 1)
                guids.push_back(guid);
        }
        return guids;
    }

    void SetUp() override
    {
        CaseTest::SetUp();
        // The program's own texts: captions, questions and menus.
        static const ResourceLibrary* english = ResourceLibrary::Open(
            std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so", nullptr);
        ASSERT_NE(english, nullptr);
        ResourceLibrary::SetCurrent(english);
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t type) {
            boxes.emplace_back(text, type);
            return boxAnswer;
        });
        ui::CNavigatorDialog::SetRenamePrompt([this](const std::wstring& offered,
                                                     const wxRect& anchor) -> std::optional<std::wstring> {
            renameOffers.push_back(offered);
            renameAnchors.push_back(anchor);
            if (renameAnswers.empty())
                return std::nullopt;
            std::wstring next = renameAnswers.front();
            renameAnswers.erase(renameAnswers.begin());
            return next;
        });
    }
    void TearDown() override
    {
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames())) {
            if (auto* frame = dynamic_cast<ui::CFrameCommon*>(f))
                *frame->GetDocumentSlot() = nullptr;
            f->Destroy();
        }
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
        doc.reset();
        ui::CUiFrame::SetMainFrame(nullptr);
        ui::CNavigatorDialog::SetRenamePrompt({});
        ui::SetAppMessageBox({});
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
        SetResStringLoader({});
        ResourceLibrary::SetCurrent(nullptr);
        CaseTest::TearDown();
    }

    // A case of three forms and two legacy diagrams.
    std::unique_ptr<CDossekDoc> FixtureCase()
    {
        std::unique_ptr<CDossekDoc> doc = NewCase(); // "Page 1"
        for (const auto& [name, type] : {std::pair{L"Page 2", L"1"}, std::pair{L"Page 3", L"1"},
                                         std::pair{L"Sketch", L"9"}, std::pair{L"Detail", L"9"}}) {
            auto* scene = new kDrawing(name, DgmScale());
            scene->SetProperty(82, type);
            doc->GetWorkbook()->Scenes().AddTail(scene);
        }
        return doc;
    }
    ui::kMainFrm* ShowFrame(CDossekDoc& doc)
    {
        auto* frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = &doc;
        EXPECT_TRUE(frame->CreateChrome());
        ui::CUiFrame::SetMainFrame(frame);
        frame->SetSize(0, 0, 1200, 900);
        frame->Show();
        EXPECT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
        frame->ActivateFrame();
        return frame;
    }
    static ui::CNavigatorDialog* Navigator(ui::kMainFrm& frame)
    {
        return dynamic_cast<ui::CNavigatorDialog*>(wxWindow::FindWindowByName("NavigatorDialog", &frame));
    }
    static std::vector<std::wstring> Captions(const std::vector<navcore::NavRow>& rows)
    {
        std::vector<std::wstring> out;
        for (const navcore::NavRow& r : rows)
            out.push_back(r.caption);
        return out;
    }
    static std::vector<std::wstring> Captions(const ui::CNavIconList& list) { return Captions(list.Rows()); }
    static std::vector<std::wstring> AttachmentCaptions(const ui::CNavigatorDialog& nav)
    {
        return Captions(nav.AttachmentRows());
    }
    static std::wstring IdOf(CDossekDoc& doc, const wchar_t* name)
    {
        kDrawing* d = doc.GetWorkbook()->FindSceneByName(name);
        return d ? std::to_wstring(d->GetId()) : L"";
    }
};

// The pane is made from its template (84 x 313 dialog units): without a library that
// holds it, Create fails and the frame keeps its placeholder.
TEST_F(NavigatorPane, CreateTakesTheTemplateSizeAndFailsWithoutIt)
{
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    wxPanel* parent = new wxPanel(frame);
    const std::optional<DialogTemplate> t =
        DialogTemplate::Parse(ResourceLibrary::Current()->LoadDialogTemplate(ui::CNavigatorDialog::kTemplateId));
    ASSERT_TRUE(t);
    const RECT du = ui::MapDialogRect(RECT{0, 0, 84, 313}, ui::MeasureBaseUnits(ui::MapDialogFont(*t)));
    {
        auto* nav = new ui::CNavigatorDialog(*frame);
        ASSERT_TRUE(nav->Create(parent));
        EXPECT_EQ(nav->GetSize(), wxSize(du.right, du.bottom));
        nav->Destroy();
    }
    // The failure is logged as the frame's own.
    auto& logger = Log::GetLogger();
    const auto mask = logger.GetMask();
    logger.SetMask(Log::kDefaultMask);
    ASSERT_TRUE(logger.InitLogFile(Unicode::FromUtf8((dir / "logs").string()), 0, L"nav"));
    const ResourceLibrary* english = ResourceLibrary::Current();
    ResourceLibrary::SetCurrent(nullptr);
    auto* missing = new ui::CNavigatorDialog(*frame);
    const bool made = missing->Create(parent);
    ResourceLibrary::SetCurrent(english);
    logger.Flush();
    std::ifstream in(Unicode::ToUtf8(logger.GetLogFilePath()));
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    logger.Close();
    logger.SetMask(mask);
    EXPECT_FALSE(made);
    EXPECT_NE(logged.find("Failed to create CNavigatorDialog!"), std::string::npos) << logged;
    delete missing;
    parent->Destroy();
}

TEST_F(NavigatorPane, ListsTheCaseAndAClickSwitchesTheView)
{
    const std::filesystem::path jpeg = dir / "photo.jpg";
    std::filesystem::copy_file(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg", jpeg);
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    ui::AttachmentPayload picture(W(jpeg));
    SendMsg(frame, ui::FrameMsg::AddAttachment, 0, 0, &picture);
    nav->SyncWithActiveItem(true);

    // The two section captions: upper case on the caption bar, one text line high.
    for (auto [id, text] : {std::pair{ui::CNavigatorDialog::kFormsCaptionId, L"FORMS"},
                            std::pair{ui::CNavigatorDialog::kAttachmentsCaptionId, L"ATTACHMENTS"}}) {
        auto* caption = dynamic_cast<ui::CCaption*>(nav->FindWindow(id));
        ASSERT_NE(caption, nullptr) << id;
        EXPECT_EQ(caption->Caption(), text);
        EXPECT_GT(caption->GetSize().y, 10);
        EXPECT_LT(caption->GetSize().y, 40);
    }
    {
        // Drawn white on blue.
        auto* caption = nav->FindWindow(ui::CNavigatorDialog::kFormsCaptionId);
        const wxImage shot = ui::test::golden::CaptureSettled(frame);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(frame->m_widget), &ox, &oy);
        const wxRect r(caption->GetScreenPosition() - wxPoint(ox, oy), caption->GetSize());
        int blue = 0, white = 0;
        for (int y = r.y; y < r.GetBottom(); ++y)
            for (int x = r.x; x < r.GetRight(); ++x) {
                if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
                    continue;
                const wxColour c(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
                blue += c == wxColour(43, 87, 154);
                white += c == *wxWHITE;
            }
        EXPECT_GT(blue, r.width * r.height / 2);
        EXPECT_GT(white, 10);
    }
    ui::CNavIconList& forms = *nav->FormsList();
    EXPECT_EQ(Captions(forms), (std::vector<std::wstring>{L"Page 1", L"Page 2", L"Page 3", L"Sketch", L"Detail"}));
    EXPECT_EQ(AttachmentCaptions(*nav), std::vector<std::wstring>{L"photo.jpg"});
    // The first scene is shown and highlighted; a form first is no symbol mode.
    EXPECT_EQ(forms.SelectedRow(), 0);
    EXPECT_FALSE(frame->IsSymbolMode());
    EXPECT_FALSE(nav->SymbolsWindow()->IsShown());

    ASSERT_TRUE(WaitUntil([&] { return forms.IsShownOnScreen() && forms.GetClientSize().y > 0; }));
    // The click lands on the fourth row, scrolled into view first.
    forms.SelectRow(3);
    const wxRect row = forms.RowRect(3);
    ASSERT_GT(row.height, 0);
    wxUIActionSimulator sim;
    sim.MouseMove(forms.ClientToScreen(wxPoint(row.x + row.width / 2, row.y + row.height / 2)));
    wxYield();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return frame->GetActiveItemId() == IdOf(*doc, L"Sketch"); }));
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientLegacy);
    EXPECT_EQ(forms.SelectedRow(), 3);
    EXPECT_TRUE(frame->GetClientView(ui::CFrameCommon::kLegacyViewId)->IsShown());

    // The frame switching elsewhere moves the highlight; an attachment clears the forms'.
    frame->ActivateScene(*doc->GetWorkbook()->FindSceneByName(L"Page 2"));
    EXPECT_EQ(forms.SelectedRow(), 1);
    // A link naming something not attached changes nothing; one naming the photo shows it.
    const int formKind = frame->GetClientKind();
    ui::LinkTargetPayload stranger(L"00000000-0000-0000-0000-000000000000");
    SendMsg(frame, ui::FrameMsg::OpenLinkTarget, 0, 0, &stranger);
    EXPECT_EQ(frame->GetClientKind(), formKind);
    ui::LinkTargetPayload photo(nav->AttachmentRows()[0].id);
    SendMsg(frame, ui::FrameMsg::OpenLinkTarget, 0, 0, &photo);
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientAttachment);
    EXPECT_EQ(forms.SelectedRow(), -1);
    EXPECT_EQ(nav->SelectedAttachmentRow(), 0);
}

// The captions span the pane, 24 pixels high from its left edge: "Forms" at the top,
// "Attachments" one pixel below the forms panel, each panel one pixel below its caption.
// A short pane gives the forms half of what lies below their caption, less 4 pixels.
TEST_F(NavigatorPane, TheCaptionsSpanThePaneAboveTheirPanels)
{
    doc = FixtureCase();
    AddPictures(2);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    nav->SyncWithActiveItem(true);
    wxWindow* formsCaption = nav->FindWindow(ui::CNavigatorDialog::kFormsCaptionId);
    wxWindow* attachmentsCaption = nav->FindWindow(ui::CNavigatorDialog::kAttachmentsCaptionId);
    ASSERT_TRUE(formsCaption && attachmentsCaption);
    const struct Case {
        wxSize pane;
        int formsHeight;  // 0: what the five forms need
    } table[] = {{wxSize(200, 900), 0}, {wxSize(180, 300), (300 - 24 - 4) / 2}};
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.pane.x) + "x" + std::to_string(c.pane.y));
        nav->SetClientSize(c.pane);
        nav->RecalcLayout();
        const int w = nav->GetClientSize().x;
        const wxRect forms = nav->FormsList()->GetRect();
        EXPECT_EQ(formsCaption->GetRect(), wxRect(0, 0, w, 24));
        EXPECT_EQ(forms.y, 25);
        if (c.formsHeight)
            EXPECT_EQ(forms.height, c.formsHeight);
        else
            EXPECT_EQ(forms.height, nav->FormsList()->ContentHeight() + 4);
        EXPECT_EQ(attachmentsCaption->GetRect(), wxRect(0, forms.GetBottom() + 2, w, 24));
        EXPECT_EQ(nav->AttachmentsWindow()->GetPosition().y, attachmentsCaption->GetRect().GetBottom() + 2);
    }
}

// A file added by message (a pasted picture, a made PDF) is listed at once, and shown
// highlighted while the attachment view shows it.
TEST_F(NavigatorPane, AnAttachmentAddedByMessageIsListedAtOnce)
{
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    const std::filesystem::path source = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg";
    for (const char* name : {"first.jpg", "second.jpg"}) {
        std::filesystem::copy_file(source, dir / name);
        ui::AttachmentPayload picture(W(dir / name));
        SendMsg(frame, ui::FrameMsg::AddAttachment, 0, 0, &picture);
        if (frame->GetClientKind() != ui::CFrameCommon::kClientAttachment)
            frame->ActivateAttachment(nav->AttachmentRows().at(0).id);
    }
    EXPECT_EQ(AttachmentCaptions(*nav), (std::vector<std::wstring>{L"first.jpg", L"second.jpg"}));
    EXPECT_EQ(nav->SelectedAttachmentRow(), 0);
}

// A symbol drawing (Scene Type 9) whose icon is a 4 x 2 picture.
static kDrawing* SymbolScene(const wchar_t* name)
{
    std::vector<uint8_t> dib(40 + 24, 0x80);
    const int32_t header[3] = {40, 4, 2};
    std::memcpy(dib.data(), header, sizeof header);
    const uint16_t planesAndBits[2] = {1, 24};
    std::memcpy(dib.data() + 12, planesAndBits, sizeof planesAndBits);
    std::fill(dib.begin() + 16, dib.begin() + 40, uint8_t(0));
    auto icon = std::make_unique<kBM>(std::span<const uint8_t>());
    EXPECT_TRUE(icon->SetFromPackedDib(dib));
    auto* scene = new kDrawing(name, DgmScale());
    scene->SetProperty(82, L"9");
    scene->SetIconShape(std::move(icon));
    return scene;
}

TEST_F(NavigatorPane, SymbolModeListsTheSymbolsAloneAndRunsTheirCommands)
{
    doc = NewCase(); // "Page 1", a form without a symbol icon
    doc->GetWorkbook()->Scenes().AddHead(SymbolScene(L"Barrier"));
    doc->GetWorkbook()->Scenes().AddHead(SymbolScene(L"Cone"));
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    ui::kWndIcons& symbols = *nav->SymbolsWindow();
    EXPECT_TRUE(frame->IsSymbolMode());
    EXPECT_TRUE(symbols.IsShown());
    EXPECT_FALSE(nav->FormsList()->IsShown());
    EXPECT_FALSE(nav->AttachmentsWindow()->IsShown());
    // A camera plugged in or out rebuilds the attachments; they stay hidden.
    nav->RefreshDeviceTree();
    EXPECT_FALSE(nav->AttachmentsWindow()->IsShown());
    EXPECT_TRUE(symbols.IsShown());
    EXPECT_EQ(Captions(nav->SymbolRows()), (std::vector<std::wstring>{L"Cone", L"Barrier"}));
    EXPECT_EQ(nav->SymbolRows()[0].menuId, 2581);
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientLegacy);
    EXPECT_EQ(nav->SelectedSymbolRow(), 0);
    // A click on a symbol's item in the icon window shows it; the frame showing one
    // highlights it by id.
    EXPECT_EQ(dynamic_cast<ui::kWndIcons*>(wxWindow::FindWindowByName("WndNavSymbols", nav)), &symbols);
    ASSERT_TRUE(WaitUntil([&] { return symbols.IsShownOnScreen() && symbols.GetClientSize().y > 0; }));
    const wxRect second = nav->SymbolRowRect(1);
    ASSERT_GT(second.height, 0);
    // The items are laid out to the pane's width, so their names are not cut short.
    EXPECT_GT(second.width, symbols.GetClientSize().x / 2);
    const POINT at{second.x + second.width / 2, second.y + 4};  // on its icon
    symbols.MouseCall(MouseKind::LeftDown, ui::canvas::MK_LBUTTON, at);
    symbols.MouseCall(MouseKind::LeftUp, 0, at);
    EXPECT_EQ(frame->GetActiveItemId(), IdOf(*doc, L"Barrier"));
    EXPECT_EQ(nav->SelectedSymbolRow(), 1);
    frame->ActivateClientItem(ui::CFrameCommon::kClientLegacy, IdOf(*doc, L"Cone"), L"Cone", 0, L"", L"");
    EXPECT_EQ(nav->SelectedSymbolRow(), 0);
    frame->ActivateClientItem(ui::CFrameCommon::kClientLegacy, IdOf(*doc, L"Barrier"), L"Barrier", 0, L"", L"");
    EXPECT_EQ(nav->SelectedSymbolRow(), 1);

    // Clone (40038) adds a copy and marks the case; Delete (40037) of the one shown moves
    // the frame to its neighbour before the scene goes.
    EXPECT_TRUE(nav->IsCommandEnabled(40038));
    EXPECT_TRUE(nav->RunCommand(40038));
    EXPECT_EQ(nav->SymbolRows().size(), 3u);
    EXPECT_TRUE(doc->IsModified());
    frame->ActivateClientItem(ui::CFrameCommon::kClientLegacy, IdOf(*doc, L"Cone"), L"Cone", 0, L"", L"");
    const std::wstring neighbour = doc->GetWorkbook()->GetSceneAt(1)->GetName();
    EXPECT_TRUE(nav->RunCommand(40037));
    EXPECT_EQ(doc->GetWorkbook()->FindSceneByName(L"Cone"), nullptr);
    EXPECT_EQ(frame->GetActiveItemId(), IdOf(*doc, neighbour.c_str()));
    ASSERT_EQ(nav->SymbolRows().size(), 2u);
    EXPECT_EQ(nav->SymbolRows()[size_t(nav->SelectedSymbolRow())].name, neighbour);
    // A read-only case offers no symbol commands.
    doc->SetReadOnly(true);
    EXPECT_FALSE(nav->IsCommandEnabled(40037));
    doc->SetReadOnly(false);
}

// A rebuilt attachments panel has the frame refresh the lists its web editors keep.
TEST_F(NavigatorPane, RebuiltAttachmentsReachTheWebEditors)
{
    services.web = true;
    doc = NewCase();
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    doc->GetWorkbook()->Scenes().AddTail(diagram);
    ui::kMainFrm* frame = ShowFrame(*doc);
    frame->RefreshNavigatorAttachments(); // no web editor yet: nothing to tell
    EXPECT_TRUE(services.webMessages.empty());
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(diagram->GetId()), L"Diagram", 0, L"", L"");
    services.webMessages.clear();
    frame->RefreshNavigatorAttachments();
    EXPECT_EQ(services.webMessages, (std::vector<UINT>{ui::FrameMsg::AttachmentsChanged, ui::FrameMsg::CustomListsChanged}));
    services.web = false;
}

// The saved-view commands of a web diagram reach its page through the frame: on a view
// (its number), and Make Primary View on the diagram itself (0); on the diagram the view
// commands do nothing, nor does any command on another kind of item.
TEST_F(NavigatorPane, SavedViewCommandsReachTheDiagramsPage)
{
    services.web = true;
    doc = NewCase();
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    doc->GetWorkbook()->Scenes().AddTail(diagram);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_NE(nav, nullptr);
    const std::wstring id = std::to_wstring(diagram->GetId());
    struct Case {
        int kind, view, command;
        bool enabled;
        const char* sent; // "" for nothing
    };
    const int web = ui::CFrameCommon::kClientWeb, legacy = ui::CFrameCommon::kClientLegacy;
    for (const Case& c : {Case{web, 2, 40416, true, "setPrimaryView 2"}, Case{web, 2, 40417, true, "setPrimaryView 0"},
                          Case{web, 2, 40415, true, "deleteView 2"}, Case{web, 2, 40413, true, "renameView 2"},
                          Case{web, 0, 40417, true, "setPrimaryView 0"}, Case{web, 0, 40416, false, ""},
                          Case{web, 0, 40415, false, ""}, Case{web, 0, 40413, false, ""},
                          Case{legacy, 0, 40417, false, ""}}) {
        frame->ActivateClientItem(c.kind, id, L"Diagram", c.view, L"", L"");
        services.pageCommands.clear();
        EXPECT_EQ(nav->IsCommandEnabled(c.command), c.enabled) << c.command << " view " << c.view;
        EXPECT_TRUE(nav->RunCommand(c.command));
        const std::vector<std::string> wanted = *c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{};
        EXPECT_EQ(services.pageCommands, wanted) << c.command << " view " << c.view << " kind " << c.kind;
    }
    services.web = false;
}

TEST_F(NavigatorPane, ARichTextItemIsListedUnderItsFormAndHighlightedWhenShown)
{
    doc = FixtureCase();
    kDrawing* page = doc->GetWorkbook()->FindSceneByName(L"Page 1");
    auto* narrative = new fiRichText(WorldRect{0, 2000, 1000, 1000}, L"Narrative");
    page->AddLayer(L"Form Entry")->AddShape(narrative, false);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    nav->SyncWithActiveItem(true);
    ui::CNavIconList& forms = *nav->FormsList();
    EXPECT_EQ(Captions(forms),
              (std::vector<std::wstring>{L"Page 1", L"Narrative", L"Page 2", L"Page 3", L"Sketch", L"Detail"}));
    const navcore::NavRow item = forms.Rows()[1];
    EXPECT_EQ(item.kind, navcore::kKindRichText);
    EXPECT_EQ(item.text3, IdOf(*doc, L"Page 1"));
    frame->ActivateClientItem(item.kind, item.id, item.name, item.view, item.text3, item.text4);
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientRichText);
    EXPECT_EQ(forms.SelectedRow(), 1);
}

// A view that names an item by JSON (1748): only an object with all four names switches;
// a view key that is no integer counts as 0.
TEST_F(NavigatorPane, AnItemNamedByJsonIsShownOnlyWhenFullyNamed)
{
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    const std::wstring sketch = IdOf(*doc, L"Sketch"), detail = IdOf(*doc, L"Detail"), page = IdOf(*doc, L"Page 1");
    const auto named = [&](const std::wstring& id, const std::wstring& name, const std::wstring& key) {
        return L"{\"parentName\":\"Page 1\",\"parentID\":\"" + page + L"\",\"objectName\":\"" + name +
               L"\",\"objectID\":\"" + id + L"\"" + key + L"}";
    };
    const struct {
        std::wstring json;
        std::wstring id;  // the item shown after it
        int view;
    } cases[] = {
        {L"not json", page, 0},
        {L"[1, 2]", page, 0},
        {L"{\"parentID\":\"" + page + L"\",\"objectName\":\"Sketch\",\"objectID\":\"" + sketch + L"\"}", page, 0},
        {named(sketch, L"Sketch", L",\"viewKey\":\"2\""), sketch, 0},
        {named(detail, L"Detail", L",\"viewKey\":3"), detail, 3},
    };
    for (const auto& c : cases) {
        ValuePayload<std::wstring> text(c.json);
        SendMsg(frame, ui::FrameMsg::ActivateByJson, ui::CFrameCommon::kClientLegacy, 0, &text);
        EXPECT_EQ(frame->GetActiveItemId(), c.id) << c.json;
        EXPECT_EQ(frame->GetActiveViewNumber(), c.view) << c.json;
    }
    EXPECT_EQ(frame->GetActiveItemText3(), page);
}

TEST_F(NavigatorPane, SceneCommandsReachTheSavedCase)
{
    if (!doc_test::HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    kWrkBk& wb = *doc->GetWorkbook();

    // Rename: a name in use is refused and asked again.
    frame->ActivateScene(*wb.FindSceneByName(L"Sketch"));
    renameAnswers = {L"Detail", L"Overview"};
    ASSERT_TRUE(nav->RunCommand(33179));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, 0x10u);
    EXPECT_TRUE(wb.FindSceneByName(L"Overview"));
    EXPECT_EQ(frame->GetActiveItemName(), L"Overview");
    // Cancel changes nothing.
    nav->RunCommand(33179);
    EXPECT_TRUE(wb.FindSceneByName(L"Overview"));

    // Clone the legacy diagram: the copy is shown.
    nav->RunCommand(33171);
    kDrawing* copy = wb.FindSceneByName(L"Overview 2");
    ASSERT_TRUE(copy);
    EXPECT_EQ(frame->GetActiveItemId(), std::to_wstring(copy->GetId()));

    // Delete the copy: declined, then confirmed; its neighbour takes over first.
    boxes.clear();
    boxAnswer = 7;
    nav->RunCommand(40051);
    EXPECT_TRUE(wb.FindSceneByName(L"Overview 2"));
    boxAnswer = 6;
    nav->RunCommand(40051);
    EXPECT_FALSE(wb.FindSceneByName(L"Overview 2"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].first.find(L"Overview 2"), std::wstring::npos);
    EXPECT_EQ(frame->GetActiveItemId(), IdOf(*doc, L"Detail"));
    // The legacy editor let go of the deleted scene before it went.
    ASSERT_TRUE(services.legacy);
    EXPECT_EQ(services.legacy->GetScene(), wb.FindSceneByName(L"Detail"));

    // Delete the first form: the next form is shown, then it goes.
    frame->ActivateScene(*wb.FindSceneByName(L"Page 1"));
    nav->RunCommand(40051);
    EXPECT_FALSE(wb.FindSceneByName(L"Page 1"));
    EXPECT_EQ(frame->GetActiveItemId(), IdOf(*doc, L"Page 2"));

    // Move the last form up, over the first.
    frame->ActivateScene(*wb.FindSceneByName(L"Page 3"));
    nav->RunCommand(40035);
    EXPECT_EQ(Captions(*nav->FormsList()),
              (std::vector<std::wstring>{L"Page 3", L"Page 2", L"Overview", L"Detail"}));
    EXPECT_EQ(nav->FormsList()->SelectedRow(), 0);
    EXPECT_TRUE(doc->IsModified());

    const std::filesystem::path saved = dir / "case.vqs";
    ASSERT_TRUE(doc->OnSaveDocument(W(saved))) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_EQ(StoredSceneOrder(saved, {"Page 1", "Page 2", "Page 3", "Sketch", "Overview", "Overview 2", "Detail"}),
              "Page 3 Page 2 Overview Detail");
}

// In a case a web diagram keeps its name: Rename offers its label and writes the new one
// into the DiagramNumber item of its row's Thumbnail sub-row, fixed there; an empty
// label changes nothing.
TEST_F(NavigatorPane, RenamingACaseWebDiagramRelabelsItsRow)
{
    services.web = true;
    doc = FixtureCase();
    kWrkBk& wb = *doc->GetWorkbook();
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    diagram->SetDiagramSvg(L"<svg viewBox=\"0 0 100 100\"/>");
    diagram->SetProperty(18, L"Diagram 3");
    wb.Scenes().AddTail(diagram);
    kDrawing* form = wb.FindSceneByName(L"Page 1");
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* row = new fiFormRow();
    row->SetProperty(ItemProp::RowKey, L"1");
    entry->AddShape(row, false);
    auto* view = new fiDrView();
    view->SetProperty(ItemProp::Name, L"Diagrams[1]:Diagram:View");
    view->SetProperty(54, L"Diagram");
    view->SetProperty(ItemProp::RowKey, L"1");
    entry->AddShape(view, false);
    auto* number = new fiText();
    number->SetProperty(ItemProp::Name, L"Diagrams[1]:Thumbnail:DiagramNumber");
    number->SetProperty(ItemProp::LinkItem, L"Other");
    entry->AddShape(number, false);
    number->SetText(form, {uint32_t(entry->GetId()), uint32_t(number->GetId())}, L"3");

    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(diagram->GetId()), L"Diagram", 0, L"", L"");
    struct Case {
        const wchar_t* entered;
        const wchar_t* text; // the number item's text afterwards
        bool fixed;
    };
    for (const Case& c : {Case{L"", L"3", false}, Case{L"North wall", L"North wall", true}}) {
        SCOPED_TRACE(Unicode::ToUtf8(c.entered));
        renameOffers.clear();
        renameAnswers = {c.entered};
        ASSERT_TRUE(nav->RunCommand(33179));
        EXPECT_EQ(renameOffers, std::vector<std::wstring>{L"Diagram 3"});
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(diagram->GetName(), L"Diagram");
        EXPECT_EQ(number->GetText(), c.text);
        EXPECT_EQ(number->GetProperty(ItemProp::LinkItem).empty(), c.fixed);
        EXPECT_EQ(number->Qry_Flag(ItemFlag::kGroup, ItemFlag::ReadOnly) != 0, c.fixed);
        EXPECT_EQ(number->Qry_Flag(ItemFlag::kGroup, ItemFlag::ModifiedNavLabel) != 0, c.fixed);
        EXPECT_EQ(frame->GetActiveItemId(), std::to_wstring(diagram->GetId()));
    }
    services.web = false;
}

// Insert and Clone on a case web diagram whose hosting row is full only log why; the
// workbook and the modified mark stay as they were.
TEST_F(NavigatorPane, RowCommandsOnAFullHostingRowOnlyLog)
{
    services.web = true;
    doc = FixtureCase();
    kWrkBk& wb = *doc->GetWorkbook();
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    diagram->SetDiagramSvg(L"<svg viewBox=\"0 0 100 100\"/>");
    wb.Scenes().AddTail(diagram);
    kLayer* entry = wb.FindSceneByName(L"Page 1")->AddLayer(L"Form Entry");
    auto* row = new fiFormRow();
    row->SetProperty(ItemProp::RowKey, L"1");
    row->SetPropertyInt(RowProp::FormRowType, 10);
    row->SetPropertyInt(RowProp::RowOccursMax, 1);
    row->SetPropertyInt(RowProp::RowCount, 1);
    entry->AddShape(row, false);
    auto* view = new fiDrView();
    view->SetProperty(ItemProp::Name, L"Diagrams[1]:Diagram:View");
    view->SetProperty(54, L"Diagram");
    view->SetProperty(ItemProp::RowKey, L"1");
    entry->AddShape(view, false);

    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    frame->ActivateClientItem(ui::CFrameCommon::kClientWeb, std::to_wstring(diagram->GetId()), L"Diagram", 0, L"", L"");
    doc->SetModifiedFlag(false);
    const size_t scenes = wb.GetSceneCount();
    auto& logger = Log::GetLogger();
    const auto mask = logger.GetMask();
    logger.SetMask(Log::kDefaultMask);
    ASSERT_TRUE(logger.InitLogFile(Unicode::FromUtf8((dir / "rowlogs").string()), 0, L"nav"));
    EXPECT_TRUE(nav->IsCommandEnabled(33180));
    nav->RunCommand(33180);
    nav->RunCommand(33171);
    logger.Flush();
    std::ifstream in(Unicode::ToUtf8(logger.GetLogFilePath()));
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    logger.Close();
    logger.SetMask(mask);
    for (const char* scope : {"OnItemInsert", "OnItemClone"}) {
        const size_t at = logged.find(scope);
        ASSERT_NE(at, std::string::npos) << logged;
        EXPECT_NE(logged.find("Additional rows not allowed", at), std::string::npos) << logged;
    }
    EXPECT_EQ(wb.GetSceneCount(), scenes);
    EXPECT_EQ(row->GetPropertyInt(RowProp::RowCount), 1);
    EXPECT_FALSE(doc->IsModified());
    services.web = false;
}

// In a formset master a GUID-named scene's copy is named a new GUID, also a diagram copied
// with the form whose view shows it; another scene's copy opens on its Symbols layer, else
// on its Labels layer.
TEST_F(NavigatorPane, ClonesOfGuidNamedScenesTakeNewGuids)
{
    doc = FixtureCase();
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    kWrkBk& wb = *doc->GetWorkbook();
    const std::wstring guid = L"3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    auto* guidScene = new kDrawing(guid, DgmScale());
    guidScene->SetName(guid); // marked GUID-named
    guidScene->SetProperty(82, L"9");
    guidScene->AddLayer(L"Labels");
    wb.Scenes().AddTail(guidScene);
    wb.FindSceneByName(L"Sketch")->AddLayer(L"Labels");
    wb.FindSceneByName(L"Detail")->AddLayer(L"Labels");
    wb.FindSceneByName(L"Detail")->AddLayer(L"Symbols");
    kLayer* entry = wb.FindSceneByName(L"Page 1")->AddLayer(L"Form Entry");
    for (const auto& [item, link] : {std::pair{L"ViewA", L"Sketch"}, std::pair{L"ViewB", guid.c_str()},
                                     std::pair{L"ViewC", L"Gone"}}) {
        auto* view = new fiDrView();
        view->SetProperty(17, item);
        view->SetProperty(54, link);
        entry->AddShape(view, false);
    }
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    auto copyOf = [&](const std::wstring& name) {
        const size_t before = wb.GetSceneCount();
        frame->ActivateScene(*wb.FindSceneByName(name));
        nav->RunCommand(33171);
        return wb.GetSceneCount() > before ? wb.FindSceneById(std::stoi(frame->GetActiveItemId())) : nullptr;
    };

    kDrawing* form = copyOf(L"Page 1");
    ASSERT_TRUE(form);
    std::vector<std::wstring> links;
    for (kShape* item : form->GetDiagramViewItems())
        links.push_back(item->GetProperty(54));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], L"Sketch 2");
    EXPECT_TRUE(kDrawing::IsGuidName(links[1])) << Unicode::ToUtf8(links[1]);
    EXPECT_NE(links[1], guid);
    ASSERT_TRUE(wb.FindSceneByName(links[1]));
    EXPECT_TRUE(wb.FindSceneByName(links[1])->DrawingFlags & kDrawing::kGuidNameFlag);
    EXPECT_EQ(links[2], L"");

    const struct {
        std::wstring source;
        bool guidNamed;
        const wchar_t* startLayer;
    } scenes[] = {{guid, true, L"Labels"}, {L"Sketch", false, L"Labels"}, {L"Detail", false, L"Symbols"}};
    for (const auto& c : scenes) {
        SCOPED_TRACE(Unicode::ToUtf8(c.source));
        kDrawing* copy = copyOf(c.source);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy->GetName(), c.source);
        EXPECT_EQ(kDrawing::IsGuidName(copy->GetName()), c.guidNamed) << Unicode::ToUtf8(copy->GetName());
        EXPECT_EQ(copy->GetProperty(27), c.startLayer);
    }
}

TEST_F(NavigatorPane, AReadOnlyCaseOffersNoCommands)
{
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    doc->SetReadOnly(true);
    nav->SyncWithActiveItem(true);
    for (const navcore::NavRow& r : nav->FormsList()->Rows())
        EXPECT_EQ(r.menuId, 0) << Unicode::ToUtf8(r.caption);
    frame->ActivateScene(*doc->GetWorkbook()->FindSceneByName(L"Sketch"));
    for (int id : {33179, 33171, 40051, 40035, 40036})
        EXPECT_FALSE(nav->IsCommandEnabled(id)) << id;
    renameAnswers = {L"Other"};
    nav->RunCommand(33179);
    nav->RunCommand(40051);
    EXPECT_TRUE(doc->GetWorkbook()->FindSceneByName(L"Sketch"));
    EXPECT_FALSE(doc->GetWorkbook()->FindSceneByName(L"Other"));
    EXPECT_TRUE(boxes.empty());
}

// The forms' menus: in a writable case, and in a formset master only while form entry is on.
TEST_F(NavigatorPane, FormMenusFollowTheDocumentKindAndFormEntry)
{
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    auto menus = [&] {
        int n = 0;
        for (const navcore::NavRow& r : nav->FormsList()->Rows())
            n += r.menuId != 0;
        return n;
    };
    struct Case {
        int type;
        bool formEntry, offered;
    } cases[] = {{DocType_Case, true, true},          {DocType_Case, false, true},
                 {DocType_FormsetMaster, true, true}, {DocType_FormsetMaster, false, false},
                 {DocType_Template, true, false}};
    for (const Case& c : cases) {
        doc->SetDocPropertyInt(DocPropertyId::DocType, c.type);
        frame->SetFormEntryMode(c.formEntry);
        nav->SyncWithActiveItem(true);
        ASSERT_FALSE(nav->FormsList()->Rows().empty());
        EXPECT_EQ(menus() > 0, c.offered) << c.type << " " << c.formEntry;
    }
    frame->SetFormEntryMode(true);
}

// A case's form can be deleted only while the form allows it and its formset keeps the
// instances it needs; a diagram always.
TEST_F(NavigatorPane, DeletingACaseFormFollowsItsRights)
{
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    kWrkBk& wb = *doc->GetWorkbook();
    kDrawing& form = *wb.FindSceneByName(L"Page 2");
    frame->ActivateScene(form);
    struct Case {
        bool deletable;
        const wchar_t* minimum;
        bool enabled;
    } cases[] = {{false, L"0", false}, {true, L"0", true}, {true, L"3", false}, {true, L"2", true}};
    for (const Case& c : cases) {
        form.DrawingFlags = c.deletable ? form.DrawingFlags | 0x20u : form.DrawingFlags & ~0x20u;
        form.SetProperty(1012, c.minimum);
        EXPECT_EQ(nav->IsCommandEnabled(40051), c.enabled) << c.deletable << " " << Unicode::ToUtf8(c.minimum);
    }
    form.DrawingFlags &= ~0x20u;
    frame->ActivateScene(*wb.FindSceneByName(L"Sketch"));
    EXPECT_TRUE(nav->IsCommandEnabled(40051));
}

// A formset master's form GUID and XML marks: Create keeps a GUID the form has, each
// command is offered only when it changes the form, and none marks the document modified.
TEST_F(NavigatorPane, FormGuidAndXmlMarksOfAFormsetMaster)
{
    doc = FixtureCase();
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    kDrawing& form = *doc->GetWorkbook()->FindSceneByName(L"Page 2");
    frame->ActivateScene(form);
    doc->SetModifiedFlag(false);
    auto ignored = [&] { return form.Qry_Flag(2, 0x80) != 0; };

    struct Step {
        int command;
        bool offered;
    } steps[] = {{32828, false}, {32829, true}, {32829, false}, {32835, false}, {32830, true}, {32830, false},
                 {32835, true},  {32828, true}};
    std::wstring guid;
    for (const Step& s : steps) {
        EXPECT_EQ(nav->IsCommandEnabled(s.command), s.offered) << s.command;
        ASSERT_TRUE(nav->RunCommand(s.command));
        if (s.command == 32829 && guid.empty())
            guid = form.GetProperty(114);
    }
    // The GUID made was upper-case 8-4-4-4-12 without braces.
    ASSERT_TRUE(GlobalUtil::IsGuidString(guid)) << Unicode::ToUtf8(guid);
    for (wchar_t c : guid)
        EXPECT_FALSE(c >= L'a' && c <= L'f') << Unicode::ToUtf8(guid);
    EXPECT_TRUE(form.GetProperty(114).empty());
    EXPECT_FALSE(ignored());

    // A second Create keeps the first GUID; Ignore sets the flag that Don't Ignore clears.
    form.SetProperty(114, guid);
    nav->RunCommand(32829);
    EXPECT_EQ(form.GetProperty(114), guid);
    nav->RunCommand(32830);
    EXPECT_TRUE(ignored());
    EXPECT_FALSE(doc->IsModified());
}

// Append Scenebook loads the chosen case into a document of its own and appends the scenes
// checked in the list; nothing checked appends nothing.
TEST_F(NavigatorPane, AppendScenebookTakesTheCheckedScenesOfAnotherCase)
{
    const std::filesystem::path source = dir / "source.vqs";
    {
        std::unique_ptr<CDossekDoc> other = NewCase(); // "Page 1"
        auto* extra = new kDrawing(L"Extra", DgmScale());
        extra->SetProperty(82, L"9");
        other->GetWorkbook()->Scenes().AddTail(extra);
        ASSERT_TRUE(other->OnSaveDocument(W(source))) << Unicode::ToUtf8(other->ErrorText());
    }
    const std::filesystem::path damaged = dir / "damaged.vqs";
    std::ofstream(damaged) << "not a case";

    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    kWrkBk& wb = *doc->GetWorkbook();
    const size_t scenes = wb.GetSceneCount();
    doc->SetModifiedFlag(false);

    // The checklist offers every scene unchecked; the test checks the named ones and OKs.
    struct Checklist : wxExpectModalBase<ui::kChecklistDlg, Checklist> {
        explicit Checklist(std::vector<std::wstring> check) : check(std::move(check)) {}
        std::vector<std::wstring> check;
        int OnInvoked(ui::kChecklistDlg* dlg) const override
        {
            wxCheckListBox* list = dlg->List();
            EXPECT_TRUE(list);
            if (!list)
                return 2;
            EXPECT_EQ(list->GetCount(), 2u);
            for (unsigned i = 0; i < list->GetCount(); ++i) {
                EXPECT_FALSE(list->IsChecked(i));
                list->Check(i, std::count(check.begin(), check.end(), list->GetString(i).ToStdWstring()) > 0);
            }
            wxCommandEvent ok(wxEVT_BUTTON, ui::WindowId(1));
            dlg->ProcessWindowEvent(ok);
            return 1;
        }
    };

    // Cancelled prompt, then a file that is no case: nothing is offered or changed.
    services.chosenFile.reset();
    EXPECT_TRUE(nav->IsCommandEnabled(40027));
    nav->RunCommand(40027);
    services.chosenFile = W(damaged);
    nav->RunCommand(40027);
    EXPECT_EQ(wb.GetSceneCount(), scenes);
    EXPECT_FALSE(doc->IsModified());

    services.chosenFile = W(source);
    wxTEST_DIALOG(nav->RunCommand(40027), Checklist({}));
    EXPECT_EQ(wb.GetSceneCount(), scenes);
    EXPECT_FALSE(doc->IsModified());

    wxTEST_DIALOG(nav->RunCommand(40027), Checklist({L"Extra"}));
    EXPECT_EQ(wb.GetSceneCount(), scenes + 1);
    EXPECT_TRUE(wb.FindSceneByName(L"Extra"));
    EXPECT_TRUE(doc->IsModified());
    services.chosenFile.reset();
}

// A link symbol entering or leaving a diagram (1767 through the frame) turns the linked
// attachment's marker on or off and marks the case modified; 1771 recomputes every marker
// and leaves the modified mark alone.
TEST_F(NavigatorPane, EvidenceMarkersFollowTheLinkSymbols)
{
    struct ReaderRestore {
        EvidenceLinkReader before = GetEvidenceLinkReader();
        ~ReaderRestore() { SetEvidenceLinkReader(before); }
    } restore;
    SetEvidenceLinkReader(ReadLinkSymbEvidence);
    doc = FixtureCase();
    std::wstring photo, other;
    const std::filesystem::path grey = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg";
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(grey), photo, -1, false), 1);
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(grey), other, -1, false), 1);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    nav->RefreshNavigatorAttachments();
    auto evidence = [&] {
        std::vector<std::pair<std::wstring, bool>> out;
        for (const navcore::NavRow& r : nav->AttachmentRows())
            out.emplace_back(r.id, r.evidence);
        return out;
    };
    using Rows = std::vector<std::pair<std::wstring, bool>>;
    ASSERT_EQ(evidence(), (Rows{{photo, false}, {other, false}}));

    // Links count on diagrams of types 2 to 5: the sketch becomes a circuit diagram.
    kDrawing* diagram = doc->GetWorkbook()->FindSceneByName(L"Sketch");
    diagram->SetProperty(82, L"4");
    kLayer* sketch = diagram->AddLayer(L"Links");
    std::vector<kShape*> parts{new kCfWrap(new cfRect(WorldRect{0, 1000, 1000, 0}))};
    auto* link = new kLinkSymb(kRSymb(parts), photo);
    sketch->AddShape(link, false);
    doc->SetModifiedFlag(false);
    ui::LinkTargetPayload key(photo);
    SendMsg(frame, ui::FrameMsg::LinkChanged, 1, 0, &key);
    EXPECT_EQ(evidence(), (Rows{{photo, true}, {other, false}}));
    EXPECT_TRUE(doc->IsModified());

    // The link now names the other attachment: a message naming only the photo leaves the
    // other's marker, 1771 sets both.
    link->LinkTarget = other;
    ui::LinkTargetPayload none(L"{not-an-attachment}");
    doc->SetModifiedFlag(false);
    SendMsg(frame, ui::FrameMsg::LinkChanged, 0, 0, &none);
    EXPECT_EQ(evidence(), (Rows{{photo, true}, {other, false}}));
    EXPECT_FALSE(doc->IsModified());
    SendMsg(frame, ui::FrameMsg::LinkChanged, 0, 0, &key);
    EXPECT_EQ(evidence(), (Rows{{photo, false}, {other, false}}));
    doc->SetModifiedFlag(false);
    SendMsg(frame, ui::FrameMsg::LinkMarkers, 0, 0);
    EXPECT_EQ(evidence(), (Rows{{photo, false}, {other, true}}));
    EXPECT_FALSE(doc->IsModified());
}

// An attachment pressed and moved in the pane drags an evidence link to it: the command
// record "LINKEV" naming the attachment, with the camera cursor; the release that ends
// the drag is no click.
TEST_F(NavigatorPane, AnAttachmentDragsAnEvidenceLinkToIt)
{
    doc = FixtureCase();
    std::wstring photo;
    const std::filesystem::path grey = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg";
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(grey), photo, -1, false), 1);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    ui::CNavigatorDialog::SetCommandDragFormat(L"TEST163_Cmd");
    ui::kWndIcons::SetDragFormats(L"", L"TEST163_Cmd");
    nav->RefreshNavigatorAttachments();
    auto expectLink = [&](const ui::DragData& data) {
        EXPECT_EQ(data.format, L"TEST163_Cmd");
        EXPECT_EQ(data.cursorName, L"CAMERA");
        kCommandRecord record;
        ASSERT_TRUE(kCommandRecord::Read(data.bytes, record));
        EXPECT_EQ(record.cmd, L"LINKEV");
        EXPECT_EQ(record.s1, photo);
    };
    // The pane's scene gives the drag of its row.
    std::unique_ptr<kDrawing> scene;
    ASSERT_EQ(ui::NavAttachmentRows(*doc, &scene).size(), 1u);
    ASSERT_TRUE(scene);
    ui::DragData data;
    ASSERT_TRUE(ui::NavRowDragData(*scene, 0, L"TEST163_Cmd", data));
    expectLink(data);
    EXPECT_FALSE(ui::NavRowDragData(*scene, 1, L"TEST163_Cmd", data));

    // With the pointer.
    ui::kWndIcons& list = *nav->AttachmentsWindow();
    ASSERT_EQ(nav->AttachmentRows().size(), 1u);
    const wxRect row = nav->AttachmentRowRect(0);
    const wxPoint start = list.ClientToScreen(wxPoint(row.x + row.width / 2, row.y + row.height / 2));
    const int kindBefore = frame->GetClientKind();
    ASSERT_NE(kindBefore, ui::CFrameCommon::kClientAttachment);
    wxUIActionSimulator sim;
    sim.MouseMove(start);
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    sim.MouseDown();
    for (int step = 1; step <= 5 && !ui::DragSession::Current(); ++step) {
        sim.MouseMove(start + wxPoint(0, 6 * step));
        WaitUntil([] { return ui::DragSession::Current() != nullptr; }, std::chrono::milliseconds(100));
    }
    ui::DragSession* session = ui::DragSession::Current();
    ui::CNavigatorDialog::SetCommandDragFormat(L"");
    ui::kWndIcons::SetDragFormats(L"", L"");
    ASSERT_NE(session, nullptr);
    expectLink(session->Data());
    session->Cancel();
    sim.MouseUp();
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(frame->GetClientKind(), kindBefore);
}

// GUIDs renamed by a save under a new name (1837): the item on screen follows its new id,
// the script tables take each attachment's identity and name into its metadata form
// again, and the pane highlights the item.
TEST_F(NavigatorPane, RenamedGuidsReachTheItemOnScreenAndTheScriptTables)
{
    doc = FixtureCase();
    std::wstring photo;
    const std::filesystem::path grey = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg";
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(grey), photo, -1, false), 1);
    kWrkBk* attachment = doc->Attachments().FindByGuid(photo);
    ASSERT_TRUE(attachment);
    kDrawing* metadata = attachment->FindSceneByName(L"Image Metadata");
    if (!metadata) {
        metadata = new kDrawing(L"Image Metadata", DgmScale());
        attachment->Scenes().AddTail(metadata);
    }
    for (uint16_t id : {60, 1003, 9})
        metadata->SetProperty(id, L"stale");
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    frame->ActivateClientItem(ui::CFrameCommon::kClientAttachment, L"old-guid", L"photo.jpg", 0, L"", L"");

    GuidMapPayload renamed(std::map<std::wstring, std::wstring>{{L"old-guid", photo}, {L"other", L"x"}});
    SendMsg(frame, CDossekDoc::kMsgGuidsRenamed, 0, 0, &renamed);
    EXPECT_EQ(frame->GetActiveItemId(), photo);
    EXPECT_EQ(metadata->GetProperty(60), photo);
    EXPECT_EQ(metadata->GetProperty(1003), L"Image Metadata");
    EXPECT_EQ(metadata->GetProperty(9), attachment->GetProperty(17));
    EXPECT_EQ(nav->SelectedAttachmentRow(), 0);
}

TEST_F(NavigatorPane, ACapturedPictureIsAttachedAndItsFileRemoved)
{
    // The photo form is refreshed once, with the picture already attached.
    struct PhotoFormRecorder : kPrintBookHost {
        std::vector<size_t> imagesSeen;
        std::wstring UpdatePhotoForm(kWrkBk&, CDossekDoc* caseDocument) override
        {
            imagesSeen.push_back(caseDocument ? caseDocument->Attachments().GetOrderedGuids(10).size() : 99);
            return {};
        }
    } recorder;
    kPrintBookHost* previous = SetPrintBookHost(&recorder);
    struct Restore {
        kPrintBookHost* host;
        ~Restore() { SetPrintBookHost(host); }
    } restore{previous};
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    const std::filesystem::path picture = dir / "capture_0001.jpg";
    std::filesystem::copy_file(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg", picture);
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&lines](std::string_view l) { lines.emplace_back(l); });
    struct StopObserving {
        ~StopObserving() { Log::GetLogger().SetLineObserver(nullptr); }
    } stopObserving;
    const CWPDMgr::MessagePoster poster = ui::NavigatorCapturePoster();
    // A path naming no file first: nothing is attached; then the picture, from a worker
    // as the device's event thread posts it.
    for (const std::filesystem::path& path : {dir / "gone.jpg", picture})
        std::thread([&poster, client = nav->CaptureClient(), p = W(path)] {
            auto* owned = new std::wstring(p);
            if (!poster(client, CWPDMgr::kCapturedNewImage, owned))
                delete owned;
        }).join();
    ASSERT_TRUE(WaitUntil([&] { return !nav->AttachmentRows().empty(); }));
    EXPECT_EQ(AttachmentCaptions(*nav), std::vector<std::wstring>{L"capture_0001.jpg"});
    EXPECT_EQ(doc->Attachments().GetOrderedGuids(10).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(picture));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(recorder.imagesSeen, std::vector<size_t>{1});
    // The path that named no file is logged.
    const std::string missing = "ImageFilepath was empty or no file exists: " + (dir / "gone.jpg").string();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(missing) != std::string::npos; }),
              1);
    // A window that is gone takes no post.
    auto* stray = new std::wstring(W(picture));
    EXPECT_FALSE(poster(nullptr, CWPDMgr::kCapturedNewImage, stray));
    delete stray;
}


// The selected device, while it is the current item, shows light blue behind black text
// whether or not the tree has the focus; without a current item the theme's selection shows.
TEST(DeviceTree, TheCurrentItemIsPaintedLightBlueWithBlackText)
{
    struct Case {
        bool current, focused;
        bool lightBlue;
    } table[] = {{true, false, true}, {true, true, true}, {false, false, false}};
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.current) + std::to_string(c.focused));
        auto* frame = new wxFrame(nullptr, wxID_ANY, "tree", wxPoint(40, 40), wxSize(260, 160));
        auto* other = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(0, 120), wxSize(100, 30));
        auto* tree = new ui::CTreeCtrlAttachments(frame);
        tree->SetSize(0, 0, 260, 110);
        const wxTreeItemId root = tree->AddRoot("Attachments");
        const wxTreeItemId camera = tree->AppendItem(root, "Pocket Cam");
        tree->Expand(root);
        tree->SelectItem(camera);
        tree->SetCurrentItem(c.current ? camera : wxTreeItemId());
        frame->Show();
        ASSERT_TRUE(ui::test::WaitUntil([&] { return tree->IsShownOnScreen(); }));
        (c.focused ? static_cast<wxWindow*>(tree) : other)->SetFocus();
        const wxImage shot = ui::test::golden::CaptureSettled(frame);
        wxRect text;
        ASSERT_TRUE(tree->GetBoundingRect(camera, text, true));
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(frame->m_widget), &ox, &oy);
        text.Offset(tree->GetScreenPosition() - wxPoint(ox, oy));
        int light = 0, black = 0;
        for (int y = text.y + 1; y < text.GetBottom(); ++y)
            for (int x = text.x + 1; x < text.GetRight(); ++x) {
                if (x >= shot.GetWidth() || y >= shot.GetHeight())
                    continue;
                const wxColour px(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
                light += px == wxColour(213, 225, 242);
                black += px == *wxBLACK;
            }
        const int area = (text.width - 2) * (text.height - 2);
        if (c.lightBlue) {
            EXPECT_GT(light, area / 2);
            EXPECT_GT(black, 5);
        } else {
            EXPECT_LT(light, area / 10);
        }
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

TEST_F(NavigatorPane, TheDeviceTreeBrowsesForFilesAndACameraClickAttachesItsPicture)
{
    const std::filesystem::path grey = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg";
    const std::filesystem::path chosen = dir / "evidence.jpg";
    std::filesystem::copy_file(grey, chosen);
    const ScopedEnv userDir("VISTREL_USER_DIR", (dir / "user").string());  // the captures folder
    PaneCameras cameras;
    const auto& system = cameras.system;
    {
        std::ifstream in(grey, std::ios::binary);
        system->state->picture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    ui::CTreeCtrlAttachments& tree = *nav->DeviceTree();
    ASSERT_TRUE(WaitUntil([&] { return tree.IsShownOnScreen(); }));
    const wxTreeItemId root = tree.GetRootItem();
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(tree.GetItemText(root), "Attachments");
    wxTreeItemIdValue cookie;
    const wxTreeItemId browse = tree.GetFirstChild(root, cookie);
    const wxTreeItemId camera = tree.GetNextChild(root, cookie);
    ASSERT_TRUE(browse.IsOk() && camera.IsOk());
    EXPECT_EQ(tree.GetItemText(browse), "Browse");
    EXPECT_EQ(tree.GetItemText(camera), "Pocket Cam");
    // The camera is selected and opened, and takes no picture yet; it stays highlighted.
    EXPECT_EQ(tree.GetSelection(), camera);
    EXPECT_EQ(system->state->captures, 0);
    auto highlighted = [&](const wxTreeItemId& item) {
        return tree.CurrentItem() == item && tree.GetItemBackgroundColour(item) == wxColour(213, 225, 242) &&
               tree.GetItemTextColour(item) == *wxBLACK;
    };
    EXPECT_TRUE(highlighted(camera));
    // The tree sits below the attachments.
    EXPECT_GE(tree.GetPosition().y, nav->AttachmentsWindow()->GetRect().GetBottom());
    // The frame's update pass leaves the pane's windows enabled (a disabled tree takes no
    // clicks, a disabled caption shows grey).
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(tree.IsThisEnabled());
    EXPECT_TRUE(nav->FindWindow(ui::CNavigatorDialog::kFormsCaptionId)->IsThisEnabled());
    EXPECT_TRUE(nav->FormsList()->IsThisEnabled());

    // Browse opens the add-attachments dialog; the chosen file becomes an attachment
    // and nothing stays selected.
    wxTEST_DIALOG(tree.SelectItem(browse), wxExpectModal<wxFileDialog>(wxString(W(chosen))));
    EXPECT_EQ(AttachmentCaptions(*nav), std::vector<std::wstring>{L"evidence.jpg"});
    EXPECT_EQ(nav->AttachMode(), navcore::kAttachBrowse);
    EXPECT_FALSE(tree.GetSelection().IsOk());
    EXPECT_FALSE(tree.CurrentItem().IsOk());
    EXPECT_FALSE(tree.GetItemBackgroundColour(camera).IsOk());
    EXPECT_FALSE(tree.GetItemBackgroundColour(browse).IsOk());

    // Choosing the camera takes a picture; it arrives as an attachment, is shown, and
    // its transfer file goes.
    tree.SelectItem(camera);
    EXPECT_EQ(nav->AttachMode(), navcore::kAttachDevice);
    EXPECT_TRUE(highlighted(camera));
    ASSERT_TRUE(WaitUntil([&] { return nav->AttachmentRows().size() == 2; }));
    EXPECT_EQ(system->state->captures, 1);
    const navcore::NavRow captured = nav->AttachmentRows()[1];
    EXPECT_EQ(captured.caption.rfind(L"IMG_0001", 0), 0u) << Unicode::ToUtf8(captured.caption);
    EXPECT_EQ(frame->GetActiveItemId(), captured.id);
    EXPECT_EQ(nav->SelectedAttachmentRow(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "user" / "Captures"));

    // The camera unplugged: the tree empties and hides, the attachments stay.
    system->plugged = false;
    nav->OnDeviceChange();
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_FALSE(tree.IsShown());
    EXPECT_EQ(nav->AttachmentRows().size(), 2u);
}

TEST_F(NavigatorPane, ACameraPluggedInOrOutWhileRunningRebuildsTheTree)
{
    PaneCameras cameras;
    const auto& system = cameras.system;
    CWPDMgr& devices = cameras.devices;
    system->plugged = false;
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    ui::CTreeCtrlAttachments& tree = *nav->DeviceTree();
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_FALSE(tree.IsShown());

    // The device watcher's thread reports each change; the pane rebuilds on its own.
    auto fromWatcher = [&](bool plugged) {
        system->plugged = plugged;
        std::thread([&devices, plugged] { plugged ? devices.OnDeviceArrival() : devices.OnDeviceChange(); }).join();
    };
    fromWatcher(true);
    ASSERT_TRUE(WaitUntil([&] { return tree.IsShown() && tree.GetCount() == 3; }));
    wxTreeItemIdValue cookie;
    tree.GetFirstChild(tree.GetRootItem(), cookie);
    const wxTreeItemId camera = tree.GetNextChild(tree.GetRootItem(), cookie);
    EXPECT_EQ(tree.GetItemText(camera), "Pocket Cam");
    // The camera is opened and takes no picture.
    EXPECT_TRUE(devices.IsRegistered());
    EXPECT_EQ(system->state->captures, 0);

    fromWatcher(false);
    ASSERT_TRUE(WaitUntil([&] { return !tree.IsShown(); }));
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_FALSE(devices.IsRegistered());

    // A pane whose frame is gone is told nothing more.
    *frame->GetDocumentSlot() = nullptr;
    frame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return ui::CUiFrame::Frames().empty(); }));
    fromWatcher(true);
    wxYield();
}

TEST_F(NavigatorPane, TheAttachmentCommandAddsTheChosenFiles)
{
    if (!doc_test::HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    const std::filesystem::path grey = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg";
    const std::filesystem::path photo = dir / "scene photo.jpg", notes = dir / "notes.txt", pipe = dir / "pipe.jpg";
    std::filesystem::copy_file(grey, photo);
    std::ofstream(notes, std::ios::binary) << "witness statement";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    doc = FixtureCase();
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    doc->SetModifiedFlag(false);

    // Cancel adds nothing and leaves the case unmodified.
    wxTEST_DIALOG(frame->OnCommand(40634), wxExpectDismissableModal<wxFileDialog>(wxID_CANCEL));
    EXPECT_TRUE(nav->AttachmentRows().empty());
    EXPECT_FALSE(doc->IsModified());

    // The command's dialog: the chosen file is added and listed.
    wxTEST_DIALOG(frame->OnCommand(40634), wxExpectModal<wxFileDialog>(wxString(W(notes))));
    EXPECT_EQ(AttachmentCaptions(*nav), std::vector<std::wstring>{L"notes.txt"});
    EXPECT_TRUE(doc->IsModified());

    // Several files in one call, in the dialog's order; what names no regular file is
    // refused with the file-open message and the rest still added.
    const struct {
        std::vector<std::filesystem::path> paths;
        bool added;
        size_t refused;
    } cases[] = {
        {{pipe}, false, 1},
        {{dir.path(), dir / "missing.pdf"}, false, 2},
        {{photo, pipe, notes}, true, 1},
    };
    for (const auto& c : cases) {
        boxes.clear();
        std::vector<std::wstring> paths;
        for (const auto& p : c.paths)
            paths.push_back(W(p));
        EXPECT_EQ(ui::kAttachmentsAddDlg::AddFiles(*doc, paths), c.added);
        ASSERT_EQ(boxes.size(), c.refused);
        for (const auto& [text, type] : boxes) {
            EXPECT_EQ(text.rfind(L"File open error: ", 0), 0u) << Unicode::ToUtf8(text);
            EXPECT_EQ(type, 0x10u);
        }
    }
    nav->RefreshNavigatorAttachments();
    EXPECT_EQ(AttachmentCaptions(*nav),
              (std::vector<std::wstring>{L"scene photo.jpg", L"notes.txt", L"notes.txt"}));

    // The saved case holds the text file's bytes twice, in attachment storages.
    const std::filesystem::path saved = dir / "case.vqs";
    ASSERT_TRUE(doc->OnSaveDocument(W(saved))) << Unicode::ToUtf8(doc->ErrorText());
    const std::string out = doc_test::RunPython(
        "import olefile, sys\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "print(sum(ole.openstream(e).read() == b'witness statement' for e in ole.listdir() if e[-1] == 'Contents' and len(e) == 3))\n",
        "'" + saved.string() + "'");
    EXPECT_EQ(out.substr(0, 1), "2") << out;
}

TEST_F(NavigatorPane, TheAttachmentDialogStartsInTheEvidenceFolderWhenItExists)
{
    doc = FixtureCase();
    const struct {
        std::wstring folder;
        bool startsThere;
    } cases[] = {{W(dir.path()), true}, {W(dir.path() / "absent"), false}, {L"", false}};
    for (const auto& c : cases) {
        ui::kAttachmentsAddDlg dialog(*doc, nullptr, c.folder);
        EXPECT_EQ(dialog.Dialog().GetDirectory(), c.startsThere ? wxString(c.folder) : wxString())
            << Unicode::ToUtf8(c.folder);
        EXPECT_EQ(dialog.Dialog().GetMessage(), "Add Attachments");
        EXPECT_TRUE(dialog.Dialog().HasFlag(wxFD_MULTIPLE));
    }
    // The file types: all files, images, PDF, audio, video; list separators of either kind.
    EXPECT_EQ(ui::PatternListToWildcard(L"*.adts, *.adt; *.aac;; "), L"*.adts;*.adt;*.aac");
}

} // namespace

// The attachments panel is an icon window over the attachments' navigation scene: its
// items keep their places, show their tooltips, and a press and release on one selects
// it in the scene and shows it; the pane's highlight scrolls an item into view.
TEST_F(NavigatorPane, TheAttachmentsPanelIsAnIconWindowOverItsScene)
{
    doc = FixtureCase();
    std::vector<std::wstring> guids = AddPictures(6);
    ASSERT_EQ(guids.size(), 6u);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    nav->SyncWithActiveItem(true);
    auto* icons = dynamic_cast<ui::kWndIcons*>(wxWindow::FindWindowByName("WndNavAttachments", nav));
    ASSERT_NE(icons, nullptr);
    kDrawing* scene = icons->GetIconDrawing();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(icons->layoutIcons);
    EXPECT_TRUE(icons->showToolTips);
    ASSERT_TRUE(WaitUntil([&] { return icons->IsShownOnScreen() && icons->GetClientSize().y > 0; }));
    ASSERT_EQ(nav->AttachmentRows().size(), guids.size());

    // The first item starts at the window's top.
    const wxRect first = nav->AttachmentRowRect(0);
    EXPECT_GE(first.y, 0);
    EXPECT_LT(first.y, 8);

    // A click on the second item: selected in the scene, shown by the frame.
    const wxRect second = nav->AttachmentRowRect(1);
    ASSERT_GT(second.height, 0);
    const POINT at{second.x + second.width / 2, second.y + second.height / 2};
    icons->MouseCall(MouseKind::LeftDown, ui::canvas::MK_LBUTTON, at);
    icons->MouseCall(MouseKind::LeftUp, 0, at);
    EXPECT_EQ(nav->SelectedAttachmentRow(), 1);
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientAttachment);
    EXPECT_EQ(frame->GetActiveItemId(), nav->AttachmentRows()[1].id);

    // The last item highlighted when it lies below the window: scrolled into view.
    icons->SetSize(icons->GetSize().x, first.height + 4);
    const int last = int(guids.size()) - 1;
    ASSERT_GT(nav->AttachmentRowRect(last).GetBottom(), icons->GetClientSize().y);
    nav->SelectAttachmentItem(nav->AttachmentRows()[size_t(last)].id);
    EXPECT_EQ(nav->SelectedAttachmentRow(), last);
    EXPECT_LE(nav->AttachmentRowRect(last).GetBottom(), icons->GetClientSize().y);
    EXPECT_GT(icons->GetScrollPosition(), 0);
    // And the first again: back at the top.
    nav->SelectAttachmentItem(nav->AttachmentRows()[0].id);
    EXPECT_GE(nav->AttachmentRowRect(0).y, 0);
}

// Moving an attachment rebuilds the panel where the user had scrolled it.
TEST_F(NavigatorPane, MovingAnAttachmentKeepsThePanelScrolled)
{
    // The photo form is refreshed with the pictures in their new order.
    struct PhotoFormRecorder : kPrintBookHost {
        std::vector<std::vector<std::wstring>> ordersSeen;
        std::wstring UpdatePhotoForm(kWrkBk&, CDossekDoc* caseDocument) override
        {
            if (caseDocument)
                ordersSeen.push_back(caseDocument->Attachments().GetOrderedGuids(10));
            return {};
        }
    } recorder;
    kPrintBookHost* previous = SetPrintBookHost(&recorder);
    struct Restore {
        kPrintBookHost* host;
        ~Restore() { SetPrintBookHost(host); }
    } restore{previous};
    doc = FixtureCase();
    std::vector<std::wstring> guids = AddPictures(5);
    ASSERT_EQ(guids.size(), 5u);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    nav->SyncWithActiveItem(true);
    ui::kWndIcons* icons = nav->AttachmentsWindow();
    ASSERT_TRUE(icons);
    nav->SetSize(nav->GetSize().x, 260);
    nav->RecalcLayout();
    ASSERT_TRUE(WaitUntil([&] { return icons->IsShownOnScreen() && icons->GetClientSize().y > 0; }));
    // The last one shown: the panel scrolls down to it.
    frame->ActivateAttachment(guids.back());
    nav->SyncWithActiveItem(false);
    const int scrolled = icons->GetSDC().WorldToDeviceY(0);
    ASSERT_LT(scrolled, 0);
    ASSERT_TRUE(nav->IsCommandEnabled(40030));
    recorder.ordersSeen.clear();
    ASSERT_TRUE(nav->RunCommand(40030));
    EXPECT_EQ(nav->AttachmentRows()[guids.size() - 2].id, guids.back());
    ASSERT_EQ(recorder.ordersSeen.size(), 1u);
    EXPECT_EQ(recorder.ordersSeen[0][guids.size() - 2], guids.back());
    EXPECT_EQ(icons->GetSDC().WorldToDeviceY(0), scrolled);
    EXPECT_EQ(nav->SelectedAttachmentRow(), int(guids.size()) - 2);
}

// Deleting an attachment from a scrolled panel shows its successor and leaves the panel
// where it was scrolled; the last of several gives way to the one before it.
TEST_F(NavigatorPane, DeletingAnAttachmentKeepsThePanelScrolled)
{
    doc = FixtureCase();
    std::vector<std::wstring> guids = AddPictures(8);
    ASSERT_EQ(guids.size(), 8u);
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    nav->SyncWithActiveItem(true);
    ui::kWndIcons* icons = nav->AttachmentsWindow();
    ASSERT_TRUE(icons);
    nav->SetSize(nav->GetSize().x, 260);
    nav->RecalcLayout();
    ASSERT_TRUE(WaitUntil([&] { return icons->IsShownOnScreen() && icons->GetClientSize().y > 0; }));
    // The fifth shown, scrolled to the top of the panel.
    frame->ActivateAttachment(guids[4]);
    nav->SyncWithActiveItem(false);
    icons->ScrollBy(2 - nav->AttachmentRowRect(4).y);
    icons->UpdateScrollPos();
    const int scrolled = icons->GetSDC().WorldToDeviceY(0);
    ASSERT_LT(scrolled, 0);
    ASSERT_TRUE(nav->RunCommand(40046));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(frame->GetActiveItemId(), guids[5]);
    EXPECT_EQ(nav->AttachmentRows().size(), guids.size() - 1);
    EXPECT_EQ(icons->GetSDC().WorldToDeviceY(0), scrolled);
    EXPECT_EQ(nav->SelectedAttachmentRow(), 4);
    // The last one: the one before it is shown.
    frame->ActivateAttachment(guids.back());
    nav->SyncWithActiveItem(false);
    ASSERT_TRUE(nav->RunCommand(40046));
    EXPECT_EQ(frame->GetActiveItemId(), guids[6]);
    EXPECT_EQ(nav->SelectedAttachmentRow(), int(guids.size()) - 3);
}

// Rename offers an attachment's name without its extension and stores the entered name
// with it; the File path keeps its folder (so do the picture's and the wrapped file's).
// A name with no extension takes the File path's; names in use are allowed.
TEST_F(NavigatorPane, RenamingAnAttachmentKeepsItsExtensionAndFolder)
{
    const std::filesystem::path grey = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg";
    std::filesystem::copy_file(grey, dir / "a.jpg");
    std::filesystem::copy_file(grey, dir / "b.jpg");
    std::ofstream(dir / "notes.txt", std::ios::binary) << "witness statement";
    doc = FixtureCase();
    std::map<std::wstring, std::wstring> guidOf;
    for (const char* name : {"a.jpg", "b.jpg", "notes.txt"}) {
        std::wstring guid;
        ASSERT_EQ(doc->Attachments_AddSingleItem(W(dir / name), guid, -1, false), 1);
        guidOf[Unicode::FromUtf8(name)] = guid;
    }
    ui::kMainFrm* frame = ShowFrame(*doc);
    ui::CNavigatorDialog* nav = Navigator(*frame);
    ASSERT_TRUE(nav);
    struct Case {
        const wchar_t* attachment;
        const wchar_t* sceneName; // set before the rename; null keeps it
        const wchar_t* offered;
        const wchar_t* entered;
        const wchar_t* stored;
    };
    for (const Case& c : {Case{L"a.jpg", nullptr, L"a", L"front door", L"front door.jpg"},
                          Case{L"b.jpg", nullptr, L"b", L"front door", L"front door.jpg"},
                          Case{L"notes.txt", nullptr, L"notes", L"minutes", L"minutes.txt"},
                          Case{L"notes.txt", L"statement", L"statement", L"summary", L"summary.txt"}}) {
        SCOPED_TRACE(Unicode::ToUtf8(c.entered));
        kWrkBk* attachment = doc->Attachments().FindByGuid(guidOf[c.attachment]);
        ASSERT_TRUE(attachment);
        kDrawing* scene = attachment->GetSceneAt(0);
        if (c.sceneName)
            scene->SetName(c.sceneName);
        frame->ActivateAttachment(guidOf[c.attachment]);
        boxes.clear();
        renameOffers.clear();
        renameAnchors.clear();
        renameAnswers = {c.entered};
        ASSERT_TRUE(nav->RunCommand(40061));
        EXPECT_EQ(renameOffers, std::vector<std::wstring>{c.offered});
        // Beside the attachment's icon, reaching past the panel.
        ui::kWndIcons* icons = nav->AttachmentsWindow();
        ASSERT_EQ(renameAnchors.size(), 1u);
        const int row = nav->SelectedAttachmentRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(renameAnchors[0].GetTopLeft(), icons->ClientToScreen(nav->AttachmentRowRect(row).GetTopLeft()));
        EXPECT_EQ(renameAnchors[0].GetRight(), icons->GetScreenRect().GetRight() + 10);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(scene->GetName(), c.stored);
        const std::wstring path = W(dir.path() / c.stored);
        EXPECT_EQ(attachment->GetProperty(8), path);
        if (kLayer* image = scene->FindLayer(L"Image")) {
            ASSERT_FALSE(image->GetShapes().Shapes().empty());
            EXPECT_EQ(image->GetShapes().Shapes().front()->GetProperty(8), path);
        } else {
            auto* wrap = dynamic_cast<kStrmWrapDrawing*>(scene);
            ASSERT_TRUE(wrap);
            EXPECT_EQ(wrap->GetPath(), path);
        }
        EXPECT_EQ(frame->GetActiveItemId(), guidOf[c.attachment]);
    }
    EXPECT_TRUE(doc->IsModified());
}
