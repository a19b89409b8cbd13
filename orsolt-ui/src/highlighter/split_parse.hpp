#pragma once
// A large script parsed as consecutive pieces, each a tree of its own over its byte range. The
// parser's incremental reparse rebuilds the whole top-level list of statements, so one typed
// byte in a 100,000-line script costs a good share of a full parse; in pieces it costs the
// reparse of one piece.
//
// A piece ends only where the parse of the whole text would be between two top-level
// statements: before a line that starts with a keyword no statement can be continued by, with
// no error in the piece, no token running into that line (an unfinished long string or
// comment), and no return statement last. A piece that does not end so is parsed together with
// what follows it, so a valid script is highlighted as its whole parse would be.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "orsolt-ui/input/rope.hpp"

namespace orsolt::ui {

// The sizes a text is parsed in: whole up to `whole_bytes`, else in pieces of about
// `piece_bytes`.
struct PieceSizes {
    std::size_t whole_bytes = 256 * 1024;
    std::size_t piece_bytes = 64 * 1024;
};

// Lua scripts are parsed in pieces (the pieces end before Lua keywords); other languages whole.
PieceSizes piece_sizes_for(std::string_view language);

// Shifts the pieces' trees and ranges by an edit; the pieces it touches become one piece to be
// parsed again.
void edit_pieces(std::vector<SyntaxPiece>& pieces, const SyntaxEdit& edit);

// Parses the text again where its pieces were edited (all of it when there are none), reusing
// the old trees. None when the limit (for parses without old trees only) passed.
std::optional<std::vector<SyntaxPiece>> parse_pieces(TSParser* parser, std::vector<SyntaxPiece> old,
                                                     const Rope& text,
                                                     std::span<const RespelledByte> respelled,
                                                     std::optional<std::chrono::nanoseconds> limit,
                                                     PieceSizes sizes = {});

}  // namespace orsolt::ui
