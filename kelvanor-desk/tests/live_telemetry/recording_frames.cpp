/*
 * Cuts the samples of the amg.ibt recording into encoded frames, ready to be fed to code that
 * receives a live stream. One copy of the recording's state supplies both the stream header and
 * the rows; the header is not returned, but its channel list goes to the encoder with each frame.
 * A failure in reading or encoding gives an empty list, never a partial one.
 */
#include "recording_frames.hpp"

#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"

namespace kelvanor::desk::live::testing {

using namespace kelvanor::telemetry;

std::vector<std::string> recording_frames() {
    auto source = read_ibt_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    if (!source) {
        return {};
    }
    const TelemetryFileState whole = source->state_copy();
    const std::array<std::uint8_t, 16> identity{1, 2,  3,  4,  5,  6,  7,  8,
                                                9, 10, 11, 12, 13, 14, 15, 16};
    const AklnStreamHeader header = recorded_header_of(whole, identity).stream;
    std::vector<std::string> frames;
    // Frames are numbered from 1 without gaps, in the order of their samples.
    std::uint64_t sequence = 1;
    for (std::uint64_t start = 0; start < whole.sample_count(); start += 64) {
        AklnSamples samples;
        // The last frame takes what is left: 130 samples would give rows 0 to 63, 64 to 127 and
        // 128 to 129.
        const std::uint64_t end = std::min<std::uint64_t>(start + 64, whole.sample_count());
        for (std::uint64_t i = start; i < end; ++i) {
            AklnSampleRow row;
            row.id = whole.sample_ids->at(i);
            row.revision = whole.sample_revisions->at(i);
            row.time = whole.timestamps->at(i);
            for (const TelemetryChannel& channel : *whole.channels) {
                const SampleValue value = channel.values.value_at(i);
                if (value.int_value) {
                    row.values.emplace_back(*value.int_value);
                } else if (value.float_value) {
                    row.values.emplace_back(*value.float_value);
                } else {
                    // A channel without a value here still takes its place, so a row's values stay
                    // in channel order.
                    row.values.emplace_back(std::monostate{});
                }
            }
            samples.rows.push_back(std::move(row));
        }
        auto bytes = encode_frame(samples, sequence++, &header.channels);
        if (!bytes) {
            return {};
        }
        frames.emplace_back(bytes->begin(), bytes->end());
    }
    return frames;
}

}  // namespace kelvanor::desk::live::testing
