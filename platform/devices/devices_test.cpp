// libgphoto2 with no hardware: detection runs, and a folder served as a camera
// ("Directory Browse") lists its files and gives them back byte for byte.
#include "platform/devices/camera.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

TEST(Devices, DetectionRunsWithoutCameras)
{
    auto sys = devices::MakeGphotoSystem();
    std::vector<devices::CameraInfo> cams;
    sys->ListCameras(cams);
    for (const auto& c : cams)
        EXPECT_FALSE(c.id.empty());
    std::unique_ptr<devices::Camera> cam;
    EXPECT_LT(sys->Open("usb:999,999", cam), 0);
    EXPECT_FALSE(cam);
}

TEST(Devices, FolderServedAsCamera)
{
    TempDir dir("camera_folder");
    std::vector<uint8_t> bytes(700000);
    std::mt19937 rng(3);
    for (auto& b : bytes)
        b = uint8_t(rng());
    std::ofstream(dir.path() / "IMG_0001.JPG", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream(dir.path() / "empty.jpg", std::ios::binary);

    const std::string port = "disk:" + dir.path().string();
    auto sys = devices::MakeGphotoSystem({{port, "Directory Browse"}});
    std::vector<devices::CameraInfo> cams;
    ASSERT_EQ(sys->ListCameras(cams), 0);
    ASSERT_FALSE(cams.empty());
    EXPECT_EQ(cams.back().model, "Directory Browse");

    std::unique_ptr<devices::Camera> cam;
    ASSERT_EQ(sys->Open(port, cam), 0) << devices::ResultText(sys->Open(port, cam));
    EXPECT_FALSE(cam->CanCaptureImage());
    std::vector<std::string> names;
    ASSERT_EQ(cam->ListFiles("/", names), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), "IMG_0001.JPG"), names.end());

    for (const auto& [name, want] : {std::pair{std::string("IMG_0001.JPG"), bytes}, {std::string("empty.jpg"), {}}}) {
        std::unique_ptr<devices::FileStream> s;
        ASSERT_EQ(cam->OpenFile("/", name, s), 0);
        std::vector<uint8_t> got, chunk(65536);
        size_t n = 0;
        do {
            ASSERT_EQ(s->Read(chunk.data(), chunk.size(), n), 0);
            got.insert(got.end(), chunk.begin(), chunk.begin() + long(n));
        } while (n);
        EXPECT_EQ(got, want) << name;
    }
    // A capture cannot be made by this driver; it says so.
    EXPECT_LT(cam->TriggerCapture(), 0);
    std::unique_ptr<devices::FileStream> s;
    EXPECT_LT(cam->OpenFile("/", "missing.jpg", s), 0);
}

TEST(Devices, RemovalMonitorStartsOrDeclines)
{
    devices::RemovalMonitor mon;
    // In a container without udev's netlink socket it declines; either way Stop is clean.
    mon.Start([] {});
    mon.Stop();
    mon.Stop();
}
