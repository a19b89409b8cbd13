// Request math channels over a live source: evaluated once its session has
// finished, refused while it is still receiving data.
#include <gtest/gtest.h>

#include "live_circuit_outing.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;

Json doubled_time_query(const testing::LiveCircuitOuting& outing) {
    Json query =
        outing.query({{"query", "raw"},
                      {"offset", 10},
                      {"limit", 40},
                      {"channels", Json::array({{{"system", "math"}, {"name", "twice"}}})}});
    query["math"] = Json::array({{{"name", "twice"},
                                  {"path", "twice.luau"},
                                  {"source",
                                   "return { name = \"twice\", kind = \"math\", unit = \"s\",\n"
                                   "  on_sample = function(state, sample, emit)\n"
                                   "    emit { timestamp = sample.time, value = sample.time * 2 }\n"
                                   "  end }\n"}}});
    return query;
}

TEST(RequestMathOverLiveSource, AFinishedOutingIsEvaluatedLikeARecordedOne) {
    testing::LiveCircuitOuting outing(5, true);
    const Json reply = outing.worker.value_of("telemetry", doubled_time_query(outing));
    ASSERT_EQ(reply["math"].size(), 1u) << reply.dump();
    EXPECT_EQ(reply["math"][0]["value_count"], outing.file->sample_count());
    EXPECT_EQ(reply["math"][0]["missing_count"], 0);
    const Json& values = reply["result"]["columns"][0]["values"];
    ASSERT_EQ(values.size(), 40u);
    for (std::size_t row = 0; row < 40; row += 9) {
        EXPECT_NEAR(values[row].get<double>(), 2.0 * outing.file->time_at_sample(10 + row), 1e-9);
    }
}

// Once the outing is complete, a context that does not finish it leaves its
// lap context open: a query with math channels sees the same laps as the same
// query without them, which of them may serve as a reference included.
TEST(RequestMathOverLiveSource, TheOpenLapOfACompleteOutingStaysWithTheMathChannels) {
    testing::LiveCircuitOuting outing(7, true);
    const Json kind = {{"query", "laps"}, {"offset", 0}, {"limit", 256}, {"sectors", true}};
    outing.worker.value_of("telemetry", outing.query(kind));
    Json reopened = outing.query(kind);
    reopened["analysis_context"]["revision"] = 2;
    reopened["analysis_context"]["value"]["finished"] = false;
    const Json plain = outing.worker.value_of("telemetry", reopened);

    Json with_math = doubled_time_query(outing);
    with_math.erase("channels");
    with_math.update(kind);
    with_math["analysis_context"] = reopened["analysis_context"];
    const Json derived = outing.worker.value_of("telemetry", with_math);
    ASSERT_EQ(derived["math"].size(), 1u) << derived.dump().substr(0, 400);
    EXPECT_EQ(derived["result"], plain["result"]);
}

TEST(RequestMathOverLiveSource, AnOutingStillReceivingIsRefused) {
    testing::LiveCircuitOuting outing(6, false);
    const Json reply = outing.worker.request("telemetry", doubled_time_query(outing));
    EXPECT_EQ(reply["error"]["code"], "unavailable") << reply.dump();
    EXPECT_EQ(reply["error"]["message"],
              "Math channels are evaluated over a completed outing, and this live source is still "
              "receiving data. Query them once the outing has completed, or preview the script for "
              "live coverage.");
}

}  // namespace
}  // namespace kelvanor::worker
