/*
 * Tests the live telemetry input that seals offered records into an archive which readers address
 * by boundary. A producer's offer takes the next ordinal and yields a ticket; deciding the ticket
 * lets a publisher coroutine seal the record, strictly in the order of ordinals. Readers then see
 * the newest boundary, whose segments link back to earlier ones. The tests also cover what makes
 * an archive incomplete, and how a shorter prefix is resolved from a sealed boundary.
 */
#include "kelvanor-application/sealed_input/sealed_input.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "support/run_task.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

class SealedInputTest : public ::testing::Test {
  protected:
    // The publisher is moved out of the live input and runs on the test's context, so it makes
    // progress only while a test settles. Its handler records that it has ended. The budget is
    // declared before the live input because create_live needs it.
    SealedInputTest() : live(create_live(Uuid::random_v4(), budget)) {
        asio::co_spawn(io, std::move(live.publisher),
                       [this](const std::exception_ptr&) { publisher_ended = true; });
    }
    void settle() {
        // Needed on every call, since a context that ran out of work stays stopped.
        io.restart();
        io.run_for(30ms);
    }
    // Runs the publisher until the condition holds (or 5 s pass), for checks
    // that a busy machine may take longer than one settle to reach.
    template <typename Condition>
    void settle_until(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Settles at least once, even if the condition already holds, so the publisher always gets
        // a turn.
        do {
            settle();
        } while (!condition() && std::chrono::steady_clock::now() < deadline);
    }
    DeliveryTicket offer(std::size_t size = 10) {
        auto ticket = live.producer.offer(std::vector<std::uint8_t>(size, 1));
        EXPECT_TRUE(ticket.has_value());
        return std::move(*ticket);
    }

    asio::io_context io;
    std::shared_ptr<TransferBudget> budget = std::make_shared<TransferBudget>();
    LiveSealedInput live;
    bool publisher_ended = false;
};

TEST_F(SealedInputTest, NothingSealedBeforeTheFirstDecision) {
    // The record is offered but not yet decided, which is not enough to publish a boundary.
    auto ticket = offer();
    settle();
    EXPECT_EQ(live.reader.published_boundary(false).error().message,
              "No accepted telemetry boundary has been published yet.");
    // Deciding uses the ticket up, hence the move. The accepted revision becomes the boundary's
    // native revision.
    std::move(ticket).accepted(3);
    settle();
    auto boundary = live.reader.published_boundary(false);
    ASSERT_TRUE(boundary.has_value());
    EXPECT_EQ((*boundary)->last_ordinal, 1u);
    EXPECT_EQ((*boundary)->native_revision, 3u);
}

TEST_F(SealedInputTest, OutOfOrderDecisionsAreSealedOnlyOnceTheGapCloses) {
    std::move(offer()).accepted(1);
    // Ordinal 2 stays undecided while ordinal 3 is accepted, so sealing has to stop after ordinal
    // 1.
    auto second = offer();
    std::move(offer()).accepted(2);
    settle();
    // With true the reader gets the last sealed boundary even if it lags behind. With false it
    // gets an error until the accepted records are sealed.
    EXPECT_EQ(live.reader.published_boundary(true).value()->last_ordinal, 1u);
    auto unsealed = live.reader.published_boundary(false);
    ASSERT_FALSE(unsealed.has_value());
    EXPECT_EQ(unsealed.error().message, "The accepted telemetry boundary has not been sealed yet.");
    {
        // Destroying an undecided ticket counts as the decision "abandoned". This closes the gap,
        // and ordinals 2 and 3 are sealed together.
        DeliveryTicket dropped = std::move(second);  // abandoned
    }
    settle();
    auto sealed = live.reader.published_boundary(false);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ((*sealed)->last_ordinal, 3u);
    EXPECT_EQ((*sealed)->newest_segment->entries[0].decision,
              InputDecision::abandoned);  // ordinal 2
    EXPECT_FALSE(live.reader.is_incomplete());
}

TEST_F(SealedInputTest, LowerRevisionOrFailureMakesTheArchiveIncomplete) {
    std::move(offer()).accepted(7);
    // Repeating revision 7 is allowed; only a step back, such as the 5 below, breaks the archive.
    std::move(offer()).accepted(7);
    settle();
    EXPECT_FALSE(live.reader.is_incomplete());
    std::move(offer()).connected(5);
    settle();
    EXPECT_TRUE(live.reader.is_incomplete());
    EXPECT_EQ(live.reader.published_boundary(false).error().code, ErrorCode::unavailable);
    // The records sealed before the failure stay readable, but the producer takes no further
    // offers.
    EXPECT_EQ(live.reader.published_boundary(true).value()->last_ordinal, 2u);
    EXPECT_EQ(live.producer.offer({1}).error().code, ErrorCode::unavailable);
}

