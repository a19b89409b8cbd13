#pragma once
// A searchable list's rows with the byte its owner marks each item with: the row's candidate
// (its item, the item's index and one value carried through, here the row's list position) and
// the flag byte at the item's index.

#include "ui-framework/shared_string.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace orsolt::ui {

struct ListCandidate {
    const kui::SharedString* item = nullptr;
    std::uint64_t index = 0;
    std::uint64_t value = 0;
};

struct FlaggedCandidate {
    const kui::SharedString* item = nullptr;
    std::uint64_t index = 0;
    std::uint64_t value = 0;
    std::uint8_t flag = 0;
    friend bool operator==(const FlaggedCandidate&, const FlaggedCandidate&) = default;
};

// The candidates, in order, that have a flag byte (an index below the number of bytes), each
// with its byte; the rest are left out. No bytes at all give no candidates.
std::vector<FlaggedCandidate> attach_flags(std::span<const ListCandidate> candidates,
                                           std::span<const std::uint8_t> flags);

}  // namespace orsolt::ui
