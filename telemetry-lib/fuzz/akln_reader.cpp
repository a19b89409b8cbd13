// Fuzzes the akln readers: the frame decoder on the raw input (with a small
// schema, so that sample batches are decoded too), then the recording reader
// on the input written as a file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "telemetry-lib/telemetry_files/akln/akln_file_reader.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"

namespace {

using namespace kelvanor::telemetry;

const std::string& input_path() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("kelvanor-fuzz-akln-" + std::to_string(::getpid()) + ".akln"))
                                        .string();
    return path;
}

const std::vector<AklnChannel>& schema() {
    static const std::vector<AklnChannel> channels = {
        {ChannelName("f", "a"), CanonicalUnit::Speed, ChannelType::Float},
        {ChannelName("f", "b"), CanonicalUnit::Count, ChannelType::Int},
        {ChannelName("f", "c"), CanonicalUnit::None, ChannelType::Point},
    };
    return channels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    while (!bytes.empty()) {
        auto frame = decode_frame(bytes, &schema());
        if (!frame) {
            (void)frame.error().text();
            break;
        }
        bytes = bytes.subspan(frame->length);
    }
    if (std::FILE* file = std::fopen(input_path().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    auto result = read_akln_file(input_path());
    if (result) {
        (void)result->sample_count();
    } else {
        (void)result.error().text();
    }
    return 0;
}
