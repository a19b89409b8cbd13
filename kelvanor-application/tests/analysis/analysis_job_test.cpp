#include "kelvanor-application/analysis/analysis_job.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

std::size_t encoded_bytes(const AnalysisResult& result) {
    return telemetry::json::write_json(to_json(result)).size();
}

// The size check answers as writing the whole envelope would, at the limit
// and one byte on either side, with and without a value or an error.
TEST(AnalysisResultSize, AgreesWithTheWholeEnvelopeAroundTheLimit) {
    AnalysisResult with_value;
    with_value.value = Json{{"points", Json::array({1.5, 2.25})}, {"label", std::string(40, 'x')}};
    with_value.execution_ms = 12;
    with_value.worker_instance = Uuid::random_v4();
    const AnalysisResult with_error = AnalysisResult::failure(
        ApplicationError::make(ErrorCode::limit_exceeded, "Narrow the request."));
    const AnalysisResult empty;
    for (const AnalysisResult* result : {&std::as_const(with_value), &with_error, &empty}) {
        const std::size_t size = encoded_bytes(*result);
        for (const std::size_t limit : {size - 1, size, size + 1, std::size_t{8}}) {
            EXPECT_EQ(result->fits_within(limit), size <= limit)
                << "size " << size << " limit " << limit;
        }
    }
}

TEST(AnalysisResultReading, TakesTheValueErrorAndTimesOfAReply) {
    const Json reply = {{"value", {{"rows", 3}}},
                        {"error", nullptr},
                        {"execution_ms", 7u},
                        {"worker_instance", "not a uuid"}};
    auto result = read_analysis_result(reply);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->value, (Json{{"rows", 3}}));
    EXPECT_EQ(result->execution_ms, 7u);
    EXPECT_FALSE(result->worker_instance.has_value());
    auto failed = read_analysis_result(
        Json{{"value", nullptr}, {"error", {{"code", "busy"}, {"message", "Later."}}}});
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->value.has_value());
    EXPECT_EQ(failed->error->message, "Later.");
    EXPECT_FALSE(read_analysis_result(Json{{"execution_ms", -1}}));
    EXPECT_FALSE(read_analysis_result(Json::array()));
}

}  // namespace
}  // namespace kelvanor::application
