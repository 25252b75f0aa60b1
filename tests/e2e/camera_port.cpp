// A still camera on a USB port of its own, for the end-to-end rows: a libgphoto2 port
// library that answers the PTP still-image protocol (class 6) from a folder of pictures.
// libgphoto2 loads it from the folder named by IOLIBS; its own PTP driver then detects,
// opens and drives it as any camera on a USB cable. Each capture takes the folder's next
// picture (by name, in turn) as a new object and reports it with ObjectAdded and
// CaptureComplete on the interrupt endpoint.
//
// VISTREL_TEST_CAMERA_DIR names the folder of pictures.
#include <gphoto2/gphoto2-port-info-list.h>
#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-port.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// The port library's operation table, as libgphoto2_port 0.12 lays it out (its header is
// not installed).
struct PortOperations {
    // libgphoto2 reaches these members by their offset. None may be moved, removed or retyped,
    // even those this port leaves null.
    int (*init)(GPPort*);
    int (*exit)(GPPort*);
    int (*open)(GPPort*);
    int (*close)(GPPort*);
    int (*read)(GPPort*, char*, int);
    int (*check_int)(GPPort*, char*, int, int);
    int (*write)(GPPort*, const char*, int);
    int (*update)(GPPort*);
    int (*get_pin)(GPPort*, GPPin, GPLevel*);
    int (*set_pin)(GPPort*, GPPin, GPLevel);
    int (*send_break)(GPPort*, int);
    int (*flush)(GPPort*, int);
    int (*find_device)(GPPort*, int, int);
    int (*find_device_by_class)(GPPort*, int, int, int);
    int (*clear_halt)(GPPort*, int);
    int (*msg_write)(GPPort*, int, int, int, char*, int);
    int (*msg_read)(GPPort*, int, int, int, char*, int);
    int (*msg_interface_write)(GPPort*, int, int, int, char*, int);
    int (*msg_interface_read)(GPPort*, int, int, int, char*, int);
    int (*msg_class_write)(GPPort*, int, int, int, char*, int);
    int (*msg_class_read)(GPPort*, int, int, int, char*, int);
    int (*seek)(GPPort*, int, int);
    int (*send_scsi_cmd)(GPPort*, int, char*, int, char*, int, char*, int);
    int (*reset)(GPPort*);
};

namespace {

// PTP codes used here.
enum : uint16_t {
    // The groups are operations (0x10xx), responses (0x20xx), events (0x40xx), container types and
    // an object format. A container's type tells which group its code field belongs to.
    kGetDeviceInfo = 0x1001, kOpenSession = 0x1002, kCloseSession = 0x1003, kGetStorageIds = 0x1004,
    kGetStorageInfo = 0x1005, kGetNumObjects = 0x1006, kGetObjectHandles = 0x1007, kGetObjectInfo = 0x1008,
    kGetObject = 0x1009, kInitiateCapture = 0x100E, kGetPartialObject = 0x101B,
    kOk = 0x2001, kGeneralError = 0x2002, kSessionNotOpen = 0x2003, kNotSupported = 0x2005,
    kInvalidHandle = 0x2009, kInvalidStorage = 0x2008, kSessionAlreadyOpen = 0x201E,
    kObjectAdded = 0x4002, kCaptureComplete = 0x400D,
    kContainerCommand = 1, kContainerData = 2, kContainerResponse = 3, kContainerEvent = 4,
    kFormatJpeg = 0x3801,
};
// The only storage the camera reports: physical store 1 in the upper half, logical store 1 in the
// lower.
constexpr uint32_t kStorage = 0x00010001;
constexpr int kPacket = 512;

// Builds PTP datasets, which are little-endian and packed. Each wider number is written as two
// halves, low half first, so the result does not depend on the host's byte order: U32(0x00010001)
// gives 01 00 01 00.
class Writer {
public:
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
    void U64(uint64_t v) { U32(uint32_t(v)), U32(uint32_t(v >> 32)); }
    // A PTP array is a 32-bit count followed by its elements, so an empty one still takes four
    // zero bytes.
    void Array16(const std::vector<uint16_t>& v)
    {
        U32(uint32_t(v.size()));
        for (uint16_t x : v)
            U16(x);
    }
    void Array32(const std::vector<uint32_t>& v)
    {
        U32(uint32_t(v.size()));
        for (uint32_t x : v)
            U32(x);
    }
    // Counted UTF-16 with its terminator; an empty text is a single 0.
    void Text(const std::string& s)
    {
        if (s.empty())
            return U8(0);
        // The count includes the terminator: "Card" gives 5, then five 16-bit units, 11 bytes in
        // all. It has to fit one byte, so a text may have at most 254 characters.
        U8(uint8_t(s.size() + 1));
        // The cast keeps a char above 0x7F from being sign-extended into the upper byte.
        for (char c : s)
            U16(uint8_t(c));
        U16(0);
    }
};

// Reading byte by byte works at any alignment. The top byte is widened to unsigned first, since
// shifting it as an int could reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct Object {
    uint32_t handle;
    std::string name;
    std::vector<uint8_t> data;
};

