/*
 * Tests the wait for a source's publication in three parts: one check against a given time, the
 * repeated asking run as a task on a service thread's loop, and the JSON reference written for a
 * boundary. The check and the reference are called directly on the test's thread. The wait goes
 * through ServiceThread::run, which blocks the test until the loop hands back the result.
 */
#include "kelvanor-desk/files_panel/publication_wait.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "files_panel/service_thread.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using Clock = std::chrono::steady_clock;

TEST(PublicationWait, TheCheckReportsCancellationThenAccessThenTheDeadline) {
    // One clock reading serves as both the deadline and the time checked, so the case of exact
    // equality can be met without depending on how fast the test runs.
    const auto now = Clock::now();
    auto open = application::Responsiveness::create();
    open->set_assistant_access(true);
    // Assistant access is off in a new Responsiveness, so this gate needs no further call to
    // refuse.
    auto closed = application::Responsiveness::create();
    struct Case {
        const char* name;
        bool cancelled;
        const application::Responsiveness* gate;
        Clock::time_point deadline;
        std::optional<ErrorCode> code;
    };
    // Each of the first three rows removes the reason that won in the row before, which pins the
    // order: cancelled beats disabled, and disabled beats busy. In the third row the deadline
    // equals now and already counts as passed; one second later the check succeeds.
    const std::vector<Case> cases = {
        {"all three", true, closed.get(), now, ErrorCode::cancelled},
        {"access and deadline", false, closed.get(), now, ErrorCode::disabled},
        {"deadline exactly now", false, open.get(), now, ErrorCode::busy},
        {"before the deadline", false, open.get(), now + std::chrono::seconds(1), std::nullopt},
    };
    for (const Case& c : cases) {
        PublicationWait wait{.deadline = c.deadline, .gate = c.gate};
        if (c.cancelled)
            wait.job.cancel();
        auto checked = check_publication_wait(wait, now);
        EXPECT_EQ(checked.has_value(), !c.code.has_value()) << c.name;
        if (!checked) {
            EXPECT_EQ(checked.error().code, *c.code) << c.name;
        }
    }
    auto timed_out = check_publication_wait({.deadline = now, .gate = open.get()}, now);
    ASSERT_FALSE(timed_out.has_value());
    EXPECT_EQ(timed_out.error().message, publication_wait_timeout_message);
    EXPECT_EQ(timed_out.error().retry_after_ms, 250u);
}

TEST(PublicationWait, AnUnknownSourceIsAskedForAgainUntilTheDeadline) {
    testing::ServiceThread service;
    auto sources = application::TelemetrySources::create(service.io.get_executor(),
                                                         application::Responsiveness::create());
    // The deadline is still five seconds away, so this error comes from the null sources and not
    // from a time-out. The caller's prefix stands in front of the reason.
    auto unregistered = service.run(
        wait_for_source_publication(nullptr, application::Uuid::random_v4(),
                                    {.deadline = Clock::now() + std::chrono::seconds(5)},
                                    import_publication_poll, "Cannot prepare the import: "));
    ASSERT_FALSE(unregistered.has_value());
    EXPECT_EQ(unregistered.error().message,
              "Cannot prepare the import: source publication is unavailable");
    // The deadline is derived from this reading, so the elapsed time below proves that the wait
    // did not give up early. There is no upper bound, which a slow machine could exceed.
    const auto started = Clock::now();
    auto missing = service.run(
        wait_for_source_publication(sources, application::Uuid::random_v4(),
                                    {.deadline = started + std::chrono::milliseconds(300)},
                                    import_publication_poll, "Cannot prepare the import: "));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, ErrorCode::busy);  // the time-out, not not_found
    EXPECT_EQ(missing.error().message, publication_wait_timeout_message);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(300));
}

TEST(PublicationWait, ABoundaryReferenceWritesNullForWhatTheSourceLacks) {
    const auto source = application::Uuid::random_v4();
    const auto snapshot = application::Uuid::random_v4();
    const auto bare = boundary_reference(source, snapshot, 12, std::nullopt, std::nullopt);
    // Comparing the whole dump also fixes the order of the keys, and shows that absent values are
    // written as null instead of being left out.
    EXPECT_EQ(bare.dump(), "{\"source\":\"" + source.to_string() + "\",\"snapshot\":\"" +
                               snapshot.to_string() +
                               "\",\"through\":12,\"native_revision\":null,\"analysis_context\":"
                               "null,\"query\":\"prepare\"}");
    const auto full = boundary_reference(
        source, snapshot, 12, 3, SourceContext{.revision = 2, .native_revision = 3, .value = 1});
    EXPECT_EQ(full["analysis_context"].dump(), R"({"revision":2,"native_revision":3,"value":1})");
}

}  // namespace
}  // namespace kelvanor::desk
