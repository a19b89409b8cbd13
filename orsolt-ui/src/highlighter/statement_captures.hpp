#pragma once

// The highlight captures of the statements drawn lately, kept by what the highlight query sees
// of them: the node's kind and text, and where the parser recovered from an error inside it, the
// shape of its subtree (kinds, fields, missing and extra marks, byte spans). A statement with the
// same key has the same captures, so a keystroke runs the query again only over the statements
// it changed, however the parser rebuilt them.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "orsolt-ui/input/rope.hpp"

namespace orsolt::ui {

// One capture of a statement, its bytes counted from the statement's start.
struct StatementCapture {
    std::uint32_t capture = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

class StatementCaptures {
  public:
    using Compute = std::function<void(std::vector<StatementCapture>&)>;

    // The captures of `node` of `text`: those of a statement of the same shape and text when
    // one was seen, else those `compute` lists (bytes counted from the node's start).
    const std::vector<StatementCapture>& of(TSNode node, const Rope& text, const Compute& compute);

  private:
    std::unordered_map<std::string, std::vector<StatementCapture>> seen_;
    std::vector<StatementCapture> uncached_;
    std::string key_;
    std::string scratch_;
};

}  // namespace orsolt::ui