// The state of one port. Command fills the two queues, Read drains bulkIn and CheckInt drains
// events.
struct Camera {
    bool open = false, session = false;
    std::deque<std::vector<uint8_t>> bulkIn;  // whole containers, read in pieces
    // Bytes of the front container already handed out. It must go back to 0 whenever that
    // container is removed.
    size_t bulkOffset = 0;
    std::deque<std::vector<uint8_t>> events;
    // Grows with each capture and outlives sessions and Close, so handles stay valid until the
    // port is freed.
    std::vector<Object> objects;
    // Starts at 1 because PTP does not use 0 as an object handle.
    uint32_t nextHandle = 1;
    size_t nextPicture = 0;

    // The length field counts the 12-byte header as well, so an event carrying one 4-byte handle
    // is 16 long.
    void Container(uint16_t type, uint16_t code, uint32_t transaction, const std::vector<uint8_t>& payload,
                   std::deque<std::vector<uint8_t>>& queue)
    {
        Writer w;
        w.U32(uint32_t(12 + payload.size()));
        w.U16(type);
        w.U16(code);
        w.U32(transaction);
        w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
        queue.push_back(std::move(w.bytes));
    }
    // The data container goes into the queue ahead of the response, the order in which PTP expects
    // them. It carries the operation code, while the response carries the result code. The data is
    // copied, so callers may pass a local.
    void Respond(uint16_t op, uint32_t transaction, uint16_t code, const std::vector<uint32_t>& params = {},
                 const std::vector<uint8_t>* data = nullptr)
    {
        if (data && code == kOk)
            Container(kContainerData, op, transaction, *data, bulkIn);
        Writer p;
        for (uint32_t v : params)
            p.U32(v);
        Container(kContainerResponse, code, transaction, p.bytes, bulkIn);
    }
    // The pointer leads into objects and holds only until the next capture adds to that vector.
    // Callers use it within a single command.
    const Object* Find(uint32_t handle) const
    {
        for (const Object& o : objects)
            if (o.handle == handle)
                return &o;
        return nullptr;
    }

    static std::vector<uint8_t> DeviceInfo()
    {
        // The dataset has no field tags, so the reader goes by order alone: a field added, dropped
        // or resized here shifts everything after it.
        Writer w;
        w.U16(100);   // standard version
        w.U32(0);     // no vendor extension
        w.U16(0);
        w.Text("");
        w.U16(0);     // functional mode
        // Drivers consult this list before using an operation, so it must be kept in step with the
        // cases in Command.
        w.Array16({kGetDeviceInfo, kOpenSession, kCloseSession, kGetStorageIds, kGetStorageInfo, kGetNumObjects,
                   kGetObjectHandles, kGetObjectInfo, kGetObject, kInitiateCapture, kGetPartialObject});
        w.Array16({kObjectAdded, kCaptureComplete});
        w.Array16({});  // device properties
        w.Array16({kFormatJpeg});
        w.Array16({kFormatJpeg});
        w.Text("Vistrel Test");
        w.Text("Bench Camera");
        w.Text("1.0");
        w.Text("0001");
        return w.bytes;
    }
    static std::vector<uint8_t> StorageInfo()
    {
        Writer w;
        w.U16(4);  // removable RAM
        w.U16(2);  // hierarchical
        w.U16(0);  // read and write
        // Capacity and free space are fixed at 1 GiB and 512 MiB; captures do not lower the free
        // space.
        w.U64(1ull << 30);
        w.U64(1ull << 29);
        w.U32(0xFFFFFFFF);
        w.Text("Card");
        w.Text("CARD");
        return w.bytes;
    }
    static std::vector<uint8_t> ObjectInfo(const Object& o)
    {
        Writer w;
        w.U32(kStorage);
        w.U16(kFormatJpeg);
        w.U16(0);
        w.U32(uint32_t(o.data.size()));
        w.U16(0);
        for (int i = 0; i < 7; ++i)  // thumbnail size and pixels, image pixels and depth
            w.U32(0);
        w.U32(0);  // parent: the storage's root
        w.U16(0);
        w.U32(0);
        w.U32(0);
        w.Text(o.name);
        w.Text("20260101T120000");
        w.Text("20260101T120000");
        w.Text("");
        return w.bytes;
    }

