#pragma once
// One parse of a text with an old tree under an optional time limit.

#include <chrono>
#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

namespace orsolt::ui {

// Null when the limit passed before the parse finished (the parser is reset, so a partial
// parse is not resumed later). Give a limit only to parses without an old tree.
TSTree* parse_within(TSParser* parser, const TSTree* old_tree, std::string_view text,
                     std::optional<std::chrono::nanoseconds> limit);

}  // namespace orsolt::ui
