#pragma once
// One GPS acquisition: the ports of the table tried in order (the static port, the port
// a receiver was last found on, then all of them), each read at 4800 baud, 8N1, until a
// position sentence with a fix arrives or two seconds pass.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ui/formentry/core/gps_sentence.h"

namespace GpsAcquire {

// The device of port n (1-based) is entry n - 1. VISTREL_GPS_PORTS (devices separated
// by ":") replaces the standard table: gpsd, /dev/ttyUSB0-3, /dev/ttyACM0-3, /dev/ttyS0-6.
// "gpsd" is the GPS daemon on this machine (port 2947; "gpsd=<port>" another port).
std::vector<std::string> PortTable();

// Reads one device (or the daemon's NMEA stream) until a fix or the wait ends; false
// when the device cannot be opened or no fix came.
bool ReadFix(const std::string& device, std::chrono::milliseconds wait, GpsSentence::Fix& fix);

// The [GPS] settings the acquisition reads and writes (StaticPort, DynaPort).
struct Settings {
    std::function<int(const wchar_t* key)> read;
    std::function<void(const wchar_t* key, int value)> write;
};

struct Result {
    int status = 0;  // 0, or the string id of the failure (6802: no device found)
    GpsSentence::Fix fix;
    int port = 0;    // the port the fix came from
};

inline constexpr int kNoData = 6801;
inline constexpr int kNoDevice = 6802;

// Runs the port order; the first port of the search that gives a fix becomes DynaPort.
Result Acquire(const std::vector<std::string>& ports, const Settings& settings,
               std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

// One acquisition at a time in the process.
class Slot {
public:
    // False when an acquisition is running.
    static bool Take();
    static void Release();
};

} // namespace GpsAcquire
