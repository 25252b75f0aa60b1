// The camera manager over a fake camera (capture, events, names, failures) and over a
// folder that libgphoto2 serves as a camera.
#include "capture/wpd_mgr.h"
#include "core/log.h"
#include "platform/win32/unicode.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace {

struct FakeFile {
    std::vector<uint8_t> bytes;
    size_t failAfter = SIZE_MAX;  // a read failure once this many bytes were given
};

class FakeStream : public devices::FileStream {
public:
    explicit FakeStream(FakeFile f) : m_file(std::move(f)) {}
    int Read(uint8_t* buf, size_t n, size_t& got) override
    {
        got = 0;
        if (m_pos >= m_file.failAfter)
            return devices::kIoError;
        got = std::min({n, m_file.bytes.size() - m_pos, m_file.failAfter - m_pos});
        std::memcpy(buf, m_file.bytes.data() + m_pos, got);
        m_pos += got;
        return devices::kOk;
    }
    size_t OptimalChunk() const override { return 1000; }

private:
    FakeFile m_file;
    size_t m_pos = 0;
};

struct FakeState {
    std::map<std::string, FakeFile> files;  // "folder/name"
    std::deque<devices::CameraEvent> events;
    std::string captureFolder = "/store_00010001/DCIM";
    std::string captureName = "IMG_0001.JPG";
    int opened = 0;
};

class FakeCamera : public devices::Camera {
public:
    FakeCamera(devices::CameraInfo info, bool capture, std::shared_ptr<FakeState> s)
        : m_info(std::move(info)), m_capture(capture), m_s(std::move(s))
    {
    }
    const devices::CameraInfo& Info() const override { return m_info; }
    bool CanCaptureImage() const override { return m_capture; }
    int TriggerCapture() override
    {
        if (!m_capture)
            return devices::kNotSupported;
        m_s->events.push_back({devices::CameraEvent::Kind::FileAdded, m_s->captureFolder, m_s->captureName});
        return devices::kOk;
    }
    int WaitForEvent(int, devices::CameraEvent& e) override
    {
        e = {};
        if (!m_s->events.empty()) {
            e = m_s->events.front();
            m_s->events.pop_front();
        }
        return devices::kOk;
    }
    int OpenFile(const std::string& folder, const std::string& name, std::unique_ptr<devices::FileStream>& s) override
    {
        auto it = m_s->files.find((folder == "/" ? "" : folder) + "/" + name);
        if (it == m_s->files.end())
            return devices::kError;
        s = std::make_unique<FakeStream>(it->second);
        return devices::kOk;
    }
    int ListFiles(const std::string&, std::vector<std::string>&) override { return devices::kOk; }

private:
    devices::CameraInfo m_info;
    bool m_capture;
    std::shared_ptr<FakeState> m_s;
};

class FakeSystem : public devices::CameraSystem {
public:
    std::vector<std::pair<devices::CameraInfo, bool>> cams;
    std::shared_ptr<FakeState> state = std::make_shared<FakeState>();
    std::set<std::string> failOpen;
    int ListCameras(std::vector<devices::CameraInfo>& out) override
    {
        out.clear();
        for (auto& c : cams)
            out.push_back(c.first);
        return devices::kOk;
    }
    int Open(const std::string& id, std::unique_ptr<devices::Camera>& cam) override
    {
        for (auto& c : cams)
            if (c.first.id == id && !failOpen.count(id)) {
                ++state->opened;
                cam = std::make_unique<FakeCamera>(c.first, c.second, state);
                return devices::kOk;
            }
        return devices::kError;
    }
};

class FakeTree : public IDeviceTree {
public:
    bool HasWindow() const override { return true; }
    DeviceTreeItem InsertItem(const std::wstring& text, DeviceTreeItem) override
    {
        items.push_back(text);
        return items.size();
    }
    std::vector<std::wstring> items;
};

class SameItemTree : public IDeviceTree {
public:
    bool HasWindow() const override { return true; }
    DeviceTreeItem InsertItem(const std::wstring&, DeviceTreeItem) override { return 7; }
};

// Messages posted to the client, with their paths.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, std::wstring>> got;
    CWPDMgr::MessagePoster Poster()
    {
        return [this](CWPDMgr::ClientWindow, uint32_t msg, std::wstring* path) {
            std::unique_ptr<std::wstring> owned(path);
            std::lock_guard l(m);
            got.emplace_back(msg, *owned);
            cv.notify_all();
            return true;
        };
    }
    bool WaitFor(size_t n)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return got.size() >= n; });
    }
    // Two pictures taken one after the other, then a device change; both arrived.
    void CaptureTwice(CWPDMgr& mgr, devices::Camera* cam)
    {
        mgr.SetClient(this, CWPDMgr::kCapturedNewImage);
        ASSERT_EQ(mgr.InitiateCapture(cam), S_OK);
        ASSERT_TRUE(WaitFor(1));
        ASSERT_EQ(mgr.InitiateCapture(cam), S_OK);
        ASSERT_TRUE(WaitFor(2));
        mgr.OnDeviceChange();
        ASSERT_EQ(got.size(), 2u);
    }
};

