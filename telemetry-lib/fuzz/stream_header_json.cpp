// Fuzzes the JSON readers of the stream header and its records. A
// header that reads must write to JSON that reads back to the same header.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"
#include "telemetry-lib/util/json_reader.hpp"

using namespace kelvanor::telemetry;

namespace {

bool same_bytes_again(const AklnStreamHeader& header) {
    const json::Json first = akln_stream_header_to_json(header);
    auto back = akln_stream_header_from_json(first);
    return back && akln_stream_header_to_json(*back) == first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = json::read_json(text);
    if (!value) {
        return 0;
    }
    (void)unit_from_json(*value);  // each reader only must not fail badly
    (void)labeled_channel_assignment_from_json(*value);
    (void)mandatory_channel_names_from_json(*value);
    (void)telemetry_source_from_json(*value);
    if (auto header = akln_stream_header_from_json(*value); header && !same_bytes_again(*header)) {
        std::abort();
    }
    return 0;
}
