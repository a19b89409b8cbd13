#pragma once
// The publishing device of the live link's tests: the werift peer of peer/device_peer.mjs run
// by node, spoken to through its standard input and output (one JSON record a line).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk::live::testing {

using kelvanor::application::Json;

struct DevicePeerOptions {
    std::string label = "telemetry";
    std::uint16_t id = 7;
    std::filesystem::path frames{};  // written by write_frames
    std::string mode = "all";        // "all", "stamped", "timed", "silent", "close" or "exit"
    std::size_t count = 0;           // frames sent before the mode's end
    int interval_ms = 0;
};

// Each frame as a 4-byte little-endian length and its bytes.
void write_frames(const std::filesystem::path& file, const std::vector<std::string>& frames);

class DevicePeer {
  public:
    explicit DevicePeer(const DevicePeerOptions& options);
    ~DevicePeer();
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    // Gives the offer and waits for the answer; empty when none came.
    std::string answer(const std::string& offer);
    // The next record the device reports, or nothing within the time.
    std::optional<Json> next_record(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits for a record with this key.
    std::optional<Json> wait_for(const std::string& key,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    void kill();
    // Closes the device's standard input, as the end of the test process that started it does.
    void close_input();
    // Waits for the device's process to end by itself; true once it has (it is reaped then).
    bool wait_ended(std::chrono::milliseconds limit);

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

}  // namespace kelvanor::desk::live::testing
