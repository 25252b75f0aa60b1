/*
 * Keeps one camera selected and copies each picture it reports into a local captures folder, then
 * posts the new file's path to a client window. Selecting a camera starts an event thread; a
 * file-added event becomes an object id, which is opened on the camera, copied in chunks to a new
 * file and announced. Selecting and dropping are serialized by m_controlMutex, while m_mutex
 * covers camera calls and the shared fields. Where both are needed, m_controlMutex is taken first.
 * The event thread needs m_mutex to finish, so it must never be joined while that mutex is held.
 */
#include "capture/wpd_mgr.h"

#include "core/file_util.h"
#include "core/log.h"
#include "platform/win32/unicode.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <unistd.h>

namespace {

std::wstring W(const std::string& s) { return Unicode::FromUtf8(s); }
std::wstring Hr(HRESULT hr) { return std::to_wstring(hr); }

// Camera-layer results as HRESULTs.
HRESULT ToHr(int r)
{
    // Non-negative results all count as success. Other failures keep their number in the low 16
    // bits, so -7 becomes 0x80040007.
    if (r >= 0)
        return S_OK;
    if (r == devices::kNotSupported)
        return E_NOTIMPL;
    return HRESULT(0x80040000u | uint32_t(-r & 0xFFFF));
}

// Folder and name of an object id "folder/name".
void SplitObjectId(const std::wstring& id, std::string& folder, std::string& name)
{
    // Splits at the last slash: "/DCIM/a.jpg" gives "/DCIM" and "a.jpg". Both "/a.jpg" and a bare
    // "a.jpg" give the folder "/", and an id ending in a slash gives an empty name, which
    // GetStringValue reports as E_FAIL.
    const std::string s = Unicode::ToUtf8(id);
    const size_t slash = s.rfind('/');
    const size_t cut = slash == std::string::npos ? 0 : slash;
    folder.assign(s, 0, cut);
    if (folder.empty())
        folder.push_back('/');
    name.assign(s, slash == std::string::npos ? 0 : slash + 1, std::string::npos);
}

// The last component of a device file name; empty for nothing usable.
std::wstring LastComponent(const std::wstring& name)
{
    // Both separators count, so a name such as "x\a.jpg" cannot add a directory to the path built
    // from it. "." and ".." become empty, which makes the caller choose another name.
    const size_t p = name.find_last_of(L"\\/");
    std::wstring last = p == std::wstring::npos ? name : name.substr(p + 1);
    if (last == L"." || last == L"..")
        last.clear();
    return last;
}

} // namespace

CWPDMgr::CWPDMgr(std::shared_ptr<devices::CameraSystem> system)
    : m_system(system ? std::move(system) : std::shared_ptr<devices::CameraSystem>(devices::MakeGphotoSystem()))
{
}

CWPDMgr::~CWPDMgr()
{
    // Monitoring stops before the control mutex is taken, because the change callback takes that
    // mutex itself.
    m_monitor.Stop();
    std::lock_guard control(m_controlMutex);
    DropCurrentDevice();
}

bool CWPDMgr::Initialize()
{
    // Without a running monitor the manager still lists and selects cameras, so this is only
    // logged and the result stays true.
    if (!m_monitor.Start([this] { OnDeviceChange(); }, [this] { OnDeviceArrival(); }))
        LOG_SCOPE(Log::INF, "CWPDMgr::Initialize", L"Device changes cannot be watched here: udev is not available");
    return true;
}

void CWPDMgr::OnDeviceChange()
{
    {
        // The control mutex is released before the listeners run, so a listener may select a
        // camera again. An arrival, unlike a change, leaves the current camera alone.
        std::lock_guard control(m_controlMutex);
        DropCurrentDevice();
    }
    TellListeners();
}

void CWPDMgr::OnDeviceArrival() { TellListeners(); }

void CWPDMgr::TellListeners()
{
    // The mutex stays held through the calls, so once RemoveDeviceListener has returned on another
    // thread, the removed listener is not called any more. A listener must not remove itself from
    // inside its call.
    std::lock_guard lock(m_listenerMutex);
    for (const auto& [id, listener] : m_listeners)
        if (listener)
            listener();
}

int CWPDMgr::AddDeviceListener(DeviceListener listener)
{
    std::lock_guard lock(m_listenerMutex);
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void CWPDMgr::RemoveDeviceListener(int id)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(id);
}

