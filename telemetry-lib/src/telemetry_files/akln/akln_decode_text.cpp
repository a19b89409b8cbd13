#include "akln_decode_text.hpp"

#include <fmt/format.h>

namespace kelvanor::telemetry::akln_codec {
namespace {

// Markers up to this one are valid somewhere; past it they are invalid anywhere.
constexpr std::uint64_t widest_marker = 253;

}  // namespace

std::string decode_fault_text(const compact_binary::DecodeFault& fault, unsigned integer_bits) {
    using compact_binary::FaultKind;
    switch (fault.kind) {
        case FaultKind::UnexpectedEnd:
            return "unexpected end of input";
        case FaultKind::InvalidIntegerMarker:
            if (fault.value > widest_marker) {
                return fmt::format("invalid integer marker {}", fault.value);
            }
            return fmt::format("integer marker {} is too wide for a {}-bit value", fault.value,
                               fault.field_bits != 0 ? fault.field_bits : integer_bits);
        case FaultKind::InvalidOptionalTag:
            return fmt::format("invalid option tag {}", fault.value);
        case FaultKind::InvalidBoolean:
            return fmt::format("invalid boolean {}", fault.value);
        case FaultKind::InvalidEnumIndex:
            return fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < {}",
                               fault.value, fault.variant_count);
        case FaultKind::InvalidUtf8:
            return "invalid UTF-8 in string";
        case FaultKind::BudgetExceeded:
            break;
    }
    // The stream decodes whole buffers without a budget, so this does not arise.
    return fault.message();
}

}  // namespace kelvanor::telemetry::akln_codec
