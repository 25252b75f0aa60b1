/*
 * Watches udev for USB devices coming and going and calls back from its own thread. Start builds
 * the monitor, a wake-up pipe and the thread; Stop undoes them in reverse and may be repeated.
 * Stop joins the thread, so it must not be called from a callback.
 */
#include "platform/devices/camera.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace devices {

struct RemovalMonitor::Impl {
    udev* u = nullptr;
    udev_monitor* mon = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    // Read and write end of a pipe; -1 means closed, which lets Stop run on a half-finished Start.
    int wake[2] = {-1, -1};
};

RemovalMonitor::RemovalMonitor() : m(std::make_unique<Impl>()) {}
RemovalMonitor::~RemovalMonitor() { Stop(); }

bool RemovalMonitor::Start(std::function<void()> onRemoved, std::function<void()> onAdded)
{
    // A second Start replaces the first watch.
    Stop();
    m->u = udev_new();
    if (!m->u)
        return false;
    m->mon = udev_monitor_new_from_netlink(m->u, "udev");
    if (!m->mon || udev_monitor_filter_add_match_subsystem_devtype(m->mon, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(m->mon) < 0 || ::pipe(m->wake) != 0) {
        Stop();
        return false;
    }
    m->stop = false;
    m->thread = std::thread([this, onRemoved = std::move(onRemoved), onAdded = std::move(onAdded)] {
        pollfd fds[2] = {{udev_monitor_get_fd(m->mon), POLLIN, 0}, {m->wake[0], POLLIN, 0}};
        while (!m->stop) {
            // The poll has no timeout, so setting the stop flag alone would not end it; Stop also
            // writes a byte to the pipe.
            if (::poll(fds, 2, -1) <= 0)
                continue;
            if (fds[1].revents)
                break;
            if (udev_device* dev = udev_monitor_receive_device(m->mon)) {
                const char* action = udev_device_get_action(dev);
                const bool removed = action && std::strcmp(action, "remove") == 0;
                const bool added = action && std::strcmp(action, "add") == 0;
                udev_device_unref(dev);
                if (removed && onRemoved)
                    onRemoved();
                else if (added && onAdded)
                    onAdded();
            }
        }
    });
    return true;
}

void RemovalMonitor::Stop()
{
    if (m->thread.joinable()) {
        m->stop = true;
        const char c = 1;
        [[maybe_unused]] const ssize_t w = ::write(m->wake[1], &c, 1);
        m->thread.join();
    }
    // Closed only after the join, since the thread polls these descriptors.
    for (int& fd : m->wake)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    if (m->mon)
        udev_monitor_unref(m->mon);
    if (m->u)
        udev_unref(m->u);
    m->mon = nullptr;
    m->u = nullptr;
}

} // namespace devices
