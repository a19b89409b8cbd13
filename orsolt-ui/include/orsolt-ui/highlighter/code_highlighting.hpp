#pragma once
// A code editor's highlighter kept in step with its text: every edit is reparsed on the UI
// thread within 2 ms; a parse that does not fit is finished on a background thread. At most one
// background parse runs at a time: edits made meanwhile wait for it and are parsed next, and the
// finished tree, shifted by those edits, is installed at once. A long text opens with only its
// first lines parsed, so its first frame is coloured at once; the whole text is parsed in the
// background from the first frame on.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orsolt-ui/highlighter/fold_ranges.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "orsolt-ui/input/rope.hpp"

namespace kui {
class App;
}

namespace orsolt::ui {

inline constexpr std::chrono::milliseconds edit_parse_budget{2};
// A text longer than this opens with only its first lines parsed (a few screens; about 5 ms).
inline constexpr std::size_t opening_parse_bytes = 12 * 1024;

class CodeHighlighting {
  public:
    explicit CodeHighlighting(std::string_view language);
    ~CodeHighlighting();
    CodeHighlighting(const CodeHighlighting&) = delete;
    CodeHighlighting& operator=(const CodeHighlighting&) = delete;

    // A new document: a short text is parsed now, a long one up to its first lines only.
    void reset(std::string_view text) { reset(Rope(text)); }
    void reset(const Rope& text);
    // A new document whose highlighter was made (and its text parsed) elsewhere, for instance
    // off the UI thread: taken as it is, nothing is parsed again.
    void adopt(SyntaxHighlighter parsed);
    // After an edit; `installed` runs on the UI thread when a background parse was installed.
    void edited(const SyntaxEdit& edit, const Rope& text, kui::App& app,
                std::function<void()> installed);
    // Starts the background parse a new long document waits for (each frame asks; once is enough).
    void parse_rest(kui::App& app, std::function<void()> installed);

    std::vector<StyledRun> styles(std::uint32_t start, std::uint32_t end,
                                  const HighlightTheme& theme) const;
    const SyntaxHighlighter& highlighter() const;
    // The fold ranges of the tree: those a background parse found with it while the text is
    // still the one it parsed, so that a long script's tree is not walked again on this thread;
    // else read from the tree now.
    std::vector<FoldRange> fold_ranges() const;

    struct Lane;

  private:
    std::shared_ptr<Lane> lane_;
};

}  // namespace orsolt::ui
