#include "byte_array_blocks.hpp"

#include <array>
#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KELVANOR_BYTE_BLOCKS 1
#endif

namespace kelvanor::worker {

#if KELVANOR_BYTE_BLOCKS
namespace {

constexpr std::ptrdiff_t block_chars = 64;

// Per block, one bit per character.
struct BlockMasks {
    std::uint64_t commas = 0;
    std::uint64_t digits = 0;
    std::uint64_t zeros = 0;
    // At a comma: the three characters before it spell a value above 255.
    std::uint64_t over = 0;
};

// For each of the 256 sets of commas among 8 characters, the shuffle that
// moves the values at those commas to the front.
constexpr std::array<std::uint64_t, 256> pack_shuffles = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        std::uint64_t shuffle = 0;
        unsigned taken = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((mask >> i & 1u) != 0) {
                shuffle |= std::uint64_t{i} << (8 * taken++);
            }
        }
        for (; taken < 8; ++taken) {
            shuffle |= std::uint64_t{0x80} << (8 * taken);  // a zero byte
        }
        table[mask] = shuffle;
    }
    return table;
}();

std::uint64_t lane_mask(__m128i lanes, int chunk) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes))} << (16 * chunk);
}

// Classifies the 64 characters at `block` and writes into `values`, at every
// position, the number the up to three digits before it spell (only the
// values at commas mean anything).
__attribute__((target("ssse3"))) BlockMasks block_values(const char* block, std::uint8_t* values) {
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i zero = _mm_setzero_si128();
    // A three-digit byte is at most 255: above it when the hundreds digit is
    // over 2, or 2 with more than 55 after it.
    const __m128i two = _mm_set1_epi8(2);
    const __m128i fifty_five = _mm_set1_epi8(55);
    const __m128i tens = _mm_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0);
    const __m128i hundreds =
        _mm_setr_epi8(0, 100, static_cast<char>(200), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    auto digit_value = [&](__m128i chars, __m128i& is_digit) {
        const __m128i offset = _mm_sub_epi8(chars, zero_char);
        is_digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset);
        return offset;
    };
    __m128i before_is_digit;
    __m128i before = digit_value(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block - byte_blocks_lookback_chars)),
        before_is_digit);
    before = _mm_and_si128(before, before_is_digit);
    BlockMasks masks;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * chunk));
        __m128i is_digit;
        const __m128i offset = digit_value(chars, is_digit);
        const __m128i digit = _mm_and_si128(offset, is_digit);
        masks.commas |= lane_mask(_mm_cmpeq_epi8(chars, comma), chunk);
        masks.digits |= lane_mask(is_digit, chunk);
        masks.zeros |= lane_mask(_mm_cmpeq_epi8(offset, zero), chunk);
        // The digits one, two and three places before each position; the
        // third counts only where the second is a digit of the same number.
        const __m128i ones = _mm_alignr_epi8(digit, before, 15);
        const __m128i tens_digit = _mm_alignr_epi8(digit, before, 14);
        const __m128i hundreds_digit = _mm_and_si128(
            _mm_alignr_epi8(digit, before, 13), _mm_alignr_epi8(is_digit, before_is_digit, 14));
        const __m128i below_hundred = _mm_add_epi8(_mm_shuffle_epi8(tens, tens_digit), ones);
        const __m128i over = _mm_or_si128(_mm_cmpgt_epi8(hundreds_digit, two),
                                          _mm_and_si128(_mm_cmpeq_epi8(hundreds_digit, two),
                                                        _mm_cmpgt_epi8(below_hundred, fifty_five)));
        masks.over |= lane_mask(over, chunk);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 16 * chunk),
                         _mm_add_epi8(_mm_shuffle_epi8(hundreds, hundreds_digit), below_hundred));
        before = digit;
        before_is_digit = is_digit;
    }
    return masks;
}

// Packs the values at the commas of the block into `into`; 64 bytes of room.
__attribute__((target("ssse3,popcnt"))) std::uint8_t* pack_values(const std::uint8_t* values,
                                                                  std::uint64_t commas,
                                                                  std::uint8_t* into) {
    for (int group = 0; group < 8; ++group) {
        const auto mask = static_cast<unsigned>(commas >> (8 * group)) & 0xffu;
        const __m128i shuffle = _mm_cvtsi64_si128(static_cast<long long>(pack_shuffles[mask]));
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + 8 * group));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(into), _mm_shuffle_epi8(eight, shuffle));
        into += std::popcount(mask);
    }
    return into;
}

// What spoils a number, found over whole blocks with the previous block's
// last characters carried in.
class NumberRules {
  public:
    std::uint64_t broken(const BlockMasks& masks) {
        const std::uint64_t starts = (masks.commas << 1) | comma_before_;
        const std::uint64_t digits = masks.digits;
        // Four digits in a row, within the block or running into it.
        const std::uint64_t carried = (digits << 3) | (digits_before_ >> 61);
        std::uint64_t broken = digits & (digits >> 1) & (digits >> 2) & (digits >> 3);
        broken |= carried & (carried >> 1) & (carried >> 2) & (carried >> 3);
        broken |= masks.commas & starts;                 // an empty number
        broken |= masks.zeros & starts & (digits >> 1);  // a leading zero
        broken |= zero_start_before_ & (digits & 1u);    // ... across the blocks
        broken |= masks.over & masks.commas;
        comma_before_ = masks.commas >> 63;
        digits_before_ = digits;
        zero_start_before_ = (masks.zeros & starts) >> 63;
        return broken;
    }

  private:
    // The array's opening bracket stands before the first number.
    std::uint64_t comma_before_ = 1;
    std::uint64_t digits_before_ = 0;
    std::uint64_t zero_start_before_ = 0;
};

bool processor_reads_blocks() {
    static const bool supported =
        __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return supported;
}

}  // namespace

ByteBlocksRead read_byte_blocks(const char* at, const char* end, std::uint8_t* into,
                                std::uint8_t* limit) {
    if (!processor_reads_blocks()) {
        return {.resume = at, .into = into, .refused = false};
    }
    NumberRules rules;
    std::uint64_t broken = 0;
    alignas(16) std::uint8_t values[block_chars];
    const char* block = at;
    while (end - block >= block_chars && limit - into >= block_chars) {
        const BlockMasks masks = block_values(block, values);
        if ((masks.commas | masks.digits) != ~std::uint64_t{0}) {
            break;
        }
        broken |= rules.broken(masks);
        into = pack_values(values, masks.commas, into);
        block += block_chars;
    }
    // The number that runs over the last block read is not stored yet.
    const char* resume = block;
    while (resume != at && resume[-1] != ',') {
        --resume;
    }
    return {.resume = resume, .into = into, .refused = broken != 0};
}

#else

ByteBlocksRead read_byte_blocks(const char* at, const char*, std::uint8_t* into, std::uint8_t*) {
    return {.resume = at, .into = into, .refused = false};
}

#endif

}  // namespace kelvanor::worker