void CWPDMgr::DropCurrentDevice()
{
    // The order matters: the event thread is ended first, since it works with the camera through a
    // plain pointer. The camera is moved out under the lock but destroyed at the end of the
    // function, after the lock is released.
    UnregisterForEventNotifications();
    std::unique_ptr<devices::Camera> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::move(m_device);
    }
}

size_t CWPDMgr::EnumerateAllDevices(std::vector<std::wstring>& ids, bool stillCaptureOnly)
{
    // The return value counts the connected cameras, while ids holds only those that passed. With
    // three connected, one that fails to open and one that cannot capture, ids gets one entry and
    // the result is 3; with stillCaptureOnly false, ids gets two.
    ids.clear();
    std::vector<devices::CameraInfo> cams;
    int r;
    {
        std::lock_guard lock(m_mutex);
        r = m_system->ListCameras(cams);
    }
    if (r < 0)
        LOG_SCOPE(Log::ERR, "CWPDMgr::EnumerateAllDevices",
                  L"Failed to get number of devices on the system - hr: " + Hr(ToHr(r)));
    if (r < 0 || cams.empty()) {
        LOG_SCOPE(Log::INF, "CWPDMgr::EnumerateAllDevices",
                  L"PortableDeviceManager::GetDevices Failed or no portable devices were found");
        return 0;
    }
    for (const auto& c : cams) {
        const std::wstring id = W(c.id);
        bool capture = false, opened = false;
        {
            // The lock is taken anew for each camera, so other threads can get in between. A
            // camera opened just for this test is closed again at the end of the block.
            std::lock_guard lock(m_mutex);
            if (m_device && m_device->Info().id == c.id) {
                // The current camera is not opened twice.
                opened = true;
                capture = SupportsFunctionalCategory(m_device.get());
            } else {
                std::unique_ptr<devices::Camera> cam;
                opened = m_system->Open(c.id, cam) >= 0 && cam;
                capture = opened && SupportsFunctionalCategory(cam.get());
            }
        }
        if (!opened)
            LOG_SCOPE(Log::ERR, "CWPDMgr::EnumerateAllDevices", L"Unable to open DeviceId: " + id);
        else if (capture || !stillCaptureOnly)
            ids.push_back(id);
        else
            LOG_SCOPE(Log::INF, "CWPDMgr::EnumerateAllDevices", L"Device does not support image capture: " + W(c.model));
    }
    return cams.size();
}

bool CWPDMgr::SupportsFunctionalCategory(const devices::Camera* camera)
{
    return camera && camera->CanCaptureImage();
}

int CWPDMgr::GetDeviceCount()
{
    std::vector<std::wstring> ids;
    EnumerateAllDevices(ids, true);
    // The list is counted, not the return value, which would include cameras that failed to open
    // or cannot capture.
    return int(ids.size());
}

void CWPDMgr::PopulateTree(IDeviceTree* tree, DeviceTreeItem parent, DeviceMap& map)
{
    if (!tree || !tree->HasWindow())
        return;
    map.clear();
    std::vector<std::wstring> ids;
    if (EnumerateAllDevices(ids, true) == 0)
        return;
    std::vector<devices::CameraInfo> cams;
    {
        std::lock_guard lock(m_mutex);
        // The ids carry no model names, so the cameras are listed a second time. One that has been
        // unplugged since then gets an empty name.
        m_system->ListCameras(cams);
    }
    for (const auto& id : ids) {
        std::wstring name;
        for (const auto& c : cams)
            if (W(c.id) == id)
                name = W(c.model);
        const DeviceTreeItem item = tree->InsertItem(name, parent);
        if (!map.emplace(item, id).second)
            LOG_SCOPE(Log::ERR, "CWPDMgr::PopulateTree", L"Unable to create DeviceMap entry for: " + name);
    }
}

