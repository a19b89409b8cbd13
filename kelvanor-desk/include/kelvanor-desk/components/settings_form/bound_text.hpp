#pragma once
// A range bound as the user types it in a settings view: automatic (empty, or "auto" in any
// letter case), a finite number, or invalid; and whether a pair of typed bounds can stand, each
// on its own and in order (the minimum strictly below the maximum).

#include <string_view>

namespace kelvanor::desk {

enum class BoundKind { automatic, value, invalid };

struct BoundText {
    BoundKind kind = BoundKind::automatic;
    double value = 0.0;  // meaningful for a value only
    friend bool operator==(const BoundText&, const BoundText&) = default;
};

// White space at both ends (Unicode spaces too) is not part of the bound.
BoundText classify_bound_text(std::string_view text);

// `text` without the white space (Unicode spaces too) at its ends.
std::string_view strip_white_space(std::string_view text);

struct BoundValidity {
    bool minimum = true;
    bool maximum = true;
    friend bool operator==(const BoundValidity&, const BoundValidity&) = default;
};

// With `positive_only`, a number at or below zero is invalid. Automatic bounds are never
// compared; an invalid minimum leaves the maximum's order unchecked.
BoundValidity check_range_bounds(std::string_view minimum, std::string_view maximum,
                                 bool positive_only);

}  // namespace kelvanor::desk
