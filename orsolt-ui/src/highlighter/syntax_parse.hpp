#pragma once
// One parse of a rope's text with an old tree under an optional time limit. The parser reads
// the rope chunk by chunk, with some bytes spelled otherwise (the Luau respelling), so neither
// the text nor its respelling is ever copied out whole.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <tree_sitter/api.h>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "orsolt-ui/input/rope.hpp"

namespace orsolt::ui {

// The point of `offset` in the text, counted in it.
SyntaxPoint point_of(const Rope& text, std::size_t offset);

TSInputEdit to_ts_edit(const SyntaxEdit& edit);

// Null when the limit passed before the parse finished (the parser is reset, so a partial
// parse is not resumed later). Give a limit only to parses without an old tree. `respelled`
// is sorted by offset; the parse reads the text's first `length` bytes (all of it by default).
TSTree* parse_within(TSParser* parser, const TSTree* old_tree, const Rope& text,
                     std::span<const RespelledByte> respelled,
                     std::optional<std::chrono::nanoseconds> limit,
                     std::optional<std::size_t> length = std::nullopt);

}  // namespace orsolt::ui