// Points the product data folder at a temporary folder, and the log at a file there.
class CaptureFolder {
public:
    CaptureFolder() : m_dir("wpd_user")
    {
        if (const char* old = std::getenv("VISTREL_USER_DIR"))
            m_old = old;
        ::setenv("VISTREL_USER_DIR", m_dir.path().c_str(), 1);
        Log::GetLogger().InitLogFile(Unicode::FromUtf8((m_dir.path() / "log").string()), 0, L"wpd");
    }
    ~CaptureFolder()
    {
        Log::GetLogger().Close();
        if (m_old)
            ::setenv("VISTREL_USER_DIR", m_old->c_str(), 1);
        else
            ::unsetenv("VISTREL_USER_DIR");
    }
    std::string Captures() const { return Unicode::ToUtf8(CWPDMgr::GetCapturesFolder()); }
    std::string Log()
    {
        Log::GetLogger().Flush();
        std::ifstream f(Unicode::ToUtf8(Log::GetLogger().GetLogFilePath()));
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(WpdMgr, TreeListsOnlyCamerasThatTakeStills)
{
    CaptureFolder folder;
    auto sys = std::make_shared<FakeSystem>();
    sys->cams = {{{"usb:001,002", "Camera A"}, true}, {{"usb:001,003", "Media player"}, false}};
    CWPDMgr mgr(sys);
    EXPECT_TRUE(mgr.Initialize());  // removals watched, or logged as not watchable
    FakeTree tree;
    DeviceMap map{{99, L"stale"}};
    mgr.PopulateTree(&tree, 0, map);
    EXPECT_EQ(tree.items, std::vector<std::wstring>{L"Camera A"});
    EXPECT_EQ(map, (DeviceMap{{1, L"usb:001,002"}}));
    EXPECT_EQ(mgr.GetDeviceCount(), 1);
    EXPECT_NE(folder.Log().find("Device does not support image capture: Media player"), std::string::npos);
    // A second refresh of the cleared tree gives the same items and map.
    tree.items.clear();
    mgr.PopulateTree(&tree, 0, map);
    EXPECT_EQ(tree.items, std::vector<std::wstring>{L"Camera A"});
    EXPECT_EQ(map, (DeviceMap{{1, L"usb:001,002"}}));
    // A tree that hands back an item already in the map keeps the first entry and logs the name.
    {
        auto two = std::make_shared<FakeSystem>();
        two->cams = {{{"usb:003,001", "Cam 1"}, true}, {{"usb:003,002", "Cam 2"}, true}};
        CWPDMgr pair(two);
        SameItemTree same;
        DeviceMap one;
        pair.PopulateTree(&same, 0, one);
        EXPECT_EQ(one, (DeviceMap{{7, L"usb:003,001"}}));
        EXPECT_NE(folder.Log().find("Unable to create DeviceMap entry for: Cam 2"), std::string::npos);
    }
    // Selection does not filter by category; an empty id takes the first.
    ASSERT_NE(mgr.GetDeviceForIdAndSet(L"usb:001,003"), nullptr);
    EXPECT_EQ(mgr.GetDeviceForIdAndSet(L"")->Info().model, "Camera A");
    // Selecting the current camera again keeps its registration and never opens it twice
    // (the walk opens the other device only).
    const int opened = sys->state->opened;
    EXPECT_TRUE(mgr.IsRegistered());
    mgr.GetDeviceForIdAndSet(L"usb:001,002");
    EXPECT_EQ(sys->state->opened, opened + 1);
    EXPECT_TRUE(mgr.IsRegistered());
    // Removal drops it.
    mgr.OnDeviceChange();
    EXPECT_FALSE(mgr.IsRegistered());

    // A camera that does not open is passed over: an empty id takes the first that opens.
    auto broken = std::make_shared<FakeSystem>();
    broken->cams = {{{"usb:002,001", "Broken"}, true}, {{"usb:002,002", "Camera B"}, true}};
    broken->failOpen = {"usb:002,001"};
    CWPDMgr second(broken);
    devices::Camera* b = second.GetDeviceForIdAndSet(L"");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Info().model, "Camera B");
    EXPECT_NE(folder.Log().find("Unable to open DeviceId: usb:002,001"), std::string::npos);

    auto none = std::make_shared<FakeSystem>();
    CWPDMgr empty(none);
    EXPECT_EQ(empty.GetDeviceCount(), 0);
    EXPECT_EQ(empty.GetDeviceForIdAndSet(L""), nullptr);
    EXPECT_NE(folder.Log().find("PortableDeviceManager::GetDevices Failed or no portable devices were found"),
              std::string::npos);
}

TEST(WpdMgr, CaptureTransfersAndPostsThePathOnce)
{
    CaptureFolder folder;
    auto sys = std::make_shared<FakeSystem>();
    sys->cams = {{{"usb:001,002", "Camera A"}, true}};
    std::vector<uint8_t> jpeg(5000);
    std::iota(jpeg.begin(), jpeg.end(), uint8_t(0));
    sys->state->files["/store_00010001/DCIM/IMG_0001.JPG"] = {jpeg};
    CWPDMgr mgr(sys);
    Inbox inbox;
    mgr.SetMessagePoster(inbox.Poster());
    devices::Camera* cam = mgr.GetDeviceForIdAndSet(L"usb:001,002");
    ASSERT_NE(cam, nullptr);
    // Two pictures of the same name: the second gets a file of its own.
    ASSERT_NO_FATAL_FAILURE(inbox.CaptureTwice(mgr, cam));
    EXPECT_EQ(inbox.got[0].first, 1881u);
    EXPECT_EQ(inbox.got[0].second, Unicode::FromUtf8(folder.Captures() + "/IMG_0001.JPG"));
    EXPECT_EQ(inbox.got[1].second, Unicode::FromUtf8(folder.Captures() + "/IMG_0001_1.JPG"));
    EXPECT_EQ(ReadAll(folder.Captures() + "/IMG_0001.JPG"), jpeg);
    EXPECT_EQ(ReadAll(folder.Captures() + "/IMG_0001_1.JPG"), jpeg);
}

TEST(WpdMgr, NamesEmptyObjectsFailuresAndNoClient)
{
    CaptureFolder folder;
    auto sys = std::make_shared<FakeSystem>();
    sys->cams = {{{"usb:1", "Camera A"}, true}};
    auto& files = sys->state->files;
    files["/DCIM/"] = {{1, 2, 3}};                       // no file name
    files["/DCIM/..\\..\\user.ini"] = {{4, 5}};          // folder parts in the name
    files["/DCIM/empty.jpg"] = {{}};                     // 0 bytes
    files["/DCIM/broken.jpg"] = {std::vector<uint8_t>(3000, 7), 1500};
    CWPDMgr mgr(sys);
    Inbox inbox;
    mgr.SetMessagePoster(inbox.Poster());
    devices::Camera* cam = mgr.GetDeviceForIdAndSet(L"usb:1");
    ASSERT_NE(cam, nullptr);
    mgr.UnregisterForEventNotifications();  // events are driven by hand here

    const std::string dir = folder.Captures();
    EXPECT_EQ(mgr.TransferContentFromDevice(*cam, L"/DCIM/"), S_OK);
    EXPECT_EQ(mgr.GetLastTransferPath(), Unicode::FromUtf8(dir + "/_DCIM_.data"));
    EXPECT_EQ(ReadAll(dir + "/_DCIM_.data"), (std::vector<uint8_t>{1, 2, 3}));

    EXPECT_EQ(mgr.TransferContentFromDevice(*cam, L"/DCIM/..\\..\\user.ini"), S_OK);
    EXPECT_EQ(ReadAll(dir + "/user.ini"), (std::vector<uint8_t>{4, 5}));

    EXPECT_EQ(mgr.TransferContentFromDevice(*cam, L"/DCIM/empty.jpg"), S_OK);
    EXPECT_TRUE(std::filesystem::exists(dir + "/empty.jpg"));
    EXPECT_EQ(std::filesystem::file_size(dir + "/empty.jpg"), 0u);

    // No client window: the file is written and the line logged.
    EXPECT_EQ(mgr.OnEvent(L"/DCIM/empty.jpg"), S_OK);
    EXPECT_TRUE(std::filesystem::exists(dir + "/empty_1.jpg"));
    EXPECT_NE(folder.Log().find("A response was requested but no client window was registered"), std::string::npos);

    // A failure mid-copy leaves the partial file and sends nothing.
    mgr.SetClient(&inbox, CWPDMgr::kCapturedNewImage);
    EXPECT_LT(mgr.OnEvent(L"/DCIM/broken.jpg"), 0);
    EXPECT_EQ(std::filesystem::file_size(dir + "/broken.jpg"), 1500u);
    EXPECT_TRUE(inbox.got.empty());
    EXPECT_NE(folder.Log().find("bytes from the source stream - hr: "), std::string::npos);
    // An object the device does not have.
    EXPECT_LT(mgr.OnEvent(L"/DCIM/missing.jpg"), 0);
    EXPECT_TRUE(inbox.got.empty());
    // The response posts once with the path.
    EXPECT_EQ(mgr.OnEvent(L"/DCIM/empty.jpg"), S_OK);
    ASSERT_EQ(inbox.got.size(), 1u);
    EXPECT_EQ(inbox.got[0].second, Unicode::FromUtf8(dir + "/empty_2.jpg"));

    mgr.OnDeviceChange();
    EXPECT_LT(mgr.OnEvent(L"/DCIM/empty.jpg"), 0);
    EXPECT_NE(folder.Log().find("No Windows Portable Device available."), std::string::npos);
}

// A file of n pseudo-random bytes; its bytes.
static std::vector<uint8_t> WriteNoise(const std::filesystem::path& path, size_t n, unsigned seed)
{
    std::vector<uint8_t> bytes(n);
    std::mt19937 rng(seed);
    for (auto& b : bytes)
        b = uint8_t(rng());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(n));
    return bytes;
}