devices::Camera* CWPDMgr::GetDeviceForIdAndSet(const std::wstring& wantedId)
{
    // Returns a pointer the manager still owns; it ends with the next drop, for instance on a
    // device change. An empty id picks the first camera that opens. An id not in the list leaves
    // the current camera selected and returns that one, while a listed camera that fails to open
    // here drops the current one and gives null.
    std::lock_guard control(m_controlMutex);
    std::vector<std::wstring> ids;
    EnumerateAllDevices(ids, false);
    std::wstring wanted = wantedId;
    for (const auto& id : ids) {
        if (wanted.empty())
            wanted = id;
        if (wanted != id)
            continue;
        {
            std::lock_guard lock(m_mutex);
            if (m_device && W(m_device->Info().id) == id) {
                // Selecting the current camera again keeps its registration.
                GetFunctionalObjectIdForCamera(m_device.get());
                return m_device.get();
            }
        }
        std::unique_ptr<devices::Camera> cam;
        int r;
        {
            std::lock_guard lock(m_mutex);
            r = m_system->Open(Unicode::ToUtf8(id), cam);
        }
        if (r < 0 || !cam) {
            LOG_SCOPE(Log::ERR, "CWPDMgr::GetDeviceForIdAndSet", L"Unable to open selected DeviceId: " + id);
            DropCurrentDevice();
        } else {
            SetDevice(std::move(cam));
        }
        break;
    }
    std::lock_guard lock(m_mutex);
    return m_device.get();
}

void CWPDMgr::SetDevice(std::unique_ptr<devices::Camera> camera)
{
    // Dropping comes first because registration does nothing while an event thread is still held.
    // Registration comes after the block since it locks m_mutex itself.
    DropCurrentDevice();
    {
        std::lock_guard lock(m_mutex);
        m_device = std::move(camera);
        GetFunctionalObjectIdForCamera(m_device.get());
    }
    RegisterForEventNotifications();
}

std::wstring CWPDMgr::GetFunctionalObjectIdForCamera(const devices::Camera* camera) const
{
    if (!camera)
        LOG_SCOPE(Log::ERR, "CWPDMgr::GetFunctionalObjectIdForCamera",
                  L"! A nullptr IPortableDevice interface pointer was received\n");
    return L"StillCapture";
}

void CWPDMgr::RegisterForEventNotifications()
{
    std::lock_guard lock(m_mutex);
    if (!m_device || m_eventThread.joinable())
        return;
    try {
        // Each thread gets a stop flag of its own and shares its ownership. A thread that was
        // detached therefore keeps seeing its own stop request after a new registration has made
        // another flag.
        m_stopEvents = std::make_shared<std::atomic<bool>>(false);
        m_eventThread = std::thread(&CWPDMgr::EventLoop, this, m_stopEvents);
    } catch (const std::exception&) {
        // A thread that cannot be started leaves the camera selected but without events, and
        // IsRegistered then returns false.
        LOG_SCOPE(Log::ERR, "CWPDMgr::RegisterForEventNotifications", L"Failed to register for device events - hr: " +
                                                                          Hr(E_OUTOFMEMORY));
    }
}

void CWPDMgr::UnregisterForEventNotifications()
{
    std::thread t;
    {
        // The flag is set and the thread taken over under the lock, but the join happens outside
        // it: the loop needs m_mutex to get to its next check. The join can also have to wait for
        // a transfer in progress.
        std::lock_guard lock(m_mutex);
        if (m_stopEvents)
            *m_stopEvents = true;
        t = std::move(m_eventThread);
        m_stopEvents.reset();
    }
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // never joined from itself; it ends on its stop flag
        else
            t.join();
    }
}

bool CWPDMgr::IsRegistered() const
{
    std::lock_guard lock(m_mutex);
    return m_eventThread.joinable();
}

