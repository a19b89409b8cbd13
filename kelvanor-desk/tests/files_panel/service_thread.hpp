#pragma once
// The application service's thread for tests that reach the real analysis worker: one loop that
// runs until the test ends, with the analysis job service on it.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "kelvanor-application/analysis/analysis_service.hpp"

namespace kelvanor::desk::testing {

struct ServiceThread {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    std::thread thread{[this] { io.run(); }};
    // Assistant access is off, as a new program's is, until a test turns it on.
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    application::AnalysisService analysis =
        application::AnalysisService::start(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);

    ~ServiceThread() {
        guard.reset();
        io.stop();
        thread.join();
    }
    // Runs the task on the loop and waits for its value.
    template <typename T>
    T run(application::Task<T> task) {
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        asio::co_spawn(
            io,
            [promise, task = std::move(task)]() mutable -> application::Task<void> {
                promise->set_value(co_await std::move(task));
            },
            asio::detached);
        return future.get();
    }
    // A job the service holds queued or running, waited for up to ten seconds.
    std::optional<application::Uuid> pending_job() const {
        for (int i = 0; i < 10'000; ++i) {
            // Held while it is walked: the service thread may publish a new table meanwhile.
            const auto jobs = analysis.jobs();
            for (const auto& [id, entry] : *jobs)
                if (analysis.job_is_pending(id))
                    return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
};

}  // namespace kelvanor::desk::testing
