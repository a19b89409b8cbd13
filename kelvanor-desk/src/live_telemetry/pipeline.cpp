/*
 * Validates the header a live link starts with and moves its frames from the reception queue to
 * the publication queue on a thread of their own. Each raw frame is decoded against the header's
 * channels, offered to the archive if there is one, and published together with its budget guard
 * and receipt. A bad frame or a full publication queue asks for a reconnect and ends the loop.
 * WakeSignal tells the consumer about new items, merging offers until one is taken.
 */
#include "kelvanor-desk/live_telemetry/pipeline.hpp"

#include <thread>

#include "kelvanor-desk/live_telemetry/live_archive.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

constexpr std::string_view base64_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
    const auto at = base64_alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

LiveLinkError header_error(const char* message) {
    return LiveLinkError::make(message, true);
}

}  // namespace

// Strict decoding: padding is accepted only at the end of the last group, and an '=' elsewhere
// fails as an unknown character. "TWE=" gives 0x4d6100, whose low byte is zero, and yields 4d 61;
// "TWF=" gives 0x4d6140 and is refused. Empty text yields an empty vector, not a failure.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        const std::string_view group = text.substr(at, 4);
        const std::size_t padding =
            last ? (group[3] == '=') + (group[2] == '=' && group[3] == '=') : 0;
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4 - padding; ++i) {
            const int value = base64_value(group[i]);
            if (value < 0)
                return std::nullopt;
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
        }
        bits <<= 6 * padding;
        // Canonical: the bits a padded group leaves over are zero.
        if ((padding == 1 && (bits & 0xff) != 0) || (padding == 2 && (bits & 0xffff) != 0))
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<std::uint8_t>(bits));
    }
    return bytes;
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    constexpr const char* digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::string uuid_text(const std::array<std::uint8_t, 16>& id) {
    const std::string hex = lower_hex(id);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

std::expected<telemetry::AklnStreamHeader, LiveLinkError> validate_live_header(
    const LiveSubscriptionStream& subscription, std::string_view expected_session) {
    const auto bytes = decode_base64(subscription.akln_header);
    if (!bytes)
        return std::unexpected(header_error(invalid_header_message));
    // No channel list is passed, since the header being decoded is what supplies it.
    const auto record = telemetry::decode_frame(*bytes, nullptr);
    if (!record)
        return std::unexpected(header_error(invalid_header_message));
    const auto* header = std::get_if<telemetry::AklnStreamHeader>(&record->message);
    if (header == nullptr)
        return std::unexpected(header_error(not_a_header_message));
    const std::string session = uuid_text(header->logical_session_id);
    // The record must fill the decoded bytes exactly, and the reply's own fields must agree with
    // the header. The texts are compared as written, so the reply has to use lower-case hex.
    if (record->length != bytes->size() || subscription.protocol_version != live_protocol_version ||
        session != subscription.logical_session_id ||
        uuid_text(header->stream_epoch_id) != subscription.epoch_id ||
        lower_hex(header->schema_fingerprint) != subscription.schema_fingerprint)
        return std::unexpected(header_error(header_mismatch_message));
    // Checked last, so a reply that is consistent in itself but belongs to another session gets
    // its own message rather than a mismatch.
    if (session != expected_session)
        return std::unexpected(header_error(new_session_message));
    return *header;
}

// Returns true only for the offer that raises the signal; further ones are merged until take
// clears it. The callback runs under the mutex, so once close has returned no callback is running
// or will start.
bool WakeSignal::offer() {
    std::lock_guard lock(mutex_);
    if (closed_ || pending_.exchange(true))
        return false;
    if (wake_)
        wake_();
    return true;
}

// To be called before the queued work is read: an item added during the reading then raises a new
// wake, whereas clearing the flag afterwards could swallow it.
bool WakeSignal::take() {
    return pending_.exchange(false);
}

void WakeSignal::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

LivePipeline::LivePipeline(telemetry::AklnStreamHeader header,
                           std::shared_ptr<LiveLinkControl> control,
                           std::shared_ptr<WakeSignal> wake, std::uint64_t link_tag,
                           std::shared_ptr<LiveArchive> archive)
    : header_(std::move(header)),
      control_(std::move(control)),
      wake_(std::move(wake)),
      link_tag_(link_tag),
      archive_(std::move(archive)) {}

bool LivePipeline::accept_frame(QueuedFrame item) {
    auto frame = telemetry::decode_frame(item.bytes, &header_.channels);
    if (!frame || frame->length != item.bytes.size()) {
        control_->reconnect_at_checkpoint(invalid_frame_reason);
        return false;
    }
    // Taken after decoding, so the time from arrival to here includes the decode as well as the
    // wait in the queue.
    const Instant dequeued = std::chrono::steady_clock::now();
    // The raw bytes go to the archive, if any, and are released; a refusal holds nothing back.
    ArchiveReceipt receipt;
    if (archive_)
        receipt = archive_->offer(std::move(item.bytes));
    item.bytes = {};
    PublicationItem published{.frame = std::move(*frame),
                              .arrival = item.arrival,
                              .dequeued = dequeued,
                              .guard = std::move(item.guard),
                              .link_tag = link_tag_,
                              .receipt = std::move(receipt)};
    // try_push gives back an item it refused, so a value here means the queue is full. The archive
    // has already been offered the frame by then.
    if (control_->publication().try_push(std::move(published))) {
        control_->reconnect_at_checkpoint(publication_full_reason);
        return false;
    }
    if (wake_)
        wake_->offer();
    return true;
}

void LivePipeline::run() {
    while (auto item = control_->reception().pop_wait(control_->token())) {
        if (!accept_frame(std::move(*item)))
            break;
        std::this_thread::yield();
    }
    // One more wake after the loop, so the consumer looks again when the pipeline ends without a
    // new frame.
    if (wake_)
        wake_->offer();
}

LivePipelineThread::LivePipelineThread(LivePipeline pipeline)
    : thread_([pipeline = std::move(pipeline)]() mutable { pipeline.run(); }) {}

// Waits for run to return, so destroying the object on a link that is still receiving blocks until
// its token is cancelled or a frame is refused.
LivePipelineThread::~LivePipelineThread() {
    join();
}

void LivePipelineThread::join() {
    if (thread_.joinable())
        thread_.join();
}

}  // namespace kelvanor::desk::live_telemetry
