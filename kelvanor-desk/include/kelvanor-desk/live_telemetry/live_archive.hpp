#pragma once
// The optional archive of a live stream for the analysis side. Beside the live outing the window
// grows, the stream is published as a live telemetry source that the assistant and the analysis
// worker read while it grows: every raw frame goes into the source's sealed input together with
// what the live outing made of it (its receipt).
//
// The archive is optional throughout: without the program's telemetry sources, or when they
// refuse the stream, the link runs without one; an archive that falls behind or runs out of its
// budget stops archiving and never holds the live outing back.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kelvanor-desk/live_telemetry/archive_receipt.hpp"
#include "kelvanor-desk/live_telemetry/live_source_record.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"

namespace kelvanor::desk::live_telemetry {

// The archive of one attachment: the producer of its sealed input and its live source. It lives
// across the attachment's links; one link at a time offers into it.
class LiveArchive {
  public:
    LiveArchive(application::SealedInputProducer producer, std::shared_ptr<LiveSourceRecord> source)
        : producer_(std::move(producer)), source_(std::move(source)) {}

    // A receipt when the archive took the record; an empty one when it refused it (the archive
    // is then incomplete for good, and the stream goes on without it).
    ArchiveReceipt offer(std::vector<std::uint8_t> bytes);
    const std::shared_ptr<LiveSourceRecord>& source() const { return source_; }

  private:
    std::mutex mutex_;
    application::SealedInputProducer producer_;
    std::shared_ptr<LiveSourceRecord> source_;
};

// What one link takes of the archive: the archive its frames go into, and the receipt of the
// header it started the link with.
struct LiveArchiveState {
    std::shared_ptr<LiveArchive> archive;
    ArchiveReceipt header_receipt;
};

// The telemetry sources live archives register with, for the whole program; without them (the
// default) every link runs without an archive. Only a weak hold is kept.
void install_live_archive_registry(const std::shared_ptr<application::TelemetrySources>& sources);
void uninstall_live_archive_registry();
// The telemetry sources installed as the registry; none when none is (or they are gone).
std::shared_ptr<application::TelemetrySources> live_archive_sources();

// The archive of a new attachment, registered as a live source described by the header's JSON
// form with its "channel_catalog"; none without a registry or when it refuses the source.
std::shared_ptr<LiveArchive> open_live_archive(const telemetry::AklnStreamHeader& header);
// Offers the header as the first record of a link; none without an archive, or when the header
// cannot be encoded or the archive refused it.
std::optional<LiveArchiveState> start_live_archive(const std::shared_ptr<LiveArchive>& archive,
                                                   const telemetry::AklnStreamHeader& header);

}  // namespace kelvanor::desk::live_telemetry
