// Telemetry queries of the assistant over a real outing, queued through the
// analysis job service and answered by the built analysis worker.

#include <gtest/gtest.h>

#include "kelvanor-application/features/analysis_service_submitter.hpp"
#include "kelvanor-application/features/telemetry_query_feature.hpp"
#include "support/run_task.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

struct RealWorker {
    std::shared_ptr<Responsiveness> tracker = [] {
        auto t = Responsiveness::create();
        t->set_assistant_access(true);
        return t;
    }();
    asio::io_context io;
    AnalysisService service =
        AnalysisService::start(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);
    testing::SourcesFixture fixture{tracker};
    TelemetryQueryFeature feature{fixture.sources,
                                  std::make_shared<AnalysisServiceSubmitter>(service)};

    Json finished(const Json& queued) {
        const Uuid job = *parse_uuid(queued["id"].get<std::string>());
        for (int round = 0; round < 3; ++round) {
            auto view =
                testing::run_task(io, service.wait_for(job, std::chrono::seconds(10), true));
            if (!view) {
                return to_json(view.error());
            }
            const std::string state = (*view)["status"]["state"];
            if (state != "queued" && state != "running") {
                return *view;
            }
        }
        return Json("still running");
    }
    Outcome run(const std::string& operation, Json arguments) {
        return testing::run_task(io, feature.run_background(operation, std::move(arguments),
                                                            Uuid::random_v4(), nullptr));
    }
};

TEST(RealWorkerTest, RawSpeedAndABatchOfLapQueriesAreAnsweredOverARealOuting) {
    RealWorker worker;
    const Uuid id = Uuid::random_v4();
    auto handle = worker.fixture.publish_ready(id, testing::testdata("ibt/amg.ibt"));
    const Json catalog =
        *worker.feature.read_operation("channel_catalog", nullptr, {{"source", id.to_string()}});
    Json rpm;
    for (const Json& channel : catalog["channels"]) {
        if (channel["name"]["name"] == "RPM") {
            rpm = channel["name"];
        }
    }
    ASSERT_TRUE(rpm.is_object()) << "the catalog lists RPM";
    auto raw = worker.run(
        "query_raw",
        {{"source", id.to_string()}, {"offset", 1001}, {"limit", 1}, {"channels", {rpm}}});
    ASSERT_TRUE(raw.has_value()) << raw.error().message;
    const Json answer = worker.finished(*raw);
    ASSERT_EQ(answer["status"]["state"], "completed") << answer.dump().substr(0, 2000);
    EXPECT_NE(answer["result"]["value"].dump().find("991.89"), std::string::npos)
        << "RPM at record 1001: " << answer["result"]["value"].dump().substr(0, 1000);

    Json queries = Json::array();
    for (int i = 0; i < 16; ++i) {
        queries.push_back(
            {{"source", id.to_string()},
             {"snapshot", (*raw)["snapshot"]},
             {"selection", {{"query", "laps"}, {"offset", 0}, {"limit", 4}, {"sectors", false}}}});
    }
    auto batch = worker.run("query_batch", {{"queries", queries}});
    ASSERT_TRUE(batch.has_value()) << batch.error().message;
    const Json batch_answer = worker.finished(*batch);
    ASSERT_EQ(batch_answer["status"]["state"], "completed") << batch_answer.dump().substr(0, 2000);
    EXPECT_EQ(batch_answer["result"]["value"]["count"], 16);
}

}  // namespace
}  // namespace kelvanor::application
