// Fuzzes the native file reader. The first byte picks the input form: even, the
// rest is an inflated payload that the harness compresses into a kln file, so
// mutations reach the payload decoder (as one stream, or for 2 mod 4 in small
// blocks with the index that files of earlier builds carry, inflated while they
// are read); odd, the rest is the file itself (container, MP4 search, DEFLATE
// stream and block index).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/kln_block_index_writing.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry_files/kln/block_index.hpp"
#include "telemetry_files/kln/byte_sink.hpp"
#include "telemetry_files/kln/raw_deflate.hpp"

namespace {

const std::filesystem::path& input_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kelvanor-fuzz-kln-" + std::to_string(::getpid()) + ".kln");
    return path;
}

void write_input(const std::vector<std::uint8_t>& bytes) {
    if (std::FILE* f = std::fopen(input_path().c_str(), "wb")) {
        if (!bytes.empty()) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        }
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvanor::telemetry;
    if (size == 0) {
        return 0;
    }
    std::vector<std::uint8_t> file;
    if (data[0] % 2 == 0) {
        file = {'K', 'E', 'L', 'V', 'A', 'N', 'O', 'R'};
        const bool indexed = data[0] % 4 == 2;
        kln::MemorySink sink;
        std::vector<std::uint8_t> index;
        {
            kln::ParallelDeflater deflater(sink, 1, indexed ? 1024 : 1 << 16);
            (void)deflater.write({data + 1, size - 1});
            (void)deflater.finish();
            if (indexed) {
                index = kln::encode_block_index(deflater.block_sizes());
            }
        }
        file.insert(file.end(), sink.bytes().begin(), sink.bytes().end());
        file.insert(file.end(), index.begin(), index.end());
    } else {
        file.assign(data + 1, data + size);
    }
    write_input(file);
    (void)probe_native_file(input_path());
    auto read = read_native_file(input_path());
    if (read) {
        // What was read must write back and read again.
        const auto again = input_path().string() + ".again";
        if (write_native_file(*read, again)) {
            auto reread = read_native_file(again);
            if (!reread || reread->sample_count() != read->sample_count()) {
                __builtin_trap();
            }
        }
        std::filesystem::remove(again);
    }
    return 0;
}
