#pragma once

// The bulk of a compact JSON array of byte values ("12,0,255,..."), read 64
// characters at a time with vector instructions where the processor has them:
// the characters are classified and every number's value is formed at the
// comma behind it in one pass, and the values at the commas are packed into
// the output. Only digits and commas are taken; the block holding anything
// else (the closing bracket, white space, a sign) is left to the caller's
// character-by-character reading.

#include <cstddef>
#include <cstdint>

namespace kelvanor::worker {

// The characters before the array that the block reading looks at.
inline constexpr std::ptrdiff_t byte_blocks_lookback_chars = 16;

struct ByteBlocksRead {
    // Where the caller goes on reading: the first character of the first
    // number not yet stored.
    const char* resume;
    // One past the last value stored.
    std::uint8_t* into;
    // A number in the blocks read is not a byte in its shortest form (more
    // than three digits, a leading zero, above 255, or empty).
    bool refused;
};

// Reads from `at`, the first character of a number, while 64 characters lie
// before `end` and 64 values fit before `limit`. The 16 characters before
// `at` must be readable (looked at, never taken). Where the
// processor lacks the instructions, nothing is read: `resume` is `at`.
ByteBlocksRead read_byte_blocks(const char* at, const char* end, std::uint8_t* into,
                                std::uint8_t* limit);

}  // namespace kelvanor::worker