    // The folder's next picture becomes a new object.
    bool TakePicture(Object& out)
    {
        const char* dir = std::getenv("VISTREL_TEST_CAMERA_DIR");
        if (!dir)
            return false;
        std::vector<std::filesystem::path> pictures;
        std::error_code ec;
        // With the error code, a folder that cannot be opened yields an empty loop instead of an
        // exception, and the capture is then answered with kGeneralError.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.is_regular_file(ec))
                pictures.push_back(entry.path());
        if (pictures.empty())
            return false;
        // Directory order is unspecified, so sorting is what makes the sequence of captures
        // repeatable.
        std::sort(pictures.begin(), pictures.end());
        // The counter wraps by the current number of pictures: with three files, captures 0, 1, 2,
        // 3 take files 0, 1, 2, 0. The folder is listed again for each capture, so adding files
        // changes the turn.
        const std::filesystem::path& file = pictures[nextPicture++ % pictures.size()];
        std::ifstream in(file, std::ios::binary);
        out.handle = nextHandle++;
        out.name = file.filename().string();
        out.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The buffer iterators leave the stream's state flags alone, so this is false when the
        // file could not be opened. The handle and the turn are used up even then.
        return bool(in) || in.eof();
    }

    // Answers one command container by queueing its reply. The caller must supply at least the 12
    // header bytes, as the code at 6 and the transaction at 8 are read unchecked.
    void Command(const uint8_t* p, int size)
    {
        const uint16_t op = Le16(p + 6);
        const uint32_t transaction = Le32(p + 8);
        uint32_t param[5] = {};
        // Parameters the command did not send stay 0. A 16-byte command has just one: i = 0 needs
        // 16 bytes, i = 1 would need 20.
        for (int i = 0; i < 5 && 12 + 4 * i + 4 <= size; ++i)
            param[i] = Le32(p + 12 + 4 * i);
        // Device info and session opening are handled ahead of the session check because PTP
        // allows both without a session.
        if (op == kGetDeviceInfo) {
            const auto info = DeviceInfo();
            return Respond(op, transaction, kOk, {}, &info);
        }
        if (op == kOpenSession) {
            // Opening twice reports the error but leaves the existing session running.
            const uint16_t code = session ? kSessionAlreadyOpen : kOk;
            session = true;
            return Respond(op, transaction, code);
        }
        if (!session)
            return Respond(op, transaction, kSessionNotOpen);
        switch (op) {
        case kCloseSession:
            session = false;
            return Respond(op, transaction, kOk);
        case kGetStorageIds: {
            Writer w;
            w.Array32({kStorage});
            return Respond(op, transaction, kOk, {}, &w.bytes);
        }
        case kGetStorageInfo: {
            if (param[0] != kStorage)
                return Respond(op, transaction, kInvalidStorage);
            const auto info = StorageInfo();
            return Respond(op, transaction, kOk, {}, &info);
        }
        case kGetNumObjects:
            // The count travels as a response parameter, with no data container.
            return Respond(op, transaction, kOk, {uint32_t(objects.size())});
        case kGetObjectHandles: {
            // Every object lies in the root; a parent other than the root holds none.
            std::vector<uint32_t> handles;
            if (param[2] == 0 || param[2] == 0xFFFFFFFF)
                for (const Object& o : objects)
                    handles.push_back(o.handle);
            Writer w;
            w.Array32(handles);
            return Respond(op, transaction, kOk, {}, &w.bytes);
        }
        case kGetObjectInfo: {
            const Object* o = Find(param[0]);
            if (!o)
                return Respond(op, transaction, kInvalidHandle);
            const auto info = ObjectInfo(*o);
            return Respond(op, transaction, kOk, {}, &info);
        }
        case kGetObject: {
            const Object* o = Find(param[0]);
            if (!o)
                return Respond(op, transaction, kInvalidHandle);
            return Respond(op, transaction, kOk, {}, &o->data);
        }
        case kGetPartialObject: {
            const Object* o = Find(param[0]);
            if (!o)
                return Respond(op, transaction, kInvalidHandle);
            // The offset is clamped first so that the subtraction below cannot wrap. For 1000
            // bytes, offset 900 and a request for 400, from is 900 and n is 100; an offset past
            // the end gives 0 bytes.
            const size_t from = std::min<size_t>(param[1], o->data.size());
            const size_t n = std::min<size_t>(param[2], o->data.size() - from);
            const std::vector<uint8_t> part(o->data.begin() + long(from), o->data.begin() + long(from + n));
            // The response repeats the number of bytes really sent, which may be less than was
            // asked for.
            return Respond(op, transaction, kOk, {uint32_t(n)}, &part);
        }
        case kInitiateCapture: {
            Object picture;
            if (!TakePicture(picture))
                return Respond(op, transaction, kGeneralError);
            const uint32_t handle = picture.handle;
            objects.push_back(std::move(picture));
            // The response and the events travel by different queues. Among the events ObjectAdded
            // goes first, so the driver learns the new handle before it hears that the capture is
            // complete. Both carry the capture's transaction number.
            Respond(op, transaction, kOk);
            Writer added, complete;
            added.U32(handle);
            Container(kContainerEvent, kObjectAdded, transaction, added.bytes, events);
            Container(kContainerEvent, kCaptureComplete, transaction, complete.bytes, events);
            return;
        }
        default:
            return Respond(op, transaction, kNotSupported);
        }
    }
};

