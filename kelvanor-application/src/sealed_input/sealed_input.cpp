/*
 * Carries payloads from a producer to an in-memory archive that readers see through published
 * boundaries. An offer reserves budget, numbers the payload and queues it, and returns a ticket
 * through which its outcome is decided later. The publisher coroutine takes decided payloads in
 * ordinal order, links them into segments and stores a new boundary after each one. A shared
 * watermark holds the highest decided ordinal, so a reader can tell whether the latest boundary
 * has caught up. Lost or inconsistent input turns the whole archive incomplete instead of leaving
 * a gap.
 */
#include "kelvanor-application/sealed_input/sealed_input.hpp"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <deque>
#include <limits>

#include "kelvanor-application/publication/publication.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t state_pending = 0;
constexpr std::uint8_t state_accepted = 1;
constexpr std::uint8_t state_skipped = 2;
constexpr std::uint8_t state_checkpoint = 3;
constexpr std::uint8_t state_abandoned = 4;
constexpr std::uint8_t state_failed = 5;
constexpr std::uint8_t state_connected = 6;

constexpr std::size_t segment_entry_limit = 32;
// Tested before an entry is added, so a segment may pass this size by its last payload.
constexpr std::uint64_t segment_byte_target = 262'144;
constexpr std::size_t pending_limit = 255;
constexpr std::chrono::milliseconds publisher_poll{5};

const char* incomplete_message =
    "The optional input archive is incomplete. A new coherent source checkpoint is required.";

// Tickets may be decided out of order, so the value only moves up: deciding 7 and then 5 leaves 7.
// A failed exchange reloads current, and the loop ends once another thread has stored an equal or
// higher ordinal.
void raise_watermark(std::atomic<std::uint64_t>& watermark, std::uint64_t ordinal) {
    std::uint64_t current = watermark.load();
    while (current < ordinal && !watermark.compare_exchange_weak(current, ordinal)) {
    }
}

InputDecision decision_of(std::uint8_t state) {
    switch (state) {
        case state_connected:
            return InputDecision::connected;
        case state_accepted:
            return InputDecision::accepted;
        case state_skipped:
            return InputDecision::skipped;
        case state_checkpoint:
            return InputDecision::checkpoint_required;
        default:
            return InputDecision::abandoned;
    }
}

void set_incomplete(SealedInput& input) {
    input.status.store(static_cast<std::uint8_t>(SealedInputStatus::incomplete));
}

