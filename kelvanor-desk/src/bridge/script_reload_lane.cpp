#include "kelvanor-desk/bridge/script_reload_lane.hpp"

#include <system_error>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"
#include "kelvanor-platform/thread_priority.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {
namespace {

ScriptReloadReply not_done(const ScriptReloadJob& job) {
    return {.descriptor = job.descriptor, .done = false, .generic = false, .result = {}};
}

// A throwing job is contained here: its error is dropped and the job counts as not done.
ScriptReloadReply run_job(ScriptReloadJob& job) {
    if (!job.work)
        return not_done(job);
    try {
        std::optional<std::any> result = job.work();
        if (!result)
            return not_done(job);
        return {.descriptor = job.descriptor,
                .done = true,
                .generic = job.generic,
                .result = std::move(*result)};
    } catch (...) {
        return not_done(job);
    }
}

}  // namespace

void run_script_reload_lane(ScriptReloadJobs::Receiver jobs, ScriptReloadReplies::Sender replies) {
    while (std::optional<ScriptReloadJob> job = jobs.receive()) {
        if (replies.receiver_gone())
            return;  // the job and its inputs are released unrun
        if (!replies.send(run_job(*job)))
            return;  // the owner has gone; the reply is released with the lane
    }
}

void start_script_reload_lane_thread(ScriptReloadJobs::Receiver jobs,
                                     ScriptReloadReplies::Sender replies) {
    try {
        std::thread([jobs = std::move(jobs), replies = std::move(replies)]() mutable {
            platform::set_current_thread_name(script_reload_thread_name);
            platform::enter_background_thread_mode();
            run_script_reload_lane(std::move(jobs), std::move(replies));
        }).detach();
    } catch (const std::system_error&) {
        kui::fatal("start bounded script reload lane");
    }
}

}  // namespace kelvanor::desk
