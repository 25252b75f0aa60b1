/*
 * Turns libgphoto2 calls into the camera interfaces. The system lists detected cameras together
 * with the configured extra ones, and opening one looks up its driver and port, initialises it and
 * hands out a camera object. That camera opens streams, which borrow its handle, so a stream must
 * be gone before its camera is. System and cameras share one library context, released with the
 * last of them. Errors pass up as negative result codes, and output pointers are set only on
 * success.
 */
#include "platform/devices/camera.h"

#include <gphoto2/gphoto2.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace devices {
namespace {

// Owns one library context. It is held through a shared pointer by the system and each camera it
// opened, so a camera may outlive the system.
struct Context {
    GPContext* ctx = gp_context_new();
    ~Context()
    {
        if (ctx)
            gp_context_unref(ctx);
    }
};

// Reads with gp_camera_file_read at growing offsets; when the driver cannot, the file
// is fetched once into an anonymous descriptor and read from there.
class GphotoStream : public FileStream {
public:
    // Both pointers are borrowed: the stream neither references nor releases them.
    GphotoStream(::Camera* cam, GPContext* ctx, std::string folder, std::string name)
        : m_cam(cam), m_ctx(ctx), m_folder(std::move(folder)), m_name(std::move(name))
    {
    }
    ~GphotoStream() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Chooses how Read works. While m_fd stays -1, reads go to the camera; once Fetch has set it,
    // they go to the local copy.
    int Open()
    {
        // Probe with a zero-length read: drivers without partial reads say so here.
        uint64_t size = 0;
        // Nothing is written here, as the size is 0; the array only supplies a valid address.
        char probe[1];
        const int r = gp_camera_file_read(m_cam, m_folder.c_str(), m_name.c_str(), GP_FILE_TYPE_NORMAL, 0, probe,
                                          &size, m_ctx);
        if (r >= GP_OK)
            return kOk;
        return Fetch();
    }
    int Read(uint8_t* buf, size_t n, size_t& got) override
    {
        got = 0;
        if (m_fd >= 0) {
            const ssize_t k = ::read(m_fd, buf, n);
            if (k < 0)
                return kIoError;
            got = size_t(k);
            return kOk;
        }
        // The size goes in as room and comes back as bytes delivered, and the offset grows by the
        // latter, so short reads stay in step. A 700000-byte file read in chunks of 65536 gets its
        // last 44640 bytes at offset 655360.
        uint64_t size = n;
        const int r = gp_camera_file_read(m_cam, m_folder.c_str(), m_name.c_str(), GP_FILE_TYPE_NORMAL, m_offset,
                                          reinterpret_cast<char*>(buf), &size, m_ctx);
        if (r < GP_OK)
            return r;
        got = size_t(size);
        m_offset += size;
        return kOk;
    }

private:
    int Fetch()
    {
        // mkstemp fills in the X's. The name is unlinked at once, so the file's space is freed
        // when the last descriptor closes.
        char path[] = "/tmp/vistrel-camera-XXXXXX";
        m_fd = ::mkstemp(path);
        if (m_fd < 0)
            return kIoError;
        ::unlink(path);
        CameraFile* file = nullptr;
        // The CameraFile closes the descriptor it was given, so it gets a duplicate. Both share
        // one file position, which the download leaves at the end; hence the rewind before the
        // first Read.
        const int dup = ::dup(m_fd);
        int r = dup >= 0 ? gp_file_new_from_fd(&file, dup) : kIoError;
        if (r < GP_OK) {
            if (dup >= 0)
                ::close(dup);
            return r;
        }
        r = gp_camera_file_get(m_cam, m_folder.c_str(), m_name.c_str(), GP_FILE_TYPE_NORMAL, file, m_ctx);
        gp_file_unref(file);  // closes the duplicate
        if (r < GP_OK)
            return r;
        ::lseek(m_fd, 0, SEEK_SET);
        return kOk;
    }