TEST_F(SealedInputTest, PayloadLimitAndBudget) {
    // 1,048,576 bytes is the largest payload accepted. One byte more is refused and also marks the
    // archive as incomplete.
    auto exact = live.producer.offer(std::vector<std::uint8_t>(1'048'576));
    EXPECT_TRUE(exact.has_value());
    auto over = live.producer.offer(std::vector<std::uint8_t>(1'048'577));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message, "Optional telemetry publication exceeded its transfer budget.");
    EXPECT_TRUE(live.reader.is_incomplete());

    TransferBudget small{{}, 4'352};
    // A reservation may use up the budget exactly, after which not even one byte is left.
    EXPECT_TRUE(small.reserve(4'352));
    EXPECT_FALSE(small.reserve(1));
}

TEST_F(SealedInputTest, BatchesOfThirtyTwoEntriesAndClosingCompletes) {
    for (int i = 0; i < 40; ++i) {
        std::move(offer(1024)).skipped();
    }
    settle_until([&] {
        auto published = live.reader.published_boundary(false);
        return published && (*published)->last_ordinal == 40u;
    });
    auto boundary = live.reader.published_boundary(false);
    ASSERT_TRUE(boundary.has_value());
    // 40 records make one full segment of 32 and a newer one with the remaining 8, which points
    // back to the full one.
    EXPECT_EQ((*boundary)->newest_segment->entries.size(), 8u);
    EXPECT_EQ((*boundary)->newest_segment->previous->entries.size(), 32u);
    // Skipped records carry no revision, so the boundary has none to report.
    EXPECT_FALSE((*boundary)->native_revision.has_value());
    { SealedInputProducer gone = std::move(live.producer); }
    // With every offer decided the publisher ends with a whole archive: the last boundary
    // stays readable and the input is not marked incomplete.
    settle_until([&] { return publisher_ended; });
    EXPECT_TRUE(publisher_ended);
    EXPECT_FALSE(live.reader.is_incomplete());
    auto last = live.reader.published_boundary(false);
    ASSERT_TRUE(last.has_value()) << last.error().message;
    EXPECT_EQ((*last)->last_ordinal, 40u);
}

TEST_F(SealedInputTest, PrefixResolutionChecksOrdinalAndRevision) {
    // Ordinal and revision are the same number for each record, which makes the expected pairs
    // below easy to read.
    for (std::uint64_t revision = 1; revision <= 40; ++revision) {
        std::move(offer()).accepted(revision);
    }
    settle();
    const BoundaryRef boundary = *live.reader.published_boundary(false);
    auto resolve = [&](std::uint64_t ordinal, std::uint64_t revision) {
        return testing::run_task(io, resolve_input_prefix(boundary, ordinal, revision, JobToken()));
    };
    // Asking for the full range returns the very same boundary, while a shorter prefix gets a new
    // one with its own id.
    EXPECT_EQ(resolve(40, 40).value(), boundary);
    auto earlier = resolve(5, 5);
    ASSERT_TRUE(earlier.has_value());
    EXPECT_NE((*earlier)->boundary_id, boundary->boundary_id);
    EXPECT_EQ((*earlier)->last_ordinal, 5u);
    // Ordinal 5 was accepted at revision 5, so naming revision 6 is a conflict. Ordinal 41 lies
    // beyond the boundary and gives busy, since a live input may still reach it.
    EXPECT_EQ(resolve(5, 6).error().code, ErrorCode::conflict);
    EXPECT_EQ(resolve(0, 1).error().message, "A sealed input boundary must contain a record.");
    EXPECT_EQ(resolve(41, 1).error().code, ErrorCode::busy);
    JobToken cancelled;
    // The token is cancelled before the call, so even a prefix that could be resolved is refused.
    cancelled.cancel();
    EXPECT_EQ(testing::run_task(io, resolve_input_prefix(boundary, 5, 5, cancelled)).error().code,
              ErrorCode::cancelled);
}

TEST(SealedInputCompletedTest, CompletedRecordingIsSealedAndHasNoPrefix) {
    asio::io_context io;
    // A finished recording is sealed from the start, without a publisher: its boundary ends at
    // ordinal 9 with revision 4.
    auto reader = create_completed(Uuid::random_v4(), 9, 4);
    auto boundary = reader.published_boundary(false);
    ASSERT_TRUE(boundary.has_value());
    EXPECT_EQ((*boundary)->last_ordinal, 9u);
    EXPECT_EQ((*boundary)->native_revision, 4u);
    EXPECT_EQ(
        testing::run_task(io, resolve_input_prefix(*boundary, 3, 4, JobToken())).error().message,
        "A completed recording has no live input prefix.");
}

}  // namespace
}  // namespace kelvanor::application
