/*
 * Adapts the telemetry library's snapshots and page transfers to the application's capture and
 * chunk source interfaces. A capture is a shared, constant holder; start_transfer copies its
 * snapshot, seeks the copy and hands it out as a source that is pulled through next. Row requests
 * need no capture and open a page transfer directly. Errors stay plain strings here and get their
 * codes from the caller.
 */
#include "kelvanor-application/telemetry_sources/recorded_snapshots.hpp"

#include "telemetry-lib/recorded/raw_page_transfer.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::application {
namespace {

using ChunkResult = std::expected<std::optional<std::vector<std::uint8_t>>, std::string>;

// One transfer: a snapshot of its own, positioned at its first chunk.
class SnapshotTransfer final : public RecordedChunkSource {
  public:
    explicit SnapshotTransfer(telemetry::RecordedSnapshot snapshot)
        : snapshot_(std::move(snapshot)) {}
    ChunkResult next() override { return snapshot_.next_chunk(); }

  private:
    telemetry::RecordedSnapshot snapshot_;
};

// The page counterpart of SnapshotTransfer: it owns its transfer, so the reading position lasts as
// long as this object.
class PageTransfer final : public RecordedChunkSource {
  public:
    explicit PageTransfer(telemetry::RawPageTransfer page) : page_(std::move(page)) {}
    ChunkResult next() override { return page_.next_chunk(); }

  private:
    telemetry::RawPageTransfer page_;
};

// A captured snapshot that is never advanced itself: every transfer starts
// from a copy, so one capture can serve any number of transfers at once.
class SnapshotCapture final : public RecordedCapture {
  public:
    explicit SnapshotCapture(telemetry::RecordedSnapshot snapshot)
        : snapshot_(std::move(snapshot)) {}

    // Asked of the held snapshot, so a capture narrowed to some channels reports its own count.
    std::uint64_t transfer_chunk_count() const override { return snapshot_.record_count(); }

    std::expected<std::unique_ptr<RecordedChunkSource>, std::string> start_transfer(
        std::uint64_t through) const override {
        telemetry::RecordedSnapshot transfer = snapshot_;
        // A refused seek discards only the copy, so the capture can still start another transfer
        // at a different ordinal.
        if (auto sought = transfer.seek(through); !sought) {
            return std::unexpected(sought.error());
        }
        return std::make_unique<SnapshotTransfer>(std::move(transfer));
    }

    std::expected<Json, std::string> projection_record() const override {
        return snapshot_.header_json();
    }

  private:
    telemetry::RecordedSnapshot snapshot_;
};

// Common end of capture and capture_projection: an error text is moved on, a success becomes a
// pointer to const, through which transfers can be started but the held snapshot cannot be
// changed.
std::expected<std::shared_ptr<const RecordedCapture>, std::string> capture_of(
    std::expected<telemetry::RecordedSnapshot, std::string> snapshot) {
    if (!snapshot) {
        return std::unexpected(std::move(snapshot.error()));
    }
    return std::make_shared<const SnapshotCapture>(std::move(*snapshot));
}

}  // namespace

std::expected<std::shared_ptr<const RecordedCapture>, std::string> RecordedSnapshots::capture(
    const telemetry::TelemetryFile& storage,
    const std::array<std::uint8_t, 16>& source_identity) const {
    return capture_of(telemetry::RecordedSnapshot::capture(storage.storage(), source_identity));
}

std::expected<std::shared_ptr<const RecordedCapture>, std::string>
RecordedSnapshots::capture_projection(const telemetry::TelemetryFile& storage,
                                      const std::array<std::uint8_t, 16>& source_identity,
                                      const std::vector<telemetry::ChannelName>& channels) const {
    return capture_of(
        telemetry::RecordedSnapshot::project(storage.storage(), source_identity, channels));
}

std::expected<std::unique_ptr<RecordedChunkSource>, std::string>
RecordedSnapshots::prepare_raw_projection(const telemetry::TelemetryFile& storage,
                                          const RecordedRowsRequest& request) const {
    // The kind set by plan_recorded_query picks the opener: raw_page for a raw listing,
    // page_projection for plot, export and aggregate. Both openers take the same offset, rows and
    // channels.
    auto page = request.kind == RecordedRowsKind::raw_page
                    ? telemetry::RawPageTransfer::open_raw_page(storage.storage(), request.offset,
                                                                request.rows, request.channels)
                    : telemetry::RawPageTransfer::open_page_projection(
                          storage.storage(), request.offset, request.rows, request.channels);
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    return std::make_unique<PageTransfer>(std::move(*page));
}

}  // namespace kelvanor::application
