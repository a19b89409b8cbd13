#pragma once
// The thread of the script reload lane: script-computed traces are recomputed one job at a time
// on "kelvanor-script-reload", in the background, while the UI thread goes on. The lane's owner
// (the telemetry page's reload pump) decides what a job holds; the lane only runs it and answers
// on the one reply channel the owner keeps for the whole lane.
//
// A job that carries work runs it; work that throws, or a reload that reports a failure, is
// answered "not done" with the job's descriptor and the lane goes on. A job without work is
// answered "not done" at once. The lane ends when the owner drops its job sender (and the jobs
// sent are taken) or stops listening for replies: a job then is released without running.

#include <any>
#include <cstdint>
#include <functional>
#include <optional>

#include "kelvanor-desk-model/util/bounded_channel.hpp"

namespace kelvanor::desk {

inline constexpr const char* script_reload_thread_name = "kelvanor-script-reload";

struct ScriptReloadJob {
    // The owner's own kind of job, carried back by a "not done" answer.
    std::uint8_t descriptor = 0;
    // A generic job (a function to run on the lane) rather than a reload; its answer says so.
    bool generic = false;
    // The reload computation or the generic function: its result is the answer, none when a
    // reload reports a failure. Empty for a job that carries no work.
    std::function<std::optional<std::any>()> work{};
};

struct ScriptReloadReply {
    std::uint8_t descriptor = 0;
    bool done = false;
    bool generic = false;
    std::any result{};
};

using ScriptReloadJobs = BoundedChannel<ScriptReloadJob>;
using ScriptReloadReplies = BoundedChannel<ScriptReloadReply>;

// The lane's loop, on the calling thread, until it ends as above.
void run_script_reload_lane(ScriptReloadJobs::Receiver jobs, ScriptReloadReplies::Sender replies);

// Starts the loop on its own detached thread in the background processing mode. A thread that
// cannot start stops the program ("start bounded script reload lane").
void start_script_reload_lane_thread(ScriptReloadJobs::Receiver jobs,
                                     ScriptReloadReplies::Sender replies);

}  // namespace kelvanor::desk
