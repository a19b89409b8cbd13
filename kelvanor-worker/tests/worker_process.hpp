#pragma once

// Drives the built worker program as the desktop program does: framed JSON
// requests on its standard input, framed replies on its standard output.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/contained_process.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::worker::testing {

using application::Json;
using application::Uuid;

class WorkerProcess {
  public:
    // `program` is the shipped worker unless a test build is named.
    explicit WorkerProcess(std::vector<std::string> arguments = {"--persistent"},
                           bool capture_standard_error = false,
                           std::string program = KELVANOR_ANALYSIS_PROGRAM);

    // Raw bytes on the worker's input.
    void send_bytes(const std::string& bytes);
    // The descriptor of the worker's input, for writers of their own.
    int input_descriptor() const { return input_; }
    // One request frame {operation, source, context}.
    void send(std::string_view operation, const Json& context, std::string_view source = "");
    // The next reply frame; none at the end of the output or after the wait.
    std::optional<Json> receive(std::chrono::milliseconds wait = std::chrono::seconds(20));
    // What follows the replies taken so far, read up to the end of the
    // output: the start of a frame the worker did not finish, or nothing.
    std::string rest_of_output(std::chrono::milliseconds wait = std::chrono::seconds(20));
    // Sends one request and returns its reply (an empty object when none came).
    Json request(std::string_view operation, const Json& context, std::string_view source = "",
                 std::chrono::milliseconds wait = std::chrono::seconds(20));
    // The reply's value; records a test failure when the reply carries an error.
    Json value_of(std::string_view operation, const Json& context);

    // What the worker wrote to its standard error so far (when captured).
    std::string standard_error();

    // The worker's process id, for limits set from outside.
    pid_t pid() const { return child_.pid(); }

    void close_input();
    void close_output();
    void kill();
    // The exit status, or -1 when the worker did not exit normally in time.
    int exit_status(std::chrono::milliseconds wait = std::chrono::seconds(20));

  private:
    platform::ChildProcess child_;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::string buffer_;
    std::string error_text_;
};

// A frame: the 4-byte little-endian length, then the body.
std::string frame(const std::string& body);
std::string request_body(std::string_view operation, const Json& context,
                         std::string_view source = "");

// Admits a sealed file as a recorded source: begin, then every chunk of its
// recorded publication in 64 KiB fragments. Gives the boundary the source
// then holds (the number of records) and its native revision.
struct AdmittedBoundary {
    std::uint64_t through = 0;
    std::uint64_t native_revision = 0;
};
AdmittedBoundary admit_recorded_file(WorkerProcess& worker, const Uuid& source,
                                     const telemetry::StorageHandle& storage);

// A query object over an admitted source.
Json query_of(const Uuid& source, const AdmittedBoundary& boundary, Json kind);

// The query with an analysis context that names no track: a recorded outing's
// laps are then detected against its own finish point.
Json with_trackless_context(Json query, const AdmittedBoundary& boundary);

std::string testdata(const std::string& relative);

// A fresh folder under the system's temporary folder, removed with its contents.
struct TempFolder {
    std::filesystem::path path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // A new export staging path in the folder.
    std::string staging() const;
};
telemetry::StorageHandle open_testdata(const std::string& relative);

}  // namespace kelvanor::worker::testing