    ::Camera* m_cam;
    GPContext* m_ctx;
    std::string m_folder, m_name;
    uint64_t m_offset = 0;
    int m_fd = -1;
};

class GphotoCamera : public devices::Camera {
public:
    GphotoCamera(CameraInfo info, ::Camera* cam, bool canCapture, std::shared_ptr<Context> ctx)
        : m_info(std::move(info)), m_cam(cam), m_canCapture(canCapture), m_ctx(std::move(ctx))
    {
    }
    // The session is ended before the handle is dropped. The context is still alive here, because
    // members are destroyed after this body.
    ~GphotoCamera() override
    {
        gp_camera_exit(m_cam, m_ctx->ctx);
        gp_camera_unref(m_cam);
    }
    const CameraInfo& Info() const override { return m_info; }
    bool CanCaptureImage() const override { return m_canCapture; }
    int TriggerCapture() override
    {
        // The picture's path comes back here; it is handed on as a file-added event.
        CameraFilePath path{};
        const int r = gp_camera_capture(m_cam, GP_CAPTURE_IMAGE, &path, m_ctx->ctx);
        if (r >= GP_OK) {
            CameraEvent e;
            e.kind = CameraEvent::Kind::FileAdded;
            e.folder = path.folder;
            e.name = path.name;
            m_pending.push_back(std::move(e));
        }
        return r < GP_OK ? r : kOk;
    }
    // Queued captures are delivered first, oldest first, without asking the camera; the timeout
    // counts only when the queue is empty. A timeout is a success with Kind::Timeout, not an error
    // code.
    int WaitForEvent(int timeoutMs, CameraEvent& event) override
    {
        event = CameraEvent{};
        if (!m_pending.empty()) {
            event = std::move(m_pending.front());
            m_pending.erase(m_pending.begin());
            return kOk;
        }
        // The library allocates the event data and leaves it to the caller, so it is freed below
        // once the strings are copied.
        CameraEventType type = GP_EVENT_TIMEOUT;
        void* data = nullptr;
        const int r = gp_camera_wait_for_event(m_cam, timeoutMs, &type, &data, m_ctx->ctx);
        if (r < GP_OK)
            return r;
        if (type == GP_EVENT_FILE_ADDED && data) {
            auto* path = static_cast<CameraFilePath*>(data);
            event.kind = CameraEvent::Kind::FileAdded;
            event.folder = path->folder;
            event.name = path->name;
        } else if (type != GP_EVENT_TIMEOUT) {
            event.kind = CameraEvent::Kind::Other;
        }
        std::free(data);
        return kOk;
    }
    int OpenFile(const std::string& folder, const std::string& name, std::unique_ptr<FileStream>& stream) override
    {
        auto s = std::make_unique<GphotoStream>(m_cam, m_ctx->ctx, folder, name);
        const int r = s->Open();
        if (r < kOk)
            return r;
        stream = std::move(s);
        return kOk;
    }
    // On failure the list comes back empty, not with its former contents.
    int ListFiles(const std::string& folder, std::vector<std::string>& names) override
    {
        names.clear();
        CameraList* list = nullptr;
        gp_list_new(&list);
        const int r = gp_camera_folder_list_files(m_cam, folder.c_str(), list, m_ctx->ctx);
        if (r >= GP_OK) {
            for (int i = 0, n = gp_list_count(list); i < n; ++i) {
                const char* name = nullptr;
                if (gp_list_get_name(list, i, &name) >= GP_OK && name)
                    names.push_back(name);
            }
        }
        gp_list_free(list);
        return r < GP_OK ? r : kOk;
    }

private:
    CameraInfo m_info;
    ::Camera* m_cam;
    bool m_canCapture;
    std::shared_ptr<Context> m_ctx;
    std::vector<CameraEvent> m_pending;
};

class GphotoSystem : public CameraSystem {
public:
    explicit GphotoSystem(std::vector<CameraInfo> extra) : m_extra(std::move(extra)) {}

