#pragma once
// A telemetry file the person opens is read by the analysis worker, never on this program's own
// threads: a damaged or hostile file can at most end the worker, and the window goes on. The
// file's content is hashed here (its bytes are only counted, never parsed), the worker reads that
// revision of it with the channel choices the file gives itself, times it against the current
// track and writes a native import archive, which is checked against its receipt and read back
// into the file's data and laps. A worker that ends during the read answers with a clear error.
//
// A file beyond what the worker's import takes (over its 32 MiB inspection limit, or more storage
// or laps than its archive holds) is read here, on the background executor, as the worker's own
// refusal directs, while it holds the revision the worker was asked for (for a file over the
// size limit, the revision of its first 32 MiB). So is a file opened under a current track the
// worker's analysis does not take (more outline points than it times against), and every file of
// a program that runs no analysis service (a library's own views without the service).

#include <filesystem>
#include <functional>
#include <vector>

#include "kelvanor-desk/files_panel/load_file.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Called on the UI thread with the file read and its laps against the track current when the
// read began (`track_generation` names it), or with the error text for a notification.
using WorkerReadDone = std::function<void(ReadTelemetryResult)>;

void read_telemetry_file(kui::App& app, std::filesystem::path path, WorkerReadDone done);

// The files read in order, one after the other; `done` gets every result, in the paths' order.
void read_telemetry_files(kui::App& app, std::vector<std::filesystem::path> paths,
                          std::function<void(std::vector<ReadTelemetryResult>)> done);

}  // namespace kelvanor::desk
