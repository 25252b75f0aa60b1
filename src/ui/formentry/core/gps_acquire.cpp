/*
 * Gets a position from a GPS receiver on a serial device or through the local gpsd daemon. Acquire
 * chooses ports by their number in a table: the static one, then the remembered one, then the
 * whole table in order. Each attempt goes to ReadFix, which opens the source, feeds its bytes to a
 * line assembler and stops at the first sentence that yields a fix or when the wait is over.
 * Neither looks at the busy flag behind Slot, so holding it is up to the caller.
 */
#include "ui/formentry/core/gps_acquire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<bool> g_gpsBusy{false};

bool GpsConfigure(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return errno == ENOTTY;  // a pipe or file: nothing to set
    // Raw mode passes bytes on without line editing or echo. The line runs at 4800 baud, the usual
    // NMEA 0183 speed, with eight data bits, no parity and one stop bit; CSIZE is cleared first
    // because CS8 sets a field of several bits.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B4800);
    cfsetospeed(&tio, B4800);
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

constexpr uint16_t kGpsdPort = 2947;

// "gpsd" or "gpsd=<port>": the local GPS daemon's port; 0 for a device path.
uint16_t GpsdPort(const std::string& device)
{
    if (device == "gpsd")
        return kGpsdPort;
    // Ten characters are the prefix and five digits, enough for 65535.
    if (device.rfind("gpsd=", 0) != 0 || device.size() > 10)
        return 0;
    char* end = nullptr;
    const long port = std::strtol(device.c_str() + 5, &end, 10);
    // Digits must run to the end: "gpsd=29x" gives 0 and is then opened as a device path.
    return end && *end == 0 && port > 0 && port < 65536 ? uint16_t(port) : 0;
}

// Connects to the daemon on this machine and asks it to pass the receiver's NMEA
// sentences on; -1 when it does not answer within the wait.
int GpsdConnect(uint16_t port, std::chrono::steady_clock::time_point end)
{
    // Non-blocking, so that the connection attempt can be held to the caller's deadline.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (!up && errno == EINPROGRESS) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // A refused connection also ends the poll, so the socket's own error tells whether it is
        // really up.
        up = left.count() > 0 && ::poll(&p, 1, int(left.count())) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    static const char kWatch[] = "?WATCH={\"enable\":true,\"nmea\":true}\n";
    // The terminating zero is not sent, and MSG_NOSIGNAL turns a closed connection into an error
    // instead of a signal that would end the process.
    if (!up || ::send(fd, kWatch, sizeof kWatch - 1, MSG_NOSIGNAL) != ssize_t(sizeof kWatch - 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

namespace GpsAcquire {

std::vector<std::string> PortTable()
{
    std::vector<std::string> ports;
    // The variable replaces the built-in table. Empty entries are kept so that later ports keep
    // their numbers: "a::b" makes b port 3.
    if (const char* env = std::getenv("VISTREL_GPS_PORTS"); env && *env) {
        std::string all = env;
        size_t start = 0;
        while (start <= all.size()) {
            size_t colon = all.find(':', start);
            if (colon == std::string::npos)
                colon = all.size();
            ports.push_back(all.substr(start, colon - start));
            start = colon + 1;
        }
        return ports;
    }
    // The order gives the port numbers: gpsd is 1, ttyUSB 2 to 5, ttyACM 6 to 9, ttyS 10 to 16.
    // Reordering changes what a saved number refers to.
    ports.push_back("gpsd");
    for (const char* base : {"/dev/ttyUSB", "/dev/ttyACM"})
        for (int i = 0; i < 4; ++i)
            ports.push_back(base + std::to_string(i));
    for (int i = 0; i < 7; ++i)
        ports.push_back("/dev/ttyS" + std::to_string(i));
    return ports;
}

bool ReadFix(const std::string& device, std::chrono::milliseconds wait, GpsSentence::Fix& fix)
{
    if (device.empty())
        return false;
    // One deadline covers both connecting and reading, on a clock that does not jump when the
    // system time is set.
    const auto end = std::chrono::steady_clock::now() + wait;
    const uint16_t gpsd = GpsdPort(device);
    const int fd = gpsd ? GpsdConnect(gpsd, end) : ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool found = false;
    if (gpsd || GpsConfigure(fd)) {
        GpsSentence::LineAssembler lines;
        while (!found) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                // Zero bytes mean the other end is closed, which ends the attempt; an interrupted
                // or empty read is tried again until the deadline.
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    break;
                continue;
            }
            for (const std::string& line : lines.Feed(std::string_view(buf, size_t(n))))
                if (GpsSentence::ReadFix(line, fix) == GpsSentence::Parse::Fix) {
                    found = true;
                    break;
                }
        }
    }
    ::close(fd);
    return found;
}

Result Acquire(const std::vector<std::string>& ports, const Settings& settings, std::chrono::milliseconds wait)
{
    Result r;
    // Ports count from 1. A saved number beyond the present table fails without opening anything.
    auto attempt = [&](int port) {
        return port >= 1 && size_t(port) <= ports.size() && ReadFix(ports[size_t(port - 1)], wait, r.fix);
    };
    const int staticPort = settings.read ? settings.read(L"StaticPort") : 0;
    const int dynaPort = settings.read ? settings.read(L"DynaPort") : 0;
    if (staticPort > 0) {
        if (attempt(staticPort)) {
            r.port = staticPort;
            return r;
        }
        r.status = kNoData;
    }
    if (dynaPort > 0) {
        r.status = 0;
        if (attempt(dynaPort)) {
            r.port = dynaPort;
            return r;
        }
        r.status = kNoData;
    }
    r.status = 0;
    // A failed static or remembered port does not end the search. Each port gets the full wait, so
    // a search without success can take many times that long.
    for (int port = 1; size_t(port) <= ports.size(); ++port)
        if (attempt(port)) {
            r.port = port;
            // Remembered so that the next search tries this port before the whole table.
            if (settings.write)
                settings.write(L"DynaPort", port);
            return r;
        }
    r.status = kNoDevice;
    return r;
}

bool Slot::Take()
{
    bool expected = false;
    // Of several callers at once only one gets true; the others return at once without waiting.
    return g_gpsBusy.compare_exchange_strong(expected, true);
}

// Clears the flag whoever set it, so only a caller whose Take returned true may call this.
void Slot::Release() { g_gpsBusy = false; }

} // namespace GpsAcquire
