/*
 * Runs the acquisition against a pseudo-terminal on which a writer thread plays the receiver,
 * against paths that do not exist, and against a real gpsd where one is installed. Acquire gets
 * its settings through hooks on a map, so the port written by one call is there to be read back
 * and steers the next. The slot and the environment variable belong to the whole process, so the
 * tests using them put them back before they end.
 */
#include "ui/formentry/core/gps_acquire.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

// A receiver on a pseudo-terminal: sends a position sentence every 100 ms, first one
// without a fix, until stopped.
struct PtyReceiver {
    // Both stay -1 and device stays empty when no pseudo-terminal can be opened; the tests assert
    // on device before they go on. The slave end is held open for the object's whole life, while
    // the code under test opens the device by name.
    int master = -1, slave = -1;
    std::string device;
    std::atomic<bool> stop{false};
    std::thread writer;

    PtyReceiver()
    {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        device = name;
        writer = std::thread([this] {
            const std::string noFix = "$GPGGA,123519,,,,,0,00,,,,,,,*6B\r\n";
            const std::string fix = "$GPGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*55\r\n";
            for (int i = 0; !stop; ++i) {
                // The first sentence has a valid checksum but quality 0, so a reader has to carry
                // on past it to the second.
                const std::string& line = i == 0 ? noFix : fix;
                if (::write(master, line.data(), line.size()) < 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // The order matters: the thread writes to master, so it is stopped and joined before the
    // descriptor is closed. Without the join, destroying a running std::thread would end the
    // process.
    ~PtyReceiver()
    {
        stop = true;
        if (writer.joinable())
            writer.join();
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

struct GpsSettingsStore {
    std::map<std::wstring, int> values;
    // The hooks capture this, so the store must outlive the Settings. Reading an unknown key
    // inserts it with 0, which stands for a port not set.
    GpsAcquire::Settings Hooks()
    {
        return {[this](const wchar_t* k) { return values[k]; }, [this](const wchar_t* k, int v) { values[k] = v; }};
    }
};

TEST(GpsAcquire, FindsTheReceiverOnTheThirdPortAndTriesItFirstNextTime)
{
    PtyReceiver receiver;
    ASSERT_FALSE(receiver.device.empty());
    const std::vector<std::string> ports = {"/nonexistent/gps0", "/nonexistent/gps1", receiver.device};
    GpsSettingsStore settings;
    GpsAcquire::Result r = GpsAcquire::Acquire(ports, settings.Hooks());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.port, 3);
    EXPECT_EQ(settings.values[L"DynaPort"], 3);
    // 4807.038 is 48 degrees and 7.038 minutes: 48 * 60000 + 7038 thousandths of a minute. West
    // makes the longitude negative.
    EXPECT_EQ(r.fix.latitude, 48 * 60000 + 7038);
    EXPECT_EQ(r.fix.longitude, -(11 * 60000 + 31000));

    // A static port without a receiver: the dynamic port follows.
    settings.values[L"StaticPort"] = 1;
    r = GpsAcquire::Acquire(ports, settings.Hooks());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.port, 3);
}

TEST(GpsAcquire, NoReceiverAndOneAtATime)
{
    GpsSettingsStore settings;
    settings.values[L"StaticPort"] = 2;
    const GpsAcquire::Result r = GpsAcquire::Acquire({"/nonexistent/a", "/nonexistent/b"}, settings.Hooks(),
                                                     std::chrono::milliseconds(50));
    EXPECT_EQ(r.status, GpsAcquire::kNoDevice);
    // The key may be absent or hold the 0 a read put there; both mean that no port was stored.
    EXPECT_EQ(settings.values.count(L"DynaPort") ? settings.values[L"DynaPort"] : 0, 0);

    // A device that sends nothing: the wait ends.
    int fds[2];
    // The write end stays open during the read, so the reader meets silence and not an end of
    // file.
    ASSERT_EQ(::pipe(fds), 0);
    GpsSentence::Fix fix;
    EXPECT_FALSE(GpsAcquire::ReadFix("/dev/fd/" + std::to_string(fds[0]), std::chrono::milliseconds(50), fix));
    ::close(fds[0]);
    ::close(fds[1]);

    ASSERT_TRUE(GpsAcquire::Slot::Take());
    EXPECT_FALSE(GpsAcquire::Slot::Take());
    GpsAcquire::Slot::Release();
    EXPECT_TRUE(GpsAcquire::Slot::Take());
    // Leaves the slot free for whatever runs next in the process.
    GpsAcquire::Slot::Release();
}

// A loopback port nobody listens on (taken from the system, then let go).
uint16_t FreeLoopbackPort()
{
    // Port 0 in the address lets the system choose; getsockname then tells which port it was. The
    // result is 0 when a call fails, which the caller asserts against.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

TEST(GpsAcquire, ReadsTheFixThroughTheGpsDaemon)
{
    const char* daemon = "/usr/sbin/gpsd";
    if (::access(daemon, X_OK) != 0)
        GTEST_SKIP() << "no gpsd";
    PtyReceiver receiver;
    ASSERT_FALSE(receiver.device.empty());
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    GpsSentence::Fix fix;
    // Nobody listening: the attempt fails at once, long before its time is up (the margin
    // is for a loaded machine).
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(GpsAcquire::ReadFix("gpsd=" + std::to_string(port), std::chrono::seconds(30), fix));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));

    // The daemon serving the pseudo-terminal on that port.
    const std::string portText = std::to_string(port);
    // With -N the daemon stays in the foreground, so pid is the daemon itself and the signal and
    // the wait below reach it. With -n it reads the receiver without waiting for a client.
    std::vector<std::string> args = {daemon, "-N", "-n", "-b", "-S", portText, receiver.device};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change until the spawn; the list
    // has to end with a null.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, daemon, nullptr, nullptr, argv.data(), environ), 0);
    bool found = false;
    // The daemon needs time to open its port and the terminal, hence up to 20 attempts with a
    // pause after each failure.
    for (int i = 0; i < 20 && !found; ++i) {
        found = GpsAcquire::ReadFix("gpsd=" + portText, std::chrono::milliseconds(2000), fix);
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Checked only after the daemon is stopped and reaped, since a failing assertion leaves the
    // test at once.
    ASSERT_TRUE(found);
    EXPECT_EQ(fix.latitude, 48 * 60000 + 7038);
    EXPECT_EQ(fix.longitude, -(11 * 60000 + 31000));

    // Entries that are not the daemon's are device paths.
    for (const char* device : {"gpsd=", "gpsd=0", "gpsd=70000", "gpsd=29x", "gpsdx"})
        EXPECT_FALSE(GpsAcquire::ReadFix(device, std::chrono::milliseconds(20), fix)) << device;
}

TEST(GpsAcquire, PortTableFromTheEnvironment)
{
    const char* old = std::getenv("VISTREL_GPS_PORTS");
    // A copy, because changing the environment may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    setenv("VISTREL_GPS_PORTS", "/dev/a:/dev/b::/dev/c", 1);
    // The empty entry keeps its place, so /dev/c remains port 4.
    EXPECT_EQ(GpsAcquire::PortTable(), (std::vector<std::string>{"/dev/a", "/dev/b", "", "/dev/c"}));
    unsetenv("VISTREL_GPS_PORTS");
    const std::vector<std::string> standard = GpsAcquire::PortTable();
    // The daemon, four USB, four ACM and seven serial devices: 1 + 4 + 4 + 7.
    ASSERT_EQ(standard.size(), 16u);
    EXPECT_EQ(standard[0], "gpsd");
    EXPECT_EQ(standard[1], "/dev/ttyUSB0");
    EXPECT_EQ(standard[15], "/dev/ttyS6");
    if (old)
        setenv("VISTREL_GPS_PORTS", saved.c_str(), 1);
}

} // namespace
