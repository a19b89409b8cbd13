#pragma once

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "support/kln_block_index_writing.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry_files/kln/block_index.hpp"
#include "telemetry_files/kln/raw_deflate.hpp"

namespace kelvanor::telemetry::native_test {

using Bytes = std::vector<std::uint8_t>;

// Builds payload bytes item by item, as the tagged layouts store them.
struct PayloadBuilder {
    Bytes bytes;

    PayloadBuilder& raw(std::initializer_list<std::uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    PayloadBuilder& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    PayloadBuilder& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    template <typename T>
    PayloadBuilder& fixed(T v) {
        std::uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.insert(bytes.end(), b, b + sizeof v);
        return *this;
    }
    PayloadBuilder& u64(std::uint64_t v) { return fixed(v); }
    PayloadBuilder& f64(double v) { return fixed(v); }
    PayloadBuilder& string(const std::string& s) {
        u64(s.size());
        return text(s);
    }
    PayloadBuilder& name(const std::string& system, const std::string& n) {
        string(system);
        return string(n);
    }
    PayloadBuilder& floats(const std::vector<double>& values) {
        u64(values.size());
        for (double v : values) {
            f64(v);
        }
        return *this;
    }
    // Presence bytes as given; values for the present rows.
    PayloadBuilder& masked(const std::vector<std::uint8_t>& flags,
                           const std::vector<double>& values) {
        u64(flags.size());
        bytes.insert(bytes.end(), flags.begin(), flags.end());
        for (double v : values) {
            f64(v);
        }
        return *this;
    }
};

// Reader output with every field empty but the role names.
inline TelemetrySamples samples_with(MandatoryChannelNames names) {
    return TelemetrySamples{std::nullopt, std::nullopt, {}, {},    std::move(names),      {},
                            std::nullopt, std::nullopt, {}, false, TelemetrySource::Other};
}

inline Bytes deflate(const Bytes& payload) {
    kln::MemorySink sink;
    kln::ParallelDeflater deflater(sink, 2, 4096);
    (void)deflater.write(payload);
    (void)deflater.finish();
    return sink.bytes();
}

inline Bytes kln_file_bytes(const Bytes& payload) {
    Bytes out = {'K', 'E', 'L', 'V', 'A', 'N', 'O', 'R'};
    const Bytes compressed = deflate(payload);
    out.insert(out.end(), compressed.begin(), compressed.end());
    return out;
}

// A kln file as earlier builds wrote it: blocks of `block_size` bytes
// compressed independently, with the block index after the stream, so that a
// reader can inflate and decode it block by block.
inline Bytes indexed_kln_file_bytes(const Bytes& payload, std::size_t block_size = 4096) {
    Bytes out = {'K', 'E', 'L', 'V', 'A', 'N', 'O', 'R'};
    kln::MemorySink sink;
    kln::ParallelDeflater deflater(sink, 2, block_size);
    (void)deflater.write(payload);
    (void)deflater.finish();
    const Bytes index = kln::encode_block_index(deflater.block_sizes());
    out.insert(out.end(), sink.bytes().begin(), sink.bytes().end());
    out.insert(out.end(), index.begin(), index.end());
    return out;
}

// A raw DEFLATE stream as another writer might make it with zlib: pieces of
// `piece` bytes, each but the last ended by `flush` (Z_SYNC_FLUSH keeps the
// history, so a piece may refer back into those before it; Z_FULL_FLUSH drops
// it; Z_NO_FLUSH makes one unbroken stream), the pieces that `stored` picks
// kept raw in stored blocks; the first piece is `first_piece` bytes where
// that is given.
inline Bytes zlib_deflate(const Bytes& data, std::size_t piece, int flush,
                          bool (*stored)(std::span<const std::uint8_t>) = nullptr,
                          std::size_t first_piece = 0) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, data.size()) + 1024 + data.size() / piece * 16);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n =
            std::min(at == 0 && first_piece != 0 ? first_piece : piece, data.size() - at);
        const std::span<const std::uint8_t> chunk(data.data() + at, n);
        deflateParams(&stream, stored != nullptr && stored(chunk) ? 0 : 6, Z_DEFAULT_STRATEGY);
        stream.next_in = const_cast<Bytef*>(chunk.data());
        stream.avail_in = static_cast<uInt>(n);
        deflate(&stream, at + n == data.size() ? Z_FINISH : flush);
        at += n;
    }
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// Whether bytes hold an empty stored block's length bytes.
inline bool holds_flush_marker(std::span<const std::uint8_t> bytes) {
    const std::uint8_t marker[4] = {0x00, 0x00, 0xFF, 0xFF};
    return std::search(bytes.begin(), bytes.end(), marker, marker + 4) != bytes.end();
}

class TempPath {
  public:
    // Tests run as parallel processes: each gets a folder of its own.
    static std::filesystem::path folder() {
        const auto path = std::filesystem::temp_directory_path() /
                          ("kelvanor-native-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        // Removed with everything left in it when the test process ends.
        struct Remover {
            std::filesystem::path path;
            ~Remover() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        };
        static const Remover remover{path};
        return path;
    }

    explicit TempPath(const std::string& name) : path_(folder() / name) {
        std::filesystem::remove(path_);
    }
    ~TempPath() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

    void write(const Bytes& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    Bytes read() const {
        std::ifstream in(path_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path path_;
};

}  // namespace kelvanor::telemetry::native_test
