// Fuzzes the VBO reader on the input as text: sections, column names, unit
// pairing, data rows, video references and time derivation.
#include <cstdint>
#include <string_view>

#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = kelvanor::telemetry::read_vbo_file(text, "/fuzz/input.vbo");
    if (result) {
        (void)result->sample_count();
    } else {
        (void)result.error().text();
    }
    return 0;
}