void CWPDMgr::EventLoop(std::shared_ptr<std::atomic<bool>> stop)
{
    while (!*stop) {
        devices::CameraEvent ev;
        int r;
        {
            std::lock_guard lock(m_mutex);
            // The flag is checked again because it may have been set while this thread waited for
            // the lock. Without this, a stopped thread could wait on a camera selected after it.
            if (*stop || !m_device)
                return;
            // The lock is held for the whole wait, so other camera calls are delayed until it
            // returns.
            r = m_device->WaitForEvent(100, ev);
        }
        if (r < 0 || ev.kind == devices::CameraEvent::Kind::Timeout) {
            // Cameras without events answer at once: wait a little outside the lock.
            for (int i = 0; i < 10 && !*stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (ev.kind != devices::CameraEvent::Kind::FileAdded)
            continue;
        // Builds the id that SplitObjectId takes apart again: "/DCIM/" with "a.jpg" gives
        // "/DCIM/a.jpg", and an empty folder gives "/a.jpg", not "//a.jpg".
        std::string folder = ev.folder.empty() ? "/" : ev.folder;
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        OnEvent(W(folder == "/" ? "/" + ev.name : folder + "/" + ev.name));
    }
}

HRESULT CWPDMgr::OnEvent(const std::wstring& objectId)
{
    devices::Camera* cam;
    {
        std::lock_guard lock(m_mutex);
        // The pointer is used after the lock is released. This relies on DropCurrentDevice, called
        // from another thread, joining the event thread before it destroys the camera.
        cam = m_device.get();
    }
    if (!cam) {
        LOG_SCOPE(Log::ERR, "CWPDEventCallback::OnEvent", L"No Windows Portable Device available.");
        return HRESULT(0x80004002u);  // E_NOINTERFACE
    }
    const HRESULT hr = TransferContentFromDevice(*cam, objectId);
    if (SUCCEEDED(hr))
        SendResponse();
    return hr;
}

std::wstring CWPDMgr::GetCapturesFolder()
{
    return FileUtil::GetAppDataProductFolder() + L"/Captures";
}

HRESULT CWPDMgr::GetStringValue(const std::wstring& objectId, std::wstring& name) const
{
    name.clear();
    std::string folder, file;
    // The name comes from the id alone; the camera is not asked.
    SplitObjectId(objectId, folder, file);
    if (file.empty()) {
        LOG_SCOPE(Log::ERR, "CWPDMgr::GetStringValue",
                  L"Failed to find property in IPortableDeviceValues - hr: " + Hr(E_FAIL));
        return E_FAIL;
    }
    name = W(file);
    return S_OK;
}

HRESULT CWPDMgr::TransferContentFromDevice(devices::Camera& camera, const std::wstring& objectId)
{
    static constexpr const char* scope = "CWPDMgr::TransferContentFromDevice";
    std::string folder, file;
    SplitObjectId(objectId, folder, file);
    std::unique_ptr<devices::FileStream> stream;
    int r;
    {
        // Only the opening is locked here. StreamCopy locks again for each read, so a long
        // transfer does not hold the mutex throughout.
        std::lock_guard lock(m_mutex);
        r = camera.OpenFile(folder, file, stream);
    }
    if (r < 0 || !stream) {
        const HRESULT hr = r < 0 ? ToHr(r) : E_FAIL;
        LOG_SCOPE(Log::ERR, scope,
                  L"Failed to get IStream (representing object data on the device) from IPortableDeviceResources - hr: " +
                      Hr(hr));
        return hr;
    }
    std::wstring name;
    HRESULT hr = GetStringValue(objectId, name);
    name = LastComponent(name);
    if (FAILED(hr) || name.empty()) {
        if (FAILED(hr))
            LOG_SCOPE(Log::ERR, scope,
                      L"Failed to read WPD_OBJECT_ORIGINAL_FILE_NAME on object: " + objectId + L" - hr: " + Hr(hr));
        // The object id, made a file name.
        std::wstring id = objectId;
        // With its separators replaced, the whole id becomes one component: "/DCIM/.." turns into
        // "_DCIM_...data". The added extension also keeps the result from being empty, "." or
        // "..".
        for (auto& c : id)
            if (c == L'/' || c == L'\\')
                c = L'_';
        name = LastComponent(id + L".data");
    }

    // A file of its own in "Captures": an existing one is never replaced.
    const std::wstring dir = GetCapturesFolder();
    FileUtil::EnsureDir(dir);
    // Only the last dot splits off the extension, so copies of "IMG_1.JPG" become "IMG_1_1.JPG",
    // then "IMG_1_2.JPG". A name whose only dot is its first character counts as all stem.
    const size_t dot = name.rfind(L'.');
    const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos || dot == 0 ? std::wstring() : name.substr(dot);
    std::wstring path;
    int fd = -1;
    for (int n = 0; n < 10000 && fd < 0; ++n) {
        path = dir + L"/" + (n == 0 ? name : stem + L"_" + std::to_wstring(n) + ext);
        {
            std::lock_guard lock(m_mutex);
            m_lastTransferPath = path;
        }
        // O_EXCL makes the test for an existing file and the creation one step, so two writers
        // cannot get the same file. Only EEXIST moves on to the next number; another error would
        // most likely recur and ends the search.
        fd = ::open(Unicode::ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        // The low word holds the errno value: on Linux, EACCES (13) gives 0x8007000D.
        hr = HRESULT(0x80070000u | uint32_t(errno & 0xFFFF));
        LOG_SCOPE(Log::ERR, scope,
                  L"Failed to create a temporary file named: " + path + L" to transfer object (" + objectId +
                      L") - hr: " + Hr(hr));
        return hr;
    }
    hr = StreamCopy(fd, *stream, stream->OptimalChunk(), nullptr);
    if (FAILED(hr))
        LOG_SCOPE(Log::ERR, scope, L"Failed to transfer object from device - hr: " + Hr(hr));
    // A write error may show up only on close, so its result counts too. An earlier failure keeps
    // its own code.
    if (::close(fd) != 0 && SUCCEEDED(hr))
        hr = E_FAIL;
    return hr;
}

HRESULT CWPDMgr::StreamCopy(int fd, devices::FileStream& source, size_t n, uint64_t* count)
{
    static constexpr const char* scope = "CWPDMgr::StreamCopy";
    // A chunk size of zero leaves the buffer null and so also ends as E_OUTOFMEMORY, with count
    // untouched. The descriptor stays open for the caller to close.
    std::unique_ptr<uint8_t[]> buf(n ? new (std::nothrow) uint8_t[n] : nullptr);
    if (!buf) {
        LOG_SCOPE(Log::ERR, scope,
                  L"Failed to allocate %d bytes for the temporary transfer buffer: " + std::to_wstring(n));
        return E_OUTOFMEMORY;
    }
    uint64_t total = 0;
    HRESULT hr = S_OK;
    for (;;) {
        size_t got = 0;
        int r;
        {
            std::lock_guard lock(m_mutex);
            r = source.Read(buf.get(), n, got);
        }
        if (r < 0) {
            hr = ToHr(r);
            LOG_SCOPE(Log::ERR, scope, L"Failed to read " + std::to_wstring(n) + L" bytes from the source stream - hr: " +
                                           Hr(hr));
            break;
        }
        size_t done = 0;
        // A write may take fewer bytes than asked: if 1000 of 4096 are accepted, the next call
        // starts at offset 1000 with 3096 left. An interrupted call is repeated.
        while (done < got) {
            const ssize_t w = ::write(fd, buf.get() + done, got - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                hr = HRESULT(0x80070000u | uint32_t(errno & 0xFFFF));
                LOG_SCOPE(Log::ERR, scope, L"Failed to write " + std::to_wstring(got) +
                                               L" bytes of object data to the destination stream - hr: " + Hr(hr));
                break;
            }
            done += size_t(w);
        }
        // Bytes written before a failure are counted as well. The break above leaves only the
        // inner loop, so the failure is tested again here; a read of zero bytes is the end of the
        // stream.
        total += done;
        if (FAILED(hr) || got == 0)
            break;
    }
    if (count)
        *count = total;
    return hr;
}

void CWPDMgr::SendResponse()
{
    ClientWindow window;
    uint32_t message;
    MessagePoster poster;
    std::wstring path;
    {
        // Everything is copied first so that the poster runs without the lock and may call back
        // into the manager.
        std::lock_guard lock(m_mutex);
        window = m_clientWindow;
        message = m_clientMessage;
        poster = m_poster;
        path = m_lastTransferPath;
    }
    if (!window || !poster) {
        LOG_SCOPE(Log::ERR, "CWPDMgr::SendResponse", L"A response was requested but no client window was registered");
        return;
    }
    // The path travels with the message: a later picture cannot change it.
    auto* payload = new std::wstring(path);
    // A poster that returns true hands the string over to the receiver, which must delete it.
    // Otherwise it is freed here.
    if (!poster(window, message, payload))
        delete payload;
}

HRESULT CWPDMgr::InitiateCapture(devices::Camera* camera)
{
    if (!camera)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    // Success means only that the camera accepted the trigger. The picture itself arrives later as
    // an event and goes through EventLoop.
    return ToHr(camera->TriggerCapture());
}

void CWPDMgr::SetClient(ClientWindow window, uint32_t message)
{
    std::lock_guard lock(m_mutex);
    // Both a window and a poster must be set before a picture arrives; otherwise the file is still
    // saved but no message is posted.
    m_clientWindow = window;
    m_clientMessage = message;
}

void CWPDMgr::SetMessagePoster(MessagePoster poster)
{
    std::lock_guard lock(m_mutex);
    m_poster = std::move(poster);
}

std::wstring CWPDMgr::GetLastTransferPath() const
{
    std::lock_guard lock(m_mutex);
    // This is the path tried last, set before the file is created, so it may belong to a transfer
    // that is still running or has failed. The posted message carries the path of a finished one.
    return m_lastTransferPath;
}