    int ListCameras(std::vector<CameraInfo>& cameras) override
    {
        cameras.clear();
        CameraList* list = nullptr;
        gp_list_new(&list);
        const int r = gp_camera_autodetect(list, m_ctx->ctx);
        if (r >= GP_OK) {
            for (int i = 0, n = gp_list_count(list); i < n; ++i) {
                const char *model = nullptr, *port = nullptr;
                gp_list_get_name(list, i, &model);
                gp_list_get_value(list, i, &port);
                if (model && port)
                    cameras.push_back(CameraInfo{port, model});
            }
        }
        gp_list_free(list);
        // Extra cameras follow the detected ones, and having some turns a failed detection into
        // success, so that they stay reachable.
        cameras.insert(cameras.end(), m_extra.begin(), m_extra.end());
        return r < GP_OK && m_extra.empty() ? r : kOk;
    }

    // Lists the cameras afresh, so an id works only while its port is present. If two entries
    // share a port the last one wins, which is an extra one over a detected one.
    int Open(const std::string& id, std::unique_ptr<devices::Camera>& out) override
    {
        std::vector<CameraInfo> cams;
        ListCameras(cams);
        const CameraInfo* info = nullptr;
        for (const auto& c : cams)
            if (c.id == id)
                info = &c;
        if (!info)
            return GP_ERROR_MODEL_NOT_FOUND;

        CameraAbilitiesList* al = nullptr;
        GPPortInfoList* pl = nullptr;
        ::Camera* cam = nullptr;
        CameraAbilities abilities{};
        // Each step below runs only if r is still good, so the first error is kept through to the
        // cleanup. The lookups return an index or a negative code, hence idx is folded back into
        // r.
        int r = gp_abilities_list_new(&al);
        if (r >= GP_OK)
            r = gp_abilities_list_load(al, m_ctx->ctx);
        int idx = r >= GP_OK ? gp_abilities_list_lookup_model(al, info->model.c_str()) : r;
        if (idx >= GP_OK)
            r = gp_abilities_list_get_abilities(al, idx, &abilities);
        else
            r = idx;
        if (r >= GP_OK)
            r = gp_port_info_list_new(&pl);
        if (r >= GP_OK)
            r = gp_port_info_list_load(pl);
        GPPortInfo port{};
        if (r >= GP_OK) {
            idx = gp_port_info_list_lookup_path(pl, info->id.c_str());
            r = idx >= GP_OK ? gp_port_info_list_get_info(pl, idx, &port) : idx;
        }
        if (r >= GP_OK)
            r = gp_camera_new(&cam);
        if (r >= GP_OK)
            r = gp_camera_set_abilities(cam, abilities);
        if (r >= GP_OK)
            r = gp_camera_set_port_info(cam, port);
        if (r >= GP_OK)
            r = gp_camera_init(cam, m_ctx->ctx);
        // The two lists serve only to set up the camera and are released on success and failure
        // alike.
        if (pl)
            gp_port_info_list_free(pl);
        if (al)
            gp_abilities_list_free(al);
        if (r < GP_OK) {
            // The camera was not initialised, so it is unreferenced without gp_camera_exit.
            if (cam)
                gp_camera_unref(cam);
            return r;
        }
        const bool capture = (abilities.operations & GP_OPERATION_CAPTURE_IMAGE) != 0;
        out = std::make_unique<GphotoCamera>(*info, cam, capture, m_ctx);
        return kOk;
    }

private:
    std::vector<CameraInfo> m_extra;
    std::shared_ptr<Context> m_ctx = std::make_shared<Context>();
};

} // namespace

std::unique_ptr<CameraSystem> MakeGphotoSystem(std::vector<CameraInfo> extra)
{
    return std::make_unique<GphotoSystem>(std::move(extra));
}

std::string ResultText(int code)
{
    const char* t = gp_result_as_string(code);
    return t ? std::string(t) : "gphoto2 result " + std::to_string(code);
}

} // namespace devices
