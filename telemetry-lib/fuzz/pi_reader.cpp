// Fuzzes the Pi Toolbox text export reader: decoding by byte order mark,
// sections, channel blocks, resampling and the file build.
#include <cstdint>
#include <string_view>

#include "telemetry-lib/telemetry_files/importers/pi/pi_text_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvanor::telemetry;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto result = PiTextExport::into_telemetry_file(parse_pi_text(decode_pi_text(bytes)));
    if (result) {
        (void)result->sample_count();
    } else {
        (void)result.error().text();
    }
    return 0;
}
