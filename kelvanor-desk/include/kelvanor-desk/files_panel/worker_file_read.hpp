#pragma once
// A telemetry file the person opens is read by the analysis worker, never on this program's own
// threads: a damaged or hostile file can at most end the worker, and the window goes on. The
// file's content is hashed here (its bytes are only counted, never parsed), the worker reads that
// revision of it with the channel choices the file gives itself, times it against the current
// track and writes a native import archive, which is checked against its receipt and read back
// into the file's data and laps. A file the worker's reader refuses is told in the reader's own
// words ("File not found" for a path that is not there, before anything is read), and a worker
// that ends during the read answers with a clear error.
//
// A file beyond what the worker's import takes (over its 32 MiB inspection limit, or more storage
// or laps than its archive holds) is read here, on the background executor, as the worker's own
// refusal directs, while it holds the revision the worker was asked for (for a file over the
// size limit, the revision of its first 32 MiB). So is a file opened under a current track the
// worker's analysis does not take (more outline points than it times against), and every file of
// a program that runs no analysis service (a library's own views without the service). An
// assistant's load under such a track is read here too, by the worker's own steps, so that it
// answers as the worker's import would (import_read_here.hpp).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk/files_panel/load_file.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Called on the UI thread with the file read and its laps against the track current when the
// read began (`track_generation` names it), or with the error text for a notification.
using WorkerReadDone = std::function<void(ReadTelemetryResult)>;

void read_telemetry_file(kui::App& app, std::filesystem::path path, WorkerReadDone done);

// Whether the worker times files against the current track (always without one): its analysis
// takes a bounded outline, and a track made here from a long lap's samples can hold more points.
bool worker_takes_current_track(const kui::App& app);

// One read of a batch. On the UI thread, once the read has ended, `result` is set and then
// `ended` (when one was set) is called, once.
struct TelemetryRead {
    std::optional<ReadTelemetryResult> result;
    std::function<void()> ended;
};

// Starts the reads of all files at once, in the paths' order, and returns them in that order;
// none waits for another to end. Every file is hashed at once; a few at a time then wait in the
// worker's queue (the others follow as those end), so the worker reads the next file while the
// archive of the last is read back here, and a file told early (one that is not there) is told
// without waiting for the files before it.
std::vector<std::shared_ptr<TelemetryRead>> start_telemetry_reads(
    kui::App& app, std::vector<std::filesystem::path> paths);

// The files read as `start_telemetry_reads` reads them; `done` gets every result, in the paths'
// order, once the last has ended.
void read_telemetry_files(kui::App& app, std::vector<std::filesystem::path> paths,
                          std::function<void(std::vector<ReadTelemetryResult>)> done);

}  // namespace kelvanor::desk
