#pragma once
// Cameras connected to the computer, behind interfaces that tests replace with fakes:
// list them, open one, tell whether it takes stills, trigger a capture, wait for its
// events and read a file in chunks. The libgphoto2 implementation is not thread-safe:
// its users serialise the calls on one camera system.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devices {

// Results: 0 success, negative a libgphoto2 error code.
constexpr int kOk = 0;
constexpr int kError = -1;
constexpr int kNotSupported = -6;
constexpr int kIoError = -7;
constexpr int kTimeout = -10;

struct CameraInfo {
    std::string id;     // the port, unique while the camera is connected ("usb:001,004")
    std::string model;  // the friendly name
};

struct CameraEvent {
    enum class Kind { Timeout, FileAdded, Other };
    Kind kind = Kind::Timeout;
    std::string folder;
    std::string name;
};

// A file's bytes, read front to back.
class FileStream {
public:
    virtual ~FileStream() = default;
    // Up to `size` bytes into buf; got = 0 at the end.
    virtual int Read(uint8_t* buf, size_t size, size_t& got) = 0;
    // The transfer size the device prefers.
    virtual size_t OptimalChunk() const { return 256 * 1024; }
};

class Camera {
public:
    virtual ~Camera() = default;
    virtual const CameraInfo& Info() const = 0;
    virtual bool CanCaptureImage() const = 0;
    // Takes a picture; its file becomes a file-added event.
    virtual int TriggerCapture() = 0;
    virtual int WaitForEvent(int timeoutMs, CameraEvent& event) = 0;
    virtual int OpenFile(const std::string& folder, const std::string& name, std::unique_ptr<FileStream>& stream) = 0;
    // Files of a folder (not recursive).
    virtual int ListFiles(const std::string& folder, std::vector<std::string>& names) = 0;
};

class CameraSystem {
public:
    virtual ~CameraSystem() = default;
    virtual int ListCameras(std::vector<CameraInfo>& cameras) = 0;
    virtual int Open(const std::string& id, std::unique_ptr<Camera>& camera) = 0;
};

// libgphoto2: detected cameras, plus `extra` ones given by port (a folder served as a
// camera: model "Directory Browse", port "disk:<folder>").
std::unique_ptr<CameraSystem> MakeGphotoSystem(std::vector<CameraInfo> extra = {});
// Text of a result code.
std::string ResultText(int code);

// Removals and arrivals of USB devices, watched with libudev on a thread of its own (the
// callbacks run there). Where udev cannot run (no netlink socket in a container) Start
// returns false and the caller logs it.
class RemovalMonitor {
public:
    RemovalMonitor();
    ~RemovalMonitor();
    RemovalMonitor(const RemovalMonitor&) = delete;
    RemovalMonitor& operator=(const RemovalMonitor&) = delete;
    bool Start(std::function<void()> onRemoved, std::function<void()> onAdded = {});
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace devices
