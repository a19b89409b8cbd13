/*
 * Computes CRC-32C checksums, in one go or piece by piece, with the processor's own instruction
 * where x86-64 offers it and a lookup table otherwise. Both paths update a raw register, and the
 * public functions invert it on entry and exit, so the two give the same result.
 */
#include "telemetry-lib/util/crc32c.hpp"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace kelvanor::telemetry {
namespace {

// The Castagnoli polynomial with its bits reversed, as the register shifts right.
constexpr std::uint32_t polynomial = 0x82F63B78u;

// Entry i is the register after byte i has passed through eight single-bit steps, which lets
// update_table handle a byte per lookup.
constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? (crc >> 1) ^ polynomial : crc >> 1;
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> table = make_table();

// Raw register update (no initial or final inversion).
std::uint32_t update_table(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

#if defined(__x86_64__)
// The attribute permits SSE4.2 instructions in this function alone, so it may be called only after
// has_hardware_crc returned true.
__attribute__((target("sse4.2"))) std::uint32_t update_hardware(std::uint32_t crc,
                                                                const std::uint8_t* data,
                                                                std::size_t size) {
    std::uint64_t wide = crc;
    while (size >= 8) {
        std::uint64_t word;
        // memcpy because data need not be aligned to eight bytes. For 20 bytes this loop runs
        // twice and the one below handles the last four.
        std::memcpy(&word, data, 8);
        wide = _mm_crc32_u64(wide, word);
        data += 8;
        size -= 8;
    }
    crc = static_cast<std::uint32_t>(wide);
    while (size > 0) {
        crc = _mm_crc32_u8(crc, *data);
        ++data;
        --size;
    }
    return crc;
}

bool has_hardware_crc() {
    static const bool supported = __builtin_cpu_supports("sse4.2");
    return supported;
}
#endif

}  // namespace

// The inversion on entry undoes the one on the previous exit, so extending the checksum of A by B
// equals the checksum of A followed by B. Empty input returns previous unchanged.
std::uint32_t crc32c_portable(std::uint32_t previous, std::span<const std::uint8_t> bytes) {
    return ~update_table(~previous, bytes.data(), bytes.size());
}

std::uint32_t crc32c_extend(std::uint32_t previous, std::span<const std::uint8_t> bytes) {
#if defined(__x86_64__)
    if (has_hardware_crc()) {
        return ~update_hardware(~previous, bytes.data(), bytes.size());
    }
#endif
    return crc32c_portable(previous, bytes);
}

std::uint32_t crc32c(std::span<const std::uint8_t> bytes) {
    return crc32c_extend(0, bytes);
}

}  // namespace kelvanor::telemetry
