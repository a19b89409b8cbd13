// Fuzzes the compact binary readers of the stream header records: the header
// under the archive budget and without one, and the older ten-name form. A
// header that decodes must encode to bytes that decode to the same encoding.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "telemetry-lib/telemetry_files/akln/stream_header_binary.hpp"

using namespace kelvanor::telemetry;
using namespace kelvanor::telemetry::compact_binary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (Profile profile : {Profile::bounded_1mib(), Profile::unbounded()}) {
        auto header = decode_stream_header(bytes, profile);
        if (!header) {
            continue;
        }
        const auto encoded = encode_stream_header(header->value);
        auto again = decode_stream_header(encoded, Profile::unbounded());
        if (!again || again->consumed != encoded.size() ||
            encode_stream_header(again->value) != encoded) {
            std::abort();
        }
    }
    Reader legacy(bytes, Profile::bounded_1mib());
    if (auto names = read_legacy_mandatory_channel_names(legacy)) {
        (void)names->to_current();  // only checked for not failing
    }
    return 0;
}
