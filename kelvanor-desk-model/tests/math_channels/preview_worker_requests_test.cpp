/*
 * Checks the steps around a preview request: the arguments built from a catalog snapshot, the wait
 * for that snapshot, the delay before a retry, and the turning of a reply into a value or a
 * displayable error. The helpers are called directly, and the snapshot wait alone needs an event
 * loop, which its test runs itself.
 */
#include "kelvanor-desk-model/math_channels/preview_worker_requests.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// The jitter stays within 0 to 750 ms and shifts by 251 per attempt. Seed 750 waits 2750 ms, then
// 4000 + 1001 % 751 = 4250 ms, then 8000 + 1252 % 751 = 8501 ms.
TEST(PreviewWorkerRequests, RetriesWaitTwoFourAndEightSecondsPlusAMovingJitter) {
    for (std::uint64_t seed : {0u, 500u, 750u}) {
        EXPECT_EQ(preview_retry_wait_ms(seed, 0), 2000 + seed % 751);
        EXPECT_EQ(preview_retry_wait_ms(seed, 1), 4000 + (seed + 251) % 751);
        EXPECT_EQ(preview_retry_wait_ms(seed, 2), 8000 + (seed + 502) % 751);
    }
}

TEST(PreviewWorkerRequests, AReplyIsItsValueOrItsErrorCutForDisplay) {
    EXPECT_EQ(preview_reply_value(application::AnalysisResult{}).value(), Json(nullptr));
    application::AnalysisResult valued;
    valued.value = Json{{"result", 1}};
    EXPECT_EQ(preview_reply_value(valued).value(), *valued.value);
    // 320 characters pass whole and 321 are cut. The code and the retry delay must survive the
    // cut, as the caller still needs them to decide on a retry.
    for (std::size_t length : {320u, 321u}) {
        auto failed = application::AnalysisResult::failure(
            ApplicationError::retry_later(ErrorCode::busy, std::string(length, 'm'), 250));
        auto value = preview_reply_value(failed);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().code, ErrorCode::busy);
        EXPECT_EQ(value.error().retry_after_ms, std::optional<std::uint64_t>(250));
        EXPECT_EQ(value.error().message,
                  length == 320 ? std::string(320, 'm') : std::string(320, 'm') + "\u2026");
    }
}

TEST(PreviewWorkerRequests, TheSnapshotArgumentsNameTheBoundary) {
    application::CatalogSnapshot snapshot;
    auto boundary = std::make_shared<application::AcceptedBoundary>();
    boundary->source_id = application::Uuid::random_v4();
    boundary->last_ordinal = 41;
    snapshot.boundary = boundary;
    snapshot.snapshot_id = application::Uuid::random_v4();
    const Json arguments = preview_source_arguments(snapshot);
    std::vector<std::string> keys;
    for (const auto& [key, value] : arguments.items())
        keys.push_back(key);
    // Comparing vectors checks the order of the keys as well as their names, so reordering the
    // arguments fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"query", "source", "snapshot", "through",
                                              "native_revision", "analysis_context"}));
    EXPECT_EQ(arguments["query"], "prepare");
    EXPECT_EQ(arguments["source"], boundary->source_id.to_string());
    EXPECT_EQ(arguments["through"], 41);
    EXPECT_TRUE(arguments["native_revision"].is_null());
}

TEST(PreviewWorkerRequests, WithoutARegistryTheSnapshotWaitEndsAtOnce) {
    asio::io_context io;
    auto waited =
        asio::co_spawn(io, wait_for_preview_snapshot(nullptr, application::Uuid::random_v4(), {}),
                       asio::use_future);
    // The coroutine runs on this thread, so run() has to come before get(); the other way round,
    // get() would wait forever.
    io.run();
    auto snapshot = waited.get();
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error().code, ErrorCode::unavailable);
    EXPECT_EQ(snapshot.error().message, "The outing is no longer available.");
}

}  // namespace
}  // namespace kelvanor::desk