// The port's private pointer is opaque to libgphoto2, so it can carry the Camera. It is valid from
// Init until Exit.
Camera* Of(GPPort* port) { return reinterpret_cast<Camera*>(port->pl); }

int Init(GPPort* port)
{
    port->pl = reinterpret_cast<GPPortPrivateLibrary*>(new Camera);
    return GP_OK;
}

int Exit(GPPort* port)
{
    delete Of(port);
    port->pl = nullptr;
    return GP_OK;
}

int Open(GPPort* port)
{
    Of(port)->open = true;
    return GP_OK;
}

// Ends the session and drops unread replies, so a reopened port does not read a stale one.
// Pictures and the handle and turn counters are kept.
int Close(GPPort* port)
{
    Camera* cam = Of(port);
    cam->open = false;
    cam->session = false;
    cam->bulkIn.clear();
    cam->bulkOffset = 0;
    return GP_OK;
}

// The command is carried out within the write, so its whole reply is queued before the first Read.
// A command must arrive in one piece; containers of other types are accepted and ignored.
int Write(GPPort* port, const char* bytes, int size)
{
    Camera* cam = Of(port);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    if (size >= 12 && Le16(p + 4) == kContainerCommand)
        cam->Command(p, size);
    return size;
}

// One read gives at most the rest of the current container, as a bulk endpoint would.
int Read(GPPort* port, char* bytes, int size)
{
    Camera* cam = Of(port);
    // Only a write can fill this queue, so waiting here would bring nothing and the timeout is
    // reported at once.
    if (cam->bulkIn.empty())
        return GP_ERROR_TIMEOUT;
    const std::vector<uint8_t>& c = cam->bulkIn.front();
    // A 1036-byte container read 512 at a time gives 512, 512 and 12. Data and response are never
    // joined in one read.
    const size_t n = std::min<size_t>(size_t(size), c.size() - cam->bulkOffset);
    std::memcpy(bytes, c.data() + cam->bulkOffset, n);
    cam->bulkOffset += n;
    // The container is removed only after its last use, since c refers to the queue's front
    // element.
    if (cam->bulkOffset == c.size()) {
        cam->bulkIn.pop_front();
        cam->bulkOffset = 0;
    }
    return int(n);
}

// Events wait on the interrupt endpoint for up to the timeout.
int CheckInt(GPPort* port, char* bytes, int size, int timeout)
{
    Camera* cam = Of(port);
    if (cam->events.empty()) {
        // Only Command adds events, so the wait is a plain sleep. It is held between 0 and 1000
        // ms: a timeout of 5000 returns after one second.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(timeout, 0, 1000)));
        return GP_ERROR_TIMEOUT;
    }
    // An event is handed out in a single call and not continued in the next, so the buffer should
    // hold the longest one, 16 bytes for ObjectAdded.
    const std::vector<uint8_t> e = std::move(cam->events.front());
    cam->events.pop_front();
    const size_t n = std::min<size_t>(size_t(size), e.size());
    std::memcpy(bytes, e.data(), n);
    return int(n);
}

