#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// The byte budget shared by every sealed input of one analysis service:
// messages in flight and archived entries together stay under the limit.
struct TransferBudget {
    std::atomic<std::uint64_t> used{0};
    std::uint64_t limit = 67'108'864;

    // Adds the bytes unless that would pass the limit (reaching it is fine).
    bool reserve(std::uint64_t bytes);
    void release(std::uint64_t bytes);
};

// Bytes held on a budget for as long as this object lives.
class Reservation {
  public:
    Reservation() = default;
    Reservation(std::shared_ptr<TransferBudget> budget, std::uint64_t bytes)
        : budget_(std::move(budget)), bytes_(bytes) {}
    Reservation(Reservation&& other) noexcept
        : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();
    std::uint64_t bytes() const { return bytes_; }

  private:
    std::shared_ptr<TransferBudget> budget_;
    std::uint64_t bytes_ = 0;
};

enum class SealedInputStatus : std::uint8_t { open = 0, incomplete = 1, complete = 2 };

enum class InputDecision : std::uint8_t {
    connected = 0,
    accepted = 1,
    skipped = 2,
    checkpoint_required = 3,
    abandoned = 4,
};

struct ArchivedInput {
    std::optional<std::uint64_t> native_revision;
    std::vector<std::uint8_t> payload;
    Reservation reservation;
    std::uint64_t ordinal = 0;
    InputDecision decision = InputDecision::abandoned;
};

// 1 to 32 consecutive entries, immutable once published, linked to the
// segment published before it.
struct ArchiveSegment {
    std::vector<ArchivedInput> entries;
    Uuid segment_id;
    std::uint64_t first_ordinal = 0;
    std::uint64_t last_ordinal = 0;
    std::uint64_t published_at = 0;
    std::shared_ptr<const ArchiveSegment> previous;
};

struct AcceptedBoundary {
    std::optional<std::uint64_t> native_revision;
    Uuid boundary_id;
    Uuid source_id;
    std::uint64_t last_ordinal = 0;
    std::uint64_t published_at = 0;
    std::shared_ptr<const ArchiveSegment> newest_segment;
};

using BoundaryRef = std::shared_ptr<const AcceptedBoundary>;

// The decision shared by a ticket and its message: the revision is written
// before the state and read after it.
struct DeliveryOutcome {
    std::atomic<std::uint64_t> revision{0};
    std::atomic<std::uint8_t> state{0};  // pending 0 ... connected 6
};

struct DeliveryMessage {
    std::vector<std::uint8_t> payload;
    std::shared_ptr<DeliveryOutcome> outcome;
    Reservation reservation;
    std::uint64_t ordinal = 0;
};

// The optional archive of one live source, shared by producer, readers and publisher.
struct SealedInput {
    std::atomic<std::uint8_t> status{0};
    Notifier changed;
    Uuid source_id;
    std::atomic<std::shared_ptr<const AcceptedBoundary>> boundary;

    SealedInputStatus current_status() const {
        return static_cast<SealedInputStatus>(status.load());
    }
};

using Watermark = std::shared_ptr<std::atomic<std::uint64_t>>;

// One payload's ticket; completing it records native ingestion's decision,
// destroying it uncompleted records `abandoned`.
class DeliveryTicket {
  public:
    DeliveryTicket(std::shared_ptr<DeliveryOutcome> outcome, Watermark watermark,
                   std::uint64_t ordinal)
        : outcome_(std::move(outcome)), watermark_(std::move(watermark)), ordinal_(ordinal) {}
    DeliveryTicket(DeliveryTicket&&) = default;
    DeliveryTicket& operator=(DeliveryTicket&&) = delete;
    ~DeliveryTicket();

    std::uint64_t ordinal() const { return ordinal_; }
    void connected(std::uint64_t revision) && { finish(6, revision); }
    void accepted(std::uint64_t revision) && { finish(1, revision); }
    void skipped() && { finish(2, 0); }
    void checkpoint_required() && { finish(3, 0); }
    void fail() && { finish(5, 0); }

  private:
    void finish(std::uint8_t state, std::uint64_t revision);
    std::shared_ptr<DeliveryOutcome> outcome_;
    Watermark watermark_;
    std::uint64_t ordinal_;
};

inline constexpr std::size_t sealed_channel_capacity = 256;
inline constexpr std::size_t sealed_payload_limit = 1'048'576;

using DeliveryChannel = AsyncQueue<DeliveryMessage>;

class SealedInputProducer {
  public:
    SealedInputProducer(std::shared_ptr<DeliveryChannel> channel,
                        std::shared_ptr<SealedInput> input, Watermark watermark,
                        std::shared_ptr<TransferBudget> budget)
        : channel_(std::move(channel)),
          input_(std::move(input)),
          watermark_(std::move(watermark)),
          budget_(std::move(budget)) {}
    SealedInputProducer(SealedInputProducer&&) = default;
    // Ends the live publication: the channel closes.
    ~SealedInputProducer();

    // Offers one raw payload before native ingestion; the payload is consumed.
    std::expected<DeliveryTicket, ApplicationError> offer(std::vector<std::uint8_t> payload);

  private:
    void make_incomplete();
    std::shared_ptr<DeliveryChannel> channel_;
    std::shared_ptr<SealedInput> input_;
    Watermark watermark_;
    std::shared_ptr<TransferBudget> budget_;
    std::uint64_t next_ordinal_ = 1;
};

class SealedInputReader {
  public:
    SealedInputReader(std::shared_ptr<SealedInput> input, Watermark watermark)
        : input_(std::move(input)), watermark_(std::move(watermark)) {}

    std::expected<BoundaryRef, ApplicationError> published_boundary(bool allow_unsealed) const;
    bool is_incomplete() const;
    bool is_complete() const;
    Notifier& changed() const { return input_->changed; }

  private:
    std::shared_ptr<SealedInput> input_;
    Watermark watermark_;
};

struct LiveSealedInput {
    SealedInputProducer producer;
    SealedInputReader reader;
    Task<void> publisher;  // start it detached on the analysis service's runtime
};

LiveSealedInput create_live(const Uuid& source_id, std::shared_ptr<TransferBudget> budget);
SealedInputReader create_completed(const Uuid& source_id, std::uint64_t terminal_ordinal,
                                   std::uint64_t native_revision);

// The boundary cut at `ordinal`, checked against the native revision that
// ingestion had reached there.
Task<std::expected<BoundaryRef, ApplicationError>> resolve_input_prefix(
    BoundaryRef boundary, std::uint64_t ordinal, std::uint64_t native_revision, JobToken job);

}  // namespace kelvanor::application