Task<void> yield_once() {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// Runs until the status leaves open. Each round receives messages, batches the decided ones from
// the front, publishes them as one segment and then yields.
Task<void> run_publisher(std::shared_ptr<DeliveryChannel> channel,
                         std::shared_ptr<SealedInput> input) {
    std::deque<DeliveryMessage> pending;
    std::optional<std::uint64_t> last_revision;
    std::optional<Clock::time_point> closed_at;
    std::shared_ptr<const ArchiveSegment> newest;
    while (input->current_status() == SealedInputStatus::open) {
        // Receive.
        if (pending.size() > pending_limit || closed_at) {
            // No more messages are taken when the queue is full or the channel has closed.
            // Progress then depends on the front message being decided, and the sleep keeps the
            // loop from spinning meanwhile.
            co_await sleep_for(publisher_poll);
        } else {
            // With nothing pending there is no decision to watch, so the wait has no time limit.
            // Otherwise it ends after the poll interval so that the front message is checked
            // again.
            const auto deadline =
                pending.empty() ? Clock::time_point::max() : Clock::now() + publisher_poll;
            auto popped = co_await channel->pop(deadline);
            if (popped.item) {
                pending.push_back(std::move(*popped.item));
            } else if (popped.closed) {
                closed_at = Clock::now();
            }
            while (pending.size() <= pending_limit) {
                auto more = channel->try_pop();
                if (!more) {
                    break;
                }
                pending.push_back(std::move(*more));
            }
        }
        // Build a batch of decided payloads from the front.
        std::vector<ArchivedInput> batch;
        std::uint64_t batch_bytes = 0;
        // An undecided message holds back those behind it, which keeps ordinals in order. If 4 and
        // 6 are decided but 5 is pending, this batch ends with 4.
        while (batch.size() < segment_entry_limit && batch_bytes < segment_byte_target &&
               !pending.empty()) {
            DeliveryMessage& front = pending.front();
            // This acquire pairs with the release in DeliveryTicket::finish, which writes the
            // revision before the state. Once a finished state is seen here, its revision can be
            // read.
            const std::uint8_t state = front.outcome->state.load(std::memory_order_acquire);
            if (state == state_pending) {
                break;
            }
            if (state == state_failed) {
                set_incomplete(*input);
                break;
            }
            // Skipped, checkpoint and abandoned entries are archived without a revision, and they
            // leave last_revision as it was.
            std::optional<std::uint64_t> revision;
            if (state == state_connected || state == state_accepted) {
                revision = front.outcome->revision.load(std::memory_order_acquire);
                // Revisions may repeat but not go back: 12 followed by 12 passes, while 12
                // followed by 11 makes the archive incomplete.
                if (last_revision && *revision < *last_revision) {
                    set_incomplete(*input);
                    pending.pop_front();
                    break;
                }
                last_revision = revision;
            }
            // The size has to be read before the next statement moves the payload away.
            batch_bytes += front.payload.size();
            // The reservation moves along with the payload, so its bytes stay charged to the
            // budget while the archive holds the entry.
            batch.push_back(ArchivedInput{revision, std::move(front.payload),
                                          std::move(front.reservation), front.ordinal,
                                          decision_of(state)});
            pending.pop_front();
        }
        // Leaves before publishing, so entries already gathered in this batch are dropped with it.
        if (input->current_status() == SealedInputStatus::incomplete) {
            break;
        }
        if (!batch.empty()) {
            const std::uint64_t now_ms = unix_now_ms();
            auto segment = std::make_shared<ArchiveSegment>();
            batch.shrink_to_fit();
            segment->first_ordinal = batch.front().ordinal;
            segment->last_ordinal = batch.back().ordinal;
            segment->entries = std::move(batch);
            segment->segment_id = Uuid::random_v4();
            segment->published_at = now_ms;
            // Each segment owns its predecessor, so holding a boundary keeps the chain behind it
            // alive.
            segment->previous = newest;
            newest = segment;
            auto boundary = std::make_shared<AcceptedBoundary>();
            // May come from an earlier segment when this batch holds no entry with a revision.
            boundary->native_revision = last_revision;
            boundary->boundary_id = Uuid::random_v4();
            boundary->source_id = input->source_id;
            boundary->last_ordinal = segment->last_ordinal;
            boundary->published_at = now_ms;
            boundary->newest_segment = newest;
            // Stored after the boundary is filled in, and before waiters are woken, so that they
            // find the new one.
            input->boundary.store(std::move(boundary));
            input->changed.notify_all();
        }
        // After the close, complete requires that all pending messages were archived. Tickets
        // still undecided get ten seconds before the archive is marked incomplete.
        if (closed_at) {
            if (pending.empty()) {
                input->status.store(static_cast<std::uint8_t>(SealedInputStatus::complete));
                break;
            }
            if (Clock::now() - *closed_at >= std::chrono::seconds(10)) {
                set_incomplete(*input);
                break;
            }
        }
        co_await yield_once();
    }
    channel->close();
    input->changed.notify_all();
}

}  // namespace

// The first test keeps the sum from wrapping around. With a limit of 1000 and 900 used, 100 more
// bytes fit and 101 are refused. If another thread changes the total, the exchange reloads current
// and both tests run again.
bool TransferBudget::reserve(std::uint64_t bytes) {
    std::uint64_t current = used.load();
    while (true) {
        if (current > std::numeric_limits<std::uint64_t>::max() - bytes ||
            current + bytes > limit) {
            return false;
        }
        if (used.compare_exchange_weak(current, current + bytes)) {
            return true;
        }
    }
}

void TransferBudget::release(std::uint64_t bytes) {
    used.fetch_sub(bytes);
}

Reservation::~Reservation() {
    if (budget_ && bytes_ != 0) {
        budget_->release(bytes_);
    }
}

// The watermark rises last, so an ordinal it covers already has its state stored. Resetting
// outcome_ marks the ticket as used: the destructor then does nothing, and finish must not be
// called again.
void DeliveryTicket::finish(std::uint8_t state, std::uint64_t revision) {
    outcome_->revision.store(revision, std::memory_order_release);
    outcome_->state.store(state, std::memory_order_release);
    raise_watermark(*watermark_, ordinal_);
    outcome_.reset();
}

