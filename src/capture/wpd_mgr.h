#pragma once
// The camera manager: lists the cameras that take stills, opens the selected one,
// asks it to take a picture, watches its events on a thread of the current device,
// copies a new picture into the "Captures" folder of the product data folder and
// posts the client window's message with the file's path.
//
// One mutex guards the current device, the event registration, the last transfer path
// and every call into the camera layer (libgphoto2 is not thread-safe). Selection,
// removal and shutdown are serialised by a second mutex; the event thread is joined
// outside both, and never from itself.
#include "platform/devices/camera.h"
#include "platform/win32/win_types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The navigator's tree as the manager fills it.
using DeviceTreeItem = uintptr_t;
using DeviceMap = std::map<DeviceTreeItem, std::wstring>;
class IDeviceTree {
public:
    virtual ~IDeviceTree() = default;
    virtual bool HasWindow() const = 0;
    // A new last child of parent with the text (image 0); 0 on failure.
    virtual DeviceTreeItem InsertItem(const std::wstring& text, DeviceTreeItem parent) = 0;
};

class CWPDMgr {
public:
    using ClientWindow = const void*;
    // Posts message to window with a heap copy of the transferred path that the receiver
    // deletes; false when it could not be posted (the copy is then deleted here).
    using MessagePoster = std::function<bool(ClientWindow window, uint32_t message, std::wstring* path)>;

    static constexpr uint32_t kCapturedNewImage = 1881;

    // Without a system the libgphoto2 one is used.
    explicit CWPDMgr(std::shared_ptr<devices::CameraSystem> system = nullptr);
    ~CWPDMgr();
    CWPDMgr(const CWPDMgr&) = delete;
    CWPDMgr& operator=(const CWPDMgr&) = delete;

    // Starts watching for device removals and arrivals; true also when they cannot be
    // watched.
    bool Initialize();
    // A device was removed: the current device is dropped; then the listeners are told.
    void OnDeviceChange();
    // A device arrived: the listeners are told.
    void OnDeviceArrival();
    // Windows told of every device arrival and removal, on the thread that saw it. A
    // listener removed is never called again once RemoveDeviceListener returns.
    using DeviceListener = std::function<void()>;
    int AddDeviceListener(DeviceListener listener);
    void RemoveDeviceListener(int id);

    // Ids of the cameras (all, or only those that take stills); the number of cameras
    // on the system.
    size_t EnumerateAllDevices(std::vector<std::wstring>& ids, bool stillCaptureOnly);
    static bool SupportsFunctionalCategory(const devices::Camera* camera);
    int GetDeviceCount();
    void PopulateTree(IDeviceTree* tree, DeviceTreeItem parent, DeviceMap& map);
    // Opens the camera (empty id: the first that opens) and makes it current; the
    // current camera, or null. The pointer stays the manager's.
    devices::Camera* GetDeviceForIdAndSet(const std::wstring& id);
    void SetDevice(std::unique_ptr<devices::Camera> camera);
    std::wstring GetFunctionalObjectIdForCamera(const devices::Camera* camera) const;
    // The event thread of the current device stands in for the event registration.
    void RegisterForEventNotifications();
    void UnregisterForEventNotifications();
    bool IsRegistered() const;
    HRESULT InitiateCapture(devices::Camera* camera);

    // What the device's event callback does for a new object.
    HRESULT OnEvent(const std::wstring& objectId);
    HRESULT TransferContentFromDevice(devices::Camera& camera, const std::wstring& objectId);
    HRESULT GetStringValue(const std::wstring& objectId, std::wstring& name) const;
    HRESULT StreamCopy(int fd, devices::FileStream& source, size_t bufferSize, uint64_t* count);
    void SendResponse();

    void SetClient(ClientWindow window, uint32_t message);
    void SetMessagePoster(MessagePoster poster);
    std::wstring GetLastTransferPath() const;
    // "<product data folder>/Captures".
    static std::wstring GetCapturesFolder();

private:
    void DropCurrentDevice();
    void TellListeners();
    void EventLoop(std::shared_ptr<std::atomic<bool>> stop);

    std::shared_ptr<devices::CameraSystem> m_system;
    mutable std::mutex m_mutex;    // device, registration, path, camera calls
    std::mutex m_controlMutex;     // selection, removal, registration changes
    std::unique_ptr<devices::Camera> m_device;
    std::thread m_eventThread;
    std::shared_ptr<std::atomic<bool>> m_stopEvents;
    std::wstring m_lastTransferPath;
    ClientWindow m_clientWindow = nullptr;
    uint32_t m_clientMessage = 0;
    MessagePoster m_poster;
    std::mutex m_listenerMutex;
    std::map<int, DeviceListener> m_listeners;
    int m_nextListener = 1;
    devices::RemovalMonitor m_monitor;
};
