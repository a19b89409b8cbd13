#pragma once

#include <cstdint>
#include <string_view>

namespace kelvanor::script_modules {

// Incremental SipHash-1-3 (one compression round, three finalisation rounds)
// with 128-bit key k0, k1. Feeding bytes in pieces gives the same result as
// feeding them at once.
class SipHasher13 {
  public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0, int compression_rounds = 1,
                         int finalization_rounds = 3);

    void write(std::string_view bytes);
    void write_byte(std::uint8_t byte);
    void write_u64_le(std::uint64_t value);
    // The bytes of a text followed by one 0xFF byte, the keyed-text form.
    void write_text(std::string_view text);

    std::uint64_t finish() const;

  private:
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;  // pending bytes, little-endian
    int tail_len_ = 0;
    std::uint64_t length_ = 0;
    int c_rounds_;
    int d_rounds_;

    void compress(std::uint64_t word);
};

// SipHash-1-3 with both keys zero over a text followed by 0xFF.
std::uint64_t text_key(std::string_view text);

}  // namespace kelvanor::script_modules
