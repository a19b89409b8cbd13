/*
 * Multiplies two unsigned 64-bit counts, giving nothing instead of a wrapped product when the
 * result overflows.
 */
#include "kelvanor-analysis-core/analysis_limits.hpp"

namespace kelvanor::analysis {

std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        return std::nullopt;
    }
    return product;
}

}  // namespace kelvanor::analysis
