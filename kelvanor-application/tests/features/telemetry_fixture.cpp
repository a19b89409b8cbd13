/*
 * Gives the telemetry tests sources whose background tasks run on a private thread, and a
 * submitter that keeps jobs instead of running them. publish_ready opens and describes a
 * recording, publishes it, marks it published, queues a context and polls until a snapshot can be
 * captured. A step that reports failure on the way throws, so a returned handle stands for a
 * source ready to be queried.
 */
#include "telemetry_fixture.hpp"

#include <asio/executor_work_guard.hpp>

#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::application::testing {

Task<std::expected<Uuid, ApplicationError>> RecordingSubmitter::submit(
    AnalysisSubmission submission) const {
    // Held without a co_await in between, so the coroutine cannot resume on another thread while
    // it owns the mutex. A refused submission is not recorded.
    std::lock_guard lock(mutex_);
    if (refusal_) {
        co_return std::unexpected(*refusal_);
    }
    submissions_.push_back(std::move(submission));
    co_return Uuid::random_v4();
}

std::vector<AnalysisSubmission> RecordingSubmitter::taken() const {
    std::lock_guard lock(mutex_);
    return submissions_;
}

void RecordingSubmitter::refuse_with(std::optional<ApplicationError> error) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(error);
}

SourcesFixture::SourcesFixture(std::shared_ptr<const Responsiveness> tracker, SteadyClock clock) {
    sources = TelemetrySources::create(io.get_executor(), std::move(tracker), std::move(clock));
    // Must exist before the thread starts, because run() returns as soon as the context has no
    // work.
    work_.emplace(asio::make_work_guard(io));
    thread_ = std::thread([this] { io.run(); });
}

SourcesFixture::~SourcesFixture() {
    // The sources go first, then the guard. stop() ends run() even with handlers pending, and the
    // join has to come before thread_ is destroyed.
    sources.reset();
    work_.reset();
    io.stop();
    thread_.join();
}

bool SourcesFixture::eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Catches a condition that came true during the last sleep.
    return condition();
}

SourceHandle SourcesFixture::publish_ready(const Uuid& id, const std::filesystem::path& file) {
    auto opened = telemetry::open_telemetry_file(file);
    if (!opened) {
        throw std::runtime_error("cannot open " + file.string());
    }
    return publish_ready(id, std::move(*opened));
}

SourceHandle SourcesFixture::publish_ready(const Uuid& id, telemetry::TelemetryFile file) {
    auto parts = describe_loaded_recording(id, std::move(file));
    if (!parts) {
        throw std::runtime_error(parts.error().message);
    }
    // Read now because the metadata is moved away in the next statement.
    const std::uint64_t revision = parts->metadata["revision"].get<std::uint64_t>();
    auto handle = sources->publish_recorded_source(id, std::move(parts->metadata),
                                                   std::move(parts->recording));
    if (!handle) {
        throw std::runtime_error(handle.error().message);
    }
    handle->state().mark_published();
    // The lap catalog the desktop publishes for an outing without a track.
    const Json catalog = {{"version", 1},
                          {"source", id.to_string()},
                          {"native_revision", revision},
                          {"track_definition", nullptr},
                          {"laps", Json::array()}};
    const Json context = {{"track", nullptr}, {"finished", true}, {"lap_catalog", catalog}};
    if (!handle->publish_context(revision, ready_context(context))) {
        throw std::runtime_error("context queue full");
    }
    // publish_context returning true means queued, not stored.
    const bool stored =
        eventually([&] { return sources->capture_snapshot(id, std::nullopt).has_value(); });
    if (!stored) {
        throw std::runtime_error("the context was never stored");
    }
    return std::move(*handle);
}

std::filesystem::path testdata(std::string_view relative) {
    return std::filesystem::path(KELVANOR_TESTDATA_DIR) / relative;
}

ContextComputation ready_context(Json document) {
    // The document lives in the closure, which must outlast the task it returns.
    return [document]() -> Task<std::expected<Json, ApplicationError>> { co_return document; };
}

}  // namespace kelvanor::application::testing