int Ok(GPPort*) { return GP_OK; }
int OkEndpoint(GPPort*, int) { return GP_OK; }
// Lookup by vendor and product number fails on purpose of design here, which leaves the class
// lookup as the way to find this camera.
int NoDeviceById(GPPort*, int, int) { return GP_ERROR_IO_USB_FIND; }

// The still-image class, subclass 1, protocol 1.
int FindByClass(GPPort* port, int cls, int subclass, int protocol)
{
    if (cls != 6 || subclass != 1 || protocol != 1)
        return GP_ERROR_IO_USB_FIND;
    // In USB endpoint addresses the top bit marks the direction towards the host: 0x81 and 0x83
    // are read from, 0x02 is written to.
    port->settings.usb.config = 1;
    port->settings.usb.interface = 0;
    port->settings.usb.altsetting = 0;
    port->settings.usb.inep = 0x81;
    port->settings.usb.outep = 0x02;
    port->settings.usb.intep = 0x83;
    port->settings.usb.maxpacketsize = kPacket;
    return GP_OK;
}

// Control messages are accepted without effect and leave the buffer untouched.
int MsgNone(GPPort*, int, int, int, char*, int) { return GP_OK; }

// Class request 0x67 (device status): "OK".
int MsgClassRead(GPPort*, int request, int, int, char* bytes, int size)
{
    if (request != 0x67 || size < 4)
        return GP_ERROR_NOT_SUPPORTED;
    // A 16-bit length of 4, then kOk (0x2001), both low byte first.
    const uint8_t status[4] = {4, 0, 0x01, 0x20};
    std::memcpy(bytes, status, 4);
    return 4;
}

} // namespace

extern "C" {

// The loader looks these functions up by name, hence the C linkage and the default visibility.
__attribute__((visibility("default"))) GPPortType gp_port_library_type() { return GP_PORT_USB; }

__attribute__((visibility("default"))) int gp_port_library_list(GPPortInfoList* list)
{
    GPPortInfo info;
    if (gp_port_info_new(&info) < GP_OK)
        return GP_ERROR_NO_MEMORY;
    gp_port_info_set_type(info, GP_PORT_USB);
    // An entry with an empty name is a pattern for libgphoto2, not a port to show: it lets any
    // path starting with "usb:" match.
    gp_port_info_set_name(info, "");
    gp_port_info_set_path(info, "^usb:");
    gp_port_info_list_append(list, info);
    // The list keeps the first info, so the concrete port needs one of its own.
    if (gp_port_info_new(&info) < GP_OK)
        return GP_ERROR_NO_MEMORY;
    gp_port_info_set_type(info, GP_PORT_USB);
    gp_port_info_set_name(info, "Universal Serial Bus");
    gp_port_info_set_path(info, "usb:001,001");
    // Appending can return a non-negative index, so any such value is turned into GP_OK.
    return gp_port_info_list_append(list, info) < GP_OK ? GP_ERROR : GP_OK;
}

__attribute__((visibility("default"))) PortOperations* gp_port_library_operations()
{
    // Zeroed memory leaves the operations not set below null, which libgphoto2 reports as
    // unsupported. It comes from the C allocator because the library releases the table with
    // free().
    auto* ops = static_cast<PortOperations*>(std::calloc(1, sizeof(PortOperations)));
    if (!ops)
        return nullptr;
    ops->init = Init;
    ops->exit = Exit;
    ops->open = Open;
    ops->close = Close;
    ops->read = Read;
    ops->check_int = CheckInt;
    ops->write = Write;
    ops->update = Ok;
    ops->find_device = NoDeviceById;
    ops->find_device_by_class = FindByClass;
    ops->clear_halt = OkEndpoint;
    ops->msg_write = MsgNone;
    ops->msg_read = MsgNone;
    ops->msg_interface_write = MsgNone;
    ops->msg_interface_read = MsgNone;
    ops->msg_class_write = MsgNone;
    ops->msg_class_read = MsgClassRead;
    ops->reset = Ok;
    return ops;
}

} // extern "C"
