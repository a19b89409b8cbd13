#pragma once

// What the telemetry feature tests share: a source register running its
// background tasks on a thread of its own, real outings published through it
// as the desktop program publishes loaded files, and a stand-in for the
// analysis job service that records what it is handed.

#include <asio/io_context.hpp>
#include <mutex>
#include <thread>

#include "kelvanor-application/features/analysis_submission.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

namespace kelvanor::application::testing {

// Records every submission and admits it with a fresh id, or refuses with the
// error it was given.
class RecordingSubmitter final : public AnalysisSubmitter {
  public:
    Task<std::expected<Uuid, ApplicationError>> submit(
        AnalysisSubmission submission) const override;

    std::vector<AnalysisSubmission> taken() const;
    void refuse_with(std::optional<ApplicationError> error);

  private:
    mutable std::mutex mutex_;
    mutable std::vector<AnalysisSubmission> submissions_;
    std::optional<ApplicationError> refusal_;
};

// TelemetrySources with its tasks on a private runtime thread.
class SourcesFixture {
  public:
    explicit SourcesFixture(
        std::shared_ptr<const Responsiveness> tracker,
        SteadyClock clock = [] { return std::chrono::steady_clock::now(); });
    ~SourcesFixture();

    // Publishes the file under the id, marks it published and waits until its
    // context is stored (a context with a version-1 lap catalog).
    SourceHandle publish_ready(const Uuid& id, const std::filesystem::path& file);
    SourceHandle publish_ready(const Uuid& id, telemetry::TelemetryFile file);

    // Waits until the predicate holds, at most two seconds.
    static bool eventually(const std::function<bool()>& condition);

    asio::io_context io;
    std::shared_ptr<TelemetrySources> sources;

  private:
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::thread thread_;
};

std::filesystem::path testdata(std::string_view relative);

// A context computation answering the document at once.
ContextComputation ready_context(Json document);

}  // namespace kelvanor::application::testing
