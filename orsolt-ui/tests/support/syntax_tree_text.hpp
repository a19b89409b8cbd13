#pragma once
// What tests compare of a highlighter's syntax: the tree of its first piece (of all of the text
// unless it is large) and a tree written as its S-expression.

#include <tree_sitter/api.h>

#include <cstdlib>
#include <string>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {

inline const SyntaxTree& first_tree(const SyntaxHighlighter& highlighter) {
    static const SyntaxTree none;
    return highlighter.pieces().empty() ? none : highlighter.pieces().front().tree;
}

inline std::string tree_text(const SyntaxTree& tree) {
    if (!tree)
        return {};
    char* text = ts_node_string(ts_tree_root_node(tree.get()));
    std::string out(text);
    std::free(text);
    return out;
}

}  // namespace orsolt::ui
