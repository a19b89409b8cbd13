// Fuzzes the compact binary readers of the stream header records: the header
// under the archive budget and without one, and the older ten-name form. A
// header that decodes must encode to bytes that decode to the same encoding,
// and ten names that decode must encode to bytes that read back as the same
// names.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/stream_header_binary.hpp"

using namespace kelvanor::telemetry;
using namespace kelvanor::telemetry::compact_binary;

namespace {

Decoded<DecodedValue<kelvanor::telemetry::AklnStreamHeader>> decode_header(
    std::span<const std::uint8_t> bytes, Profile profile) {
    return decode(bytes, profile, [](Reader& in) { return read_stream_header(in); });
}

std::vector<std::uint8_t> encode_header(const kelvanor::telemetry::AklnStreamHeader& header) {
    std::vector<std::uint8_t> bytes;
    Writer out(bytes);
    write_stream_header(out, header);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (Profile profile : {Profile::bounded_1mib(), Profile::unbounded()}) {
        auto header = decode_header(bytes, profile);
        if (!header) {
            continue;
        }
        const auto encoded = encode_header(header->value);
        auto again = decode_header(encoded, Profile::unbounded());
        if (!again || again->consumed != encoded.size() || encode_header(again->value) != encoded) {
            std::abort();
        }
    }
    Reader legacy(bytes, Profile::bounded_1mib());
    if (auto names = read_legacy_mandatory_channel_names(legacy)) {
        (void)names->to_current();  // only checked for not failing
        std::vector<std::uint8_t> encoded;
        Writer out(encoded);
        write_legacy_mandatory_channel_names(out, *names);
        Reader again(encoded, Profile::unbounded());
        auto reread = read_legacy_mandatory_channel_names(again);
        if (!reread || again.consumed() != encoded.size() || *reread != *names) {
            std::abort();
        }
    }
    return 0;
}
