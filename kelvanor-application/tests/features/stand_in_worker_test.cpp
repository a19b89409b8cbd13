// Telemetry queries over a real outing answered by the stand-in analysis
// worker: the request a query job prepares is framed, sent over the worker's
// pipes and comes back unchanged.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include "kelvanor-application/features/telemetry_query_feature.hpp"
#include "kelvanor-platform/contained_process.hpp"
#include "support/run_task.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

// Runs every submission through one exchange with a fresh stand-in worker
// and keeps the worker's reply by job id.
class StandInWorkerSubmitter final : public AnalysisSubmitter {
  public:
    explicit StandInWorkerSubmitter(std::shared_ptr<const Responsiveness> tracker)
        : tracker_(std::move(tracker)) {}

    Task<std::expected<Uuid, ApplicationError>> submit(
        AnalysisSubmission submission) const override {
        platform::ContainmentOptions options;
        options.contain = platform::containment_enabled_by_default();
        auto child = platform::spawn_contained_process(KELVANOR_FAKE_WORKER, {}, options);
        if (!child) {
            co_return std::unexpected(
                ApplicationError::make(ErrorCode::worker_failed, "Analysis service closed."));
        }
        auto executor = co_await asio::this_coro::executor;
        IpcStream input(executor, child->release_stdin());
        IpcStream output(executor, child->release_stdout());
        // Built apart: g++ 12 mishandles a braced temporary inside a co_await.
        WorkerExchange exchange{&input,     &output, std::move(submission.request),
                                JobToken{}, false,   tracker_};
        auto reply = co_await ipc_round_trip(std::move(exchange));
        if (!reply) {
            co_return std::unexpected(reply.error());
        }
        const Uuid id = Uuid::random_v4();
        replies.emplace(id, std::move(reply->value));
        co_return id;
    }

    mutable std::map<Uuid, Json> replies;

  private:
    std::shared_ptr<const Responsiveness> tracker_;
};

TEST(StandInWorkerTest, AQueryReachesTheWorkerExactlyAsPrepared) {
    auto tracker = Responsiveness::create();
    tracker->set_assistant_access(true);
    testing::SourcesFixture fixture(tracker);
    const Uuid id = Uuid::random_v4();
    auto handle = fixture.publish_ready(id, testing::testdata("ibt/amg.ibt"));
    auto worker = std::make_shared<StandInWorkerSubmitter>(tracker);
    TelemetryQueryFeature feature(fixture.sources, worker);

    asio::io_context io;
    const Json arguments = {{"source", id.to_string()},
                            {"offset", 0},
                            {"limit", 100},
                            {"channels", {{{"system", "iRacing"}, {"name", "Speed"}}}}};
    auto queued = testing::run_task(
        io, feature.run_background("query_raw", arguments, Uuid::random_v4(), nullptr));
    ASSERT_TRUE(queued.has_value()) << queued.error().message;
    const auto reply = worker->replies.at(*parse_uuid((*queued)["id"].get<std::string>()));
    const Json& echoed = reply["value"];
    EXPECT_EQ(echoed["query"], "raw");
    EXPECT_EQ(echoed["limit"], 100);
    EXPECT_EQ(echoed["snapshot"], (*queued)["snapshot"]);
    EXPECT_EQ(echoed["through"], (*queued)["input_boundary"]);
    EXPECT_EQ(echoed["analysis_context"]["value"]["lap_catalog"]["version"], 1);
}

}  // namespace
}  // namespace kelvanor::application
