/*
 * Runs the job service on an event loop owned by the test, with a fake worker program unless
 * another is given. The helpers pass the service's tasks to run_task with that loop, so the
 * service makes progress only while the loop is being run. A test submits a job, then waits for
 * its record by the returned id.
 */
#pragma once

// A job service on a test's own event loop, with helpers that submit a job
// and wait for its record.

#include <asio/io_context.hpp>
#include <filesystem>

#include "../support/run_task.hpp"
#include "kelvanor-application/analysis/analysis_service.hpp"

namespace kelvanor::application::testing {

inline const Uuid client_a = parse_uuid("aaaaaaaa-0000-4000-8000-000000000001").value();
inline const Uuid client_b = parse_uuid("bbbbbbbb-0000-4000-8000-000000000002").value();

struct ServiceFixture {
    explicit ServiceFixture(std::filesystem::path program = KELVANOR_FAKE_WORKER)
        : tracker(Responsiveness::create()),
          service(AnalysisService::start(io.get_executor(), std::move(program), tracker)) {
        tracker->set_assistant_access(true);
    }

    std::expected<Uuid, ApplicationError> submit(const Uuid& client, std::string operation,
                                                 Json context = nullptr, std::string source = "") {
        return run_task(io,
                        service.submit(client, AnalysisRequest{.operation = std::move(operation),
                                                               .source = std::move(source),
                                                               .context = std::move(context)}));
    }

    std::expected<Uuid, ApplicationError> admit(JobRequest request, const Uuid& client) {
        return run_task(io, service.admit(std::move(request), client));
    }

    // The job's record once it has finished (waits up to 30 s).
    Json finished(const Uuid& job) {
        // Three waits of ten seconds each. A view in any other state starts the next round, and a
        // failed wait returns its error as JSON at once.
        for (int round = 0; round < 3; ++round) {
            auto view = run_task(io, service.wait_for(job, std::chrono::seconds(10), true));
            if (!view) {
                return to_json(view.error());
            }
            const std::string state = (*view)["status"]["state"];
            if (state == "completed" || state == "failed" || state == "cancelled") {
                return *view;
            }
        }
        return Json("still running");
    }

    // Lets the service task run for a while.
    void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(80)) {
        // Waits on the loop instead of blocking the thread, so other pending work can run
        // meanwhile.
        run_task(io, sleep_for(duration));
    }

    // Declaration order matters: the service is built from the loop and the tracker, so both must
    // come first, and it is destroyed before them.
    asio::io_context io;
    std::shared_ptr<Responsiveness> tracker;
    AnalysisService service;
};

inline std::string state_of(const Json& view) {
    return view["status"]["state"];
}

}  // namespace kelvanor::application::testing