DeliveryTicket::~DeliveryTicket() {
    if (!outcome_) {
        return;
    }
    std::uint8_t expected = state_pending;
    // Replaces only a pending state. Without this, a ticket dropped undecided would block the
    // publisher at its message.
    if (outcome_->state.compare_exchange_strong(expected, state_abandoned)) {
        raise_watermark(*watermark_, ordinal_);
    }
}

SealedInputProducer::~SealedInputProducer() {
    if (channel_) {
        // Closing lets the publisher drain what is queued and then settle the final status.
        channel_->close();
    }
}

// The status is set before waiters are woken, so they see incomplete when they check.
void SealedInputProducer::make_incomplete() {
    set_incomplete(*input_);
    channel_->close();
    input_->changed.notify_all();
}

std::expected<DeliveryTicket, ApplicationError> SealedInputProducer::offer(
    std::vector<std::uint8_t> payload) {
    if (input_->current_status() != SealedInputStatus::open) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, incomplete_message));
    }
    // Charges the allocated capacity, not the used size, plus a fixed 256 bytes: a capacity of
    // 1000 reserves 1256.
    const std::uint64_t reserved = payload.capacity() + 256;
    // The size test comes first, so an oversized payload reserves nothing. Either refusal ends the
    // archive, since the payload would be missing from it.
    if (payload.size() > sealed_payload_limit || !budget_->reserve(reserved)) {
        make_incomplete();
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Optional telemetry publication exceeded its transfer budget.",
            ipc_retry_after_ms));
    }
    // From here on the bytes are given back by the destructor on an early return.
    Reservation reservation(budget_, reserved);
    if (next_ordinal_ == std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, incomplete_message));
    }
    const std::uint64_t ordinal = next_ordinal_++;
    auto outcome = std::make_shared<DeliveryOutcome>();
    // Message and ticket share one outcome, which is how the later decision reaches the publisher.
    DeliveryMessage message{std::move(payload), outcome, std::move(reservation), ordinal};
    if (channel_->try_push(message) != PushResult::pushed) {
        {
            DeliveryMessage dropped = std::move(message);  // payload freed, bytes returned
        }
        make_incomplete();
        DeliveryTicket abandoned(outcome, watermark_, ordinal);  // abandons itself
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Optional telemetry publication is behind; native ingestion continues.",
            ipc_retry_after_ms));
    }
    return DeliveryTicket(std::move(outcome), watermark_, ordinal);
}

std::expected<BoundaryRef, ApplicationError> SealedInputReader::published_boundary(
    bool allow_unsealed) const {
    if (!allow_unsealed && is_incomplete()) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, incomplete_message));
    }
    // The boundary is loaded before the watermark, so a decision made in between can only cause a
    // retry. With the watermark at 9, a boundary ending at 7 is refused as busy and one ending at
    // 9 is returned. With allow_unsealed, both this comparison and the incomplete check are
    // skipped.
    BoundaryRef boundary = input_->boundary.load();
    if (!boundary) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "No accepted telemetry boundary has been published yet."));
    }
    if (allow_unsealed || boundary->last_ordinal >= watermark_->load()) {
        return boundary;
    }
    return std::unexpected(ApplicationError::retry_later(
        ErrorCode::busy, "The accepted telemetry boundary has not been sealed yet.",
        ipc_retry_after_ms));
}

bool SealedInputReader::is_incomplete() const {
    return input_->current_status() == SealedInputStatus::incomplete;
}

bool SealedInputReader::is_complete() const {
    return input_->current_status() == SealedInputStatus::complete;
}

// Producer, reader and publisher share the same input state. The caller has to run the returned
// publisher task, because no boundary is stored until it runs.
LiveSealedInput create_live(const Uuid& source_id, std::shared_ptr<TransferBudget> budget) {
    auto channel = std::make_shared<DeliveryChannel>(sealed_channel_capacity);
    auto input = std::make_shared<SealedInput>();
    input->source_id = source_id;
    auto watermark = std::make_shared<std::atomic<std::uint64_t>>(0);
    return LiveSealedInput{SealedInputProducer(channel, input, watermark, std::move(budget)),
                           SealedInputReader(input, watermark), run_publisher(channel, input)};
}

