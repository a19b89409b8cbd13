#include "telemetry-lib/native_import/native_import_writing.hpp"

#include "telemetry-lib/native_import/native_import_decoder.hpp"

namespace kelvanor::telemetry {

NativeImportHeader native_import_header_of(const RecordedHeader& recorded,
                                           const TelemetryFileState& state) {
    NativeImportHeader header;
    header.recorded = recorded;
    header.assignments = state.labeled_assignments;
    if (state.source_units) {
        NativeSourceUnits units;
        units.time = state.source_units->time;
        units.channels.assign(state.source_units->channels.begin(),
                              state.source_units->channels.end());
        header.source_units = std::move(units);
    }
    header.video_files = *state.video_files;
    return header;
}

std::expected<void, std::string> write_native_samples(NativeArchiveWriter& writer,
                                                      RecordedSnapshot& snapshot,
                                                      const TelemetryFileState& state) {
    const bool with_video = snapshot.header().stream.has_video && state.video_positions != nullptr;
    while (true) {
        const std::uint64_t first = snapshot.next_row();
        auto chunk = snapshot.next_chunk();
        if (!chunk) {
            return std::unexpected(chunk.error());
        }
        if (!*chunk) {
            return {};
        }
        NativeSamplesFrame frame{std::move(**chunk), std::nullopt};
        const std::uint64_t last = snapshot.next_row();
        if (with_video && last > first) {
            frame.video.emplace(state.video_positions->begin() + static_cast<std::ptrdiff_t>(first),
                                state.video_positions->begin() + static_cast<std::ptrdiff_t>(last));
        }
        const std::vector<std::uint8_t> payload = encode_native_samples_frame(frame);
        if (auto written = writer.write_frame(NativeArchiveFrameKind::Samples, payload); !written) {
            return written;
        }
    }
}

}  // namespace kelvanor::telemetry
