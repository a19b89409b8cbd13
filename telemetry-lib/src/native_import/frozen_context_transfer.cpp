/*
 * Writes a recording and its laps as a native archive into a stream the caller supplies, and
 * answers with a receipt. The source is first copied into a sealed state, and the header and
 * samples both come from that copy, while the laps are matched against the original storage.
 * Control passes from the refusals to the copy, its snapshot, the header, the sections and the
 * closing of the file. One deadline holds throughout, tested between steps here and again inside
 * the writer.
 */
#include "telemetry-lib/native_import/frozen_context_transfer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "telemetry-lib/laps/optimal_transfer.hpp"
#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/native_import/native_import_writing.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* cancelled_text = "Frozen context transfer was cancelled.";

// Reaching the deadline exactly already counts as late: for a deadline at tick 100, tick 99 goes
// on and tick 100 stops.
bool reached(ExecutionInstant deadline) {
    return execution_clock_tick(std::chrono::steady_clock::now()) >= deadline;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::expected<void, std::string> cancelled() {
    return std::unexpected(cancelled_text);
}

// The source as it stands, sealed: its samples keep their confirmed prefix
// only in the receipt, since the copy is read back as a finished file.
struct FrozenCopy {
    StorageHandle storage;
    TelemetryFileState state;
    // Empty when the source had no input boundary.
    std::optional<std::uint64_t> confirmed_prefix;
};

// The storage field starts as the source's own handle only to have a value, and is then replaced
// by a new storage. The boundary is cleared in a copied state, so the source keeps its own.
FrozenCopy freeze(const StorageHandle& source) {
    FrozenCopy copy{.storage = source, .state = source.read().state(), .confirmed_prefix = {}};
    // The boundary is saved before the reset, and the reset comes before from_copy; in another
    // order the prefix would be lost, or the new storage would still carry the boundary.
    copy.confirmed_prefix = copy.state.input_boundary;
    copy.state.input_boundary.reset();
    copy.storage = StorageHandle(TelemetryStorage::from_copy(copy.state));
    return copy;
}

// The count is tested first, so an overlong list is refused without looking at its laps. An empty
// list passes, and a lap without a file is refused before its storage is asked for.
bool laps_of(const StorageHandle& source, const std::vector<Lap>& laps) {
    return laps.size() <= frozen_context_lap_limit &&
           std::all_of(laps.begin(), laps.end(), [&](const Lap& lap) {
               return lap.file != nullptr && lap.file->storage() == source;
           });
}

std::expected<void, std::string> write_laps(NativeArchiveWriter& writer,
                                            const std::vector<Lap>& laps,
                                            ExecutionInstant deadline) {
    // One message at a time: the laps' maps are never all encoded at once.
    auto transfer = NativeLapTransfer::create(laps);
    if (!transfer) {
        return std::unexpected(transfer.error());
    }
    // Ends in one of three ways: the deadline, an error, or an empty message, which marks the end
    // of the laps. The deadline is tested before a chunk is encoded, so a late transfer does no
    // further encoding.
    while (true) {
        if (reached(deadline)) {
            return cancelled();
        }
        auto message = transfer->next_chunk();
        if (!message) {
            return std::unexpected(message.error());
        }
        if (!*message) {
            return {};
        }
        if (auto written = writer.write_frame(NativeArchiveFrameKind::Laps, **message); !written) {
            return written;
        }
    }
}

// A section that says there is no optimal lap: the reader still expects it.
std::expected<void, std::string> write_no_optimal(NativeArchiveWriter& writer,
                                                  NativeArchiveFrameKind kind,
                                                  ExecutionInstant deadline) {
    auto encoder = OptimalEncoder::create(std::nullopt, {});
    if (!encoder) {
        return std::unexpected(encoder.error());
    }
    while (true) {
        auto chunk = encoder->next_chunk();
        if (!chunk) {
            return std::unexpected(chunk.error());
        }
        if (!*chunk) {
            return {};
        }
        // Tested after the end check, so an encoder that has just run dry counts as finished even
        // if the deadline has passed by then.
        if (reached(deadline)) {
            return cancelled();
        }
        if (auto written = writer.write_frame(kind, **chunk); !written) {
            return written;
        }
    }
}

std::expected<void, std::string> write_sections(NativeArchiveWriter& writer,
                                                RecordedSnapshot& snapshot, const FrozenCopy& copy,
                                                const std::vector<Lap>& laps,
                                                ExecutionInstant deadline) {
    if (reached(deadline)) {
        return cancelled();
    }
    if (auto samples = write_native_samples(writer, snapshot, copy.state,
                                            SamplesDeadline{deadline, cancelled_text});
        !samples) {
        return samples;
    }
    if (auto written = write_laps(writer, laps, deadline); !written) {
        return written;
    }
    // Optimal has to come before GlobalOptimal, since the writer refuses a frame whose kind is
    // lower than the one before it.
    for (NativeArchiveFrameKind kind :
         {NativeArchiveFrameKind::Optimal, NativeArchiveFrameKind::GlobalOptimal}) {
        if (auto written = write_no_optimal(writer, kind, deadline); !written) {
            return written;
        }
    }
    // The End frame has no payload, and finish refuses an archive whose last frame is of another
    // kind.
    return writer.write_frame(NativeArchiveFrameKind::End, {});
}

}  // namespace

// Owns output.file from the call on, whatever the outcome, so the caller must not close it. A
// failure after the header has been written can leave a partial archive in the file.
std::expected<PreparedImportReceipt, std::string> transfer_frozen_context(
    const StorageHandle& source, const std::vector<Lap>& laps, const SourceIdentity& identity,
    const FrozenContextOutput& output) {
    // Closed on the refusals before the writer takes it over.
    std::unique_ptr<std::FILE, FileCloser> file(output.file);
    // Tested before the source is copied, so a late call is refused without that work.
    if (reached(output.deadline)) {
        return std::unexpected(cancelled_text);
    }
    if (!laps_of(source, laps)) {
        return std::unexpected("Frozen context requires at most 128 laps from the exact source.");
    }
    const FrozenCopy copy = freeze(source);
    auto snapshot = RecordedSnapshot::capture(copy.storage, identity);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    // After release this function no longer closes the stream: create_in does so if the header
    // cannot be encoded, and otherwise the writer does.
    auto writer = NativeArchiveWriter::create_in(
        file.release(), native_import_header_of(snapshot->header(), copy.state),
        NativeArchiveDeadline{output.deadline, output.timeout_text});
    if (!writer) {
        return std::unexpected(writer.error());
    }
    if (auto written = write_sections(*writer, *snapshot, copy, laps, output.deadline); !written) {
        return std::unexpected(written.error());
    }
    // Buffered bytes may reach the file only here, so a full disk can still show up now; no
    // receipt is built until the flush and the close have both worked.
    auto receipt = writer->finish();
    if (!receipt) {
        return std::unexpected(receipt.error());
    }
    return PreparedImportReceipt{.bytes = receipt->bytes,
                                 .sha256 = receipt->sha256,
                                 .laps = laps.size(),
                                 .confirmed_prefix = copy.confirmed_prefix};
}

}  // namespace kelvanor::telemetry
