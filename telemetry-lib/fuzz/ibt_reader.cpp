// Fuzzes the IBT reader: the input is written as a file and read whole
// (main header, variable table, record decoding, channel assembly).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"

namespace {

const std::string& input_path() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("kelvanor-fuzz-ibt-" + std::to_string(::getpid()) + ".ibt"))
                                        .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* file = std::fopen(input_path().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    auto result = kelvanor::telemetry::read_ibt_file(input_path());
    if (result) {
        (void)result->sample_count();
    } else {
        (void)result.error().text();
    }
    return 0;
}