// Builds a reader for a finished recording, with a boundary but no segments. The watermark equals
// the terminal ordinal, so published_boundary succeeds at once, while resolve_input_prefix refuses
// this boundary.
SealedInputReader create_completed(const Uuid& source_id, std::uint64_t terminal_ordinal,
                                   std::uint64_t native_revision) {
    auto boundary = std::make_shared<AcceptedBoundary>();
    boundary->native_revision = native_revision;
    boundary->boundary_id = Uuid::random_v4();
    boundary->source_id = source_id;
    boundary->last_ordinal = terminal_ordinal;
    boundary->published_at = unix_now_ms();
    auto input = std::make_shared<SealedInput>();
    input->status.store(static_cast<std::uint8_t>(SealedInputStatus::complete));
    input->source_id = source_id;
    input->boundary.store(std::move(boundary));
    return SealedInputReader(input, std::make_shared<std::atomic<std::uint64_t>>(terminal_ordinal));
}

// Finds the boundary that ends at an earlier ordinal by walking the segment chain back from the
// newest, and confirms that the revision in force there is the one the caller captured.
Task<std::expected<BoundaryRef, ApplicationError>> resolve_input_prefix(
    BoundaryRef boundary, std::uint64_t ordinal, std::uint64_t native_revision, JobToken job) {
    using Result = std::expected<BoundaryRef, ApplicationError>;
    if (auto live = ensure_job_not_cancelled(job); !live) {
        co_return Result(std::unexpected(live.error()));
    }
    if (ordinal == 0) {
        co_return Result(std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "A sealed input boundary must contain a record.")));
    }
    if (ordinal > boundary->last_ordinal) {
        co_return Result(std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "The requested native boundary has not been sealed yet.",
            ipc_retry_after_ms)));
    }
    if (!boundary->newest_segment) {
        co_return Result(std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "A completed recording has no live input prefix.")));
    }
    std::uint64_t moves = 0;
    // Counts steps across both walks and returns true on each 32nd, when the caller checks for
    // cancellation and yields. The segment becomes null past the oldest one.
    auto step_back = [&moves](std::shared_ptr<const ArchiveSegment>& segment) {
        segment = segment->previous;
        return ++moves % 32 == 0;
    };
    std::shared_ptr<const ArchiveSegment> located = boundary->newest_segment;
    // With segments 1–32, 33–64 and 65–70, ordinal 40 steps back once from the last and stops at
    // 33–64.
    while (located && located->first_ordinal > ordinal) {
        if (step_back(located)) {
            if (auto live = ensure_job_not_cancelled(job); !live) {
                co_return Result(std::unexpected(live.error()));
            }
            co_await yield_once();
        }
    }
    if (!located) {
        co_return Result(std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The requested input prefix is no longer retained.")));
    }
    const ArchivedInput* entry = nullptr;
    for (const auto& candidate : located->entries) {
        if (candidate.ordinal == ordinal) {
            entry = &candidate;
        }
    }
    if (entry == nullptr) {
        co_return Result(std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The requested input boundary is missing.")));
    }
    std::optional<std::uint64_t> found;
    // Entries without a revision inherit the nearest earlier one, possibly from an older segment.
    // If 38 has revision 12 and 39 and 40 were skipped, ordinal 40 resolves to 12.
    for (auto segment = located; segment && !found;) {
        for (auto it = segment->entries.rbegin(); it != segment->entries.rend(); ++it) {
            if (it->ordinal <= ordinal && it->native_revision) {
                found = it->native_revision;
                break;
            }
        }
        if (!found && step_back(segment)) {
            if (auto live = ensure_job_not_cancelled(job); !live) {
                co_return Result(std::unexpected(live.error()));
            }
            co_await yield_once();
        }
    }
    if (auto live = ensure_job_not_cancelled(job); !live) {
        co_return Result(std::unexpected(live.error()));
    }
    if (!found || *found != native_revision) {
        co_return Result(std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The input boundary does not match the captured native revision.")));
    }
    if (ordinal == boundary->last_ordinal) {
        co_return Result(boundary);
    }
    auto prefix = std::make_shared<AcceptedBoundary>();
    prefix->native_revision = found;
    prefix->boundary_id = Uuid::random_v4();
    prefix->source_id = boundary->source_id;
    prefix->last_ordinal = ordinal;
    prefix->published_at = located->published_at;
    // The located segment is shared whole and may hold entries past the requested ordinal, so
    // last_ordinal marks where the prefix ends.
    prefix->newest_segment = located;
    co_return Result(BoundaryRef(std::move(prefix)));
}

}  // namespace kelvanor::application
