#pragma once
// The matches of a search panel's query in an editor's text: every non-overlapping occurrence of
// the query, leftmost first, matched byte for byte (optionally ignoring the case of ASCII
// letters). The text is the editor's own snapshot, searched chunk by chunk where it lies: a long
// script is never copied into one string to be searched. The list is shared and never changed
// after it is made, only replaced, so the text element and a pending replace-all can hold it
// while the panel moves on.

#include "orsolt-ui/history/edit_history.hpp"
#include "orsolt-ui/input/rope.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {

// The byte ranges of a text that a query matches, in order.
using TextMatches = std::vector<ByteRange>;

// One literal pattern; an empty query has none.
struct SearchQuery {
    std::string pattern;  // never empty
    bool case_insensitive = true;
};

// Every non-overlapping occurrence of `query` in `text`, in ascending order, matches that run
// across the joins of the text's chunks included.
TextMatches find_matches(const Rope& text, const SearchQuery& query);

class SearchMatcher {
  public:
    // Snapshot of the text the matches refer to.
    const std::shared_ptr<const Rope>& text() const { return text_; }
    const std::optional<SearchQuery>& query() const { return query_; }
    const std::shared_ptr<const TextMatches>& matches() const { return matches_; }
    std::size_t count() const { return matches_->size(); }

    std::size_t current_match_ix = 0;
    // When set, the next recomputation keeps the current index (clamped) instead of resetting
    // it; every recomputation clears it.
    bool keep_current = false;

    // Stores `text` and recomputes, unless it is the stored text or has the same bytes.
    void update(std::shared_ptr<const Rope> text);
    // Replaces the query (none for an empty one) and recomputes.
    void set_query(std::optional<SearchQuery> query);

  private:
    void recompute();

    std::shared_ptr<const Rope> text_ = std::make_shared<const Rope>();
    std::optional<SearchQuery> query_;
    std::shared_ptr<const TextMatches> matches_ = std::make_shared<const TextMatches>();
};

}  // namespace orsolt::ui
