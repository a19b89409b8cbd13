/*
 * Covers an analysis result in both directions. On the way out, the size check must agree with the
 * length of the encoded envelope. On the way in, a worker's reply is read into a record or refused
 * with a message that names the fault.
 */
#include "kelvanor-application/analysis/analysis_job.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

// Encodes the whole result and counts the bytes, which is the reference that fits_within is held
// to.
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
    // The list needs a single pointer type, so as_const brings the mutable with_value in line with
    // the two const results.
    for (const AnalysisResult* result : {&std::as_const(with_value), &with_error, &empty}) {
        const std::size_t size = encoded_bytes(*result);
        // For a size of 100 the limits 99, 100 and 101 must answer false, true and true. The
        // subtraction relies on a non-empty encoding, since an unsigned zero would wrap.
        for (const std::size_t limit : {size - 1, size, size + 1, std::size_t{8}}) {
            EXPECT_EQ(result->fits_within(limit), size <= limit)
                << "size " << size << " limit " << limit;
        }
    }
}

TEST(AnalysisResultReading, TakesTheValueErrorAndTimesOfAReply) {
    const Uuid instance = Uuid::random_v4();
    // Fields the reader does not know are skipped, and deferred_ms, which is left out here, reads
    // as zero.
    const Json reply = {{"value", {{"rows", 3}}},
                        {"error", nullptr},
                        {"execution_ms", 7u},
                        {"preparation_ms", 2u},
                        {"worker_instance", instance.to_string()},
                        {"added_later", "skipped"}};
    auto result = read_analysis_result(reply);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->value, (Json{{"rows", 3}}));
    EXPECT_EQ(result->execution_ms, 7u);
    EXPECT_EQ(result->preparation_ms, 2u);
    EXPECT_EQ(result->deferred_ms, 0u);
    EXPECT_EQ(result->worker_instance, instance);
    // A reply that carries an error is still read successfully. The failure sits inside the
    // record, and its value stays absent.
    auto failed = read_analysis_result(
        Json{{"error", {{"code", "busy"}, {"message", "Later."}}}, {"execution_ms", 0u}});
    ASSERT_TRUE(failed) << failed.error().message;
    EXPECT_FALSE(failed->value.has_value());
    EXPECT_EQ(failed->error->message, "Later.");
}

// A reply that is not the worker's record is refused whole, as arguments that do not read are,
// with the reader's own text naming what is wrong.
TEST(AnalysisResultReading, RefusesARecordThatIsNotAReplyWithTheReadersText) {
    // says is a fragment searched for in the message. Numbers are not converted from text or taken
    // when negative, and execution_ms is required although the other times may be left out.
    const struct {
        const char* name;
        Json reply;
        const char* says;
    } cases[] = {
        {"not an object", Json(3), "expected"},
        {"no execution time", Json{{"value", 1}}, "execution_ms"},
        {"a negative time", Json{{"execution_ms", -1}}, "integer `-1`, expected u64"},
        {"a time as text", Json{{"execution_ms", 1}, {"deferred_ms", "3"}}, "string \"3\""},
        {"an error without a message", Json{{"execution_ms", 1}, {"error", {{"code", "busy"}}}},
         "message"},
        {"an unknown error code",
         Json{{"execution_ms", 1}, {"error", {{"code", "nope"}, {"message", "m"}}}}, "nope"},
        {"an instance that is not a UUID",
         Json{{"execution_ms", 1}, {"worker_instance", "not a uuid"}}, "UUID parsing failed"},
    };
    for (const auto& c : cases) {
        auto read = read_analysis_result(c.reply);
        // Stops the test here if the record was accepted, because error() may not be read from a
        // successful result.
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().code, ErrorCode::invalid_arguments) << c.name;
        EXPECT_NE(read.error().message.find(c.says), std::string::npos)
            << c.name << ": " << read.error().message;
    }
}

}  // namespace
}  // namespace kelvanor::application
