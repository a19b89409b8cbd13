#pragma once

// The remembered sizes of a split view's two panes: the pane beside the main
// one and the pane below it, each none until the user drags its divider.

#include <optional>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::layout {

struct SplitSizes {
    std::optional<float> beside{};
    std::optional<float> below{};
    static const RecordSpec<SplitSizes>& spec();
    friend bool operator==(const SplitSizes&, const SplitSizes&) = default;
};

}  // namespace kelvanor::application::records::layout
