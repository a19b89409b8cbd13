/*
 * Computes SipHash incrementally over a state of four words. Bytes gather in `tail_` until eight
 * form a little-endian word, which `compress` mixes into the state; `finish` adds the leftover
 * bytes and the length.
 */
#include "kelvanor-script-modules/sip_hash.hpp"

#include <bit>

namespace kelvanor::script_modules {
namespace {

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1, int compression_rounds,
                         int finalization_rounds)
    : v0_(k0 ^ 0x736f6d6570736575ull),
      v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull),
      v3_(k1 ^ 0x7465646279746573ull),
      c_rounds_(compression_rounds),
      d_rounds_(finalization_rounds) {}

void SipHasher13::compress(std::uint64_t word) {
    v3_ ^= word;
    for (int i = 0; i < c_rounds_; ++i)
        sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= word;
}

void SipHasher13::write_byte(std::uint8_t byte) {
    // With "ab" pending, `tail_` is 0x6261 and the next byte is shifted by 16.
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * tail_len_);
    ++length_;
    if (++tail_len_ == 8) {
        compress(tail_);
        tail_ = 0;
        tail_len_ = 0;
    }
}

void SipHasher13::write(std::string_view bytes) {
    std::size_t i = 0;
    // Words can be read straight from the input only while `tail_` is empty, so pending bytes are
    // completed first.
    while (i < bytes.size() && tail_len_ != 0)
        write_byte(static_cast<std::uint8_t>(bytes[i++]));
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        for (int k = 7; k >= 0; --k) {
            word = (word << 8) | static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
        }
        compress(word);
        // `compress` does not count, so the length is kept here.
        length_ += 8;
    }
    for (; i < bytes.size(); ++i)
        write_byte(static_cast<std::uint8_t>(bytes[i]));
}

void SipHasher13::write_u64_le(std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        write_byte(static_cast<std::uint8_t>(value >> (8 * i)));
}

void SipHasher13::write_text(std::string_view text) {
    write(text);
    // 0xFF never occurs in UTF-8, so "ab" then "c" feeds other bytes than "a" then "bc".
    write_byte(0xFF);
}

std::uint64_t SipHasher13::finish() const {
    // Rounds run on copies, so more bytes may be written after a call.
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // At most seven bytes are pending, which leaves the top byte free for the length modulo 256.
    std::uint64_t last = tail_ | ((length_ & 0xFF) << 56);
    v3 ^= last;
    for (int i = 0; i < c_rounds_; ++i)
        sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < d_rounds_; ++i)
        sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t text_key(std::string_view text) {
    SipHasher13 hasher;
    hasher.write_text(text);
    return hasher.finish();
}

}  // namespace kelvanor::script_modules