TEST(WpdMgr, FolderServedAsCameraTransfersByteForByte)
{
    CaptureFolder folder;
    TempDir cameraDir("camera_disk");
    const std::vector<uint8_t> bytes = WriteNoise(cameraDir.path() / "IMG_0042.JPG", 300000, 5);
    const std::string port = "disk:" + cameraDir.path().string();
    std::shared_ptr<devices::CameraSystem> sys = devices::MakeGphotoSystem({{port, "Directory Browse"}});
    CWPDMgr mgr(sys);
    // It cannot capture, so it is not in the tree; it can still be selected.
    EXPECT_EQ(mgr.GetDeviceCount(), 0);
    devices::Camera* cam = mgr.GetDeviceForIdAndSet(Unicode::FromUtf8(port));
    ASSERT_NE(cam, nullptr);
    EXPECT_LT(mgr.InitiateCapture(cam), 0);
    EXPECT_EQ(mgr.TransferContentFromDevice(*cam, L"/IMG_0042.JPG"), S_OK);
    EXPECT_EQ(ReadAll(folder.Captures() + "/IMG_0042.JPG"), bytes);
}

// libgphoto2's own PTP driver over the build's test camera (a port library answering
// the still-image protocol from a folder, loaded through IOLIBS): found, opened,
// triggered, and each picture transferred byte for byte and posted once. The folder's
// pictures are taken in name order: a large one, then an empty one.
TEST(WpdMgr, APtpCameraOnAUsbPortTakesPicturesThatArriveAsTheirFiles)
{
    CaptureFolder folder;
    TempDir pictures("camera_roll");
    const std::vector<uint8_t> large = WriteNoise(pictures.path() / "a.jpg", 300001, 7);
    WriteNoise(pictures.path() / "b.jpg", 0, 0);
    const std::string portDir = std::string(VISTREL_BINARY_DIR) + "/bin/camera-ports";
    if (!std::filesystem::exists(portDir + "/vistrel_test_camera.so"))
        GTEST_SKIP() << "the test camera is not built here (fuzz builds)";
    const ScopedEnv ports("IOLIBS", portDir);
    const ScopedEnv roll("VISTREL_TEST_CAMERA_DIR", pictures.path().string());

    CWPDMgr mgr(devices::MakeGphotoSystem());
    Inbox inbox;
    mgr.SetMessagePoster(inbox.Poster());
    ASSERT_EQ(mgr.GetDeviceCount(), 1);
    devices::Camera* cam = mgr.GetDeviceForIdAndSet(L"");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->Info().id, "usb:001,001");
    EXPECT_TRUE(CWPDMgr::SupportsFunctionalCategory(cam));
    ASSERT_NO_FATAL_FAILURE(inbox.CaptureTwice(mgr, cam));
    EXPECT_EQ(inbox.got[0].second, Unicode::FromUtf8(folder.Captures() + "/a.jpg"));
    EXPECT_EQ(inbox.got[1].second, Unicode::FromUtf8(folder.Captures() + "/b.jpg"));
    EXPECT_EQ(ReadAll(folder.Captures() + "/a.jpg"), large);
    EXPECT_TRUE(ReadAll(folder.Captures() + "/b.jpg").empty());
}
