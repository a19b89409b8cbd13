#pragma once
// A code editor's highlighter kept in step with its text: every edit is reparsed on the UI
// thread within 2 ms; a parse that does not fit is finished on a background thread. At most one
// background parse runs at a time: edits made meanwhile wait for it and are parsed next, and the
// finished tree, shifted by those edits, is installed at once. A parse cannot be stopped part
// way (one cut short corrupts the tree it reuses), so a newer edit does not replace it: were its
// result dropped instead, a long script typed into faster than it parses would never have its
// colours caught up while the typing lasts, each keystroke adding a whole parse to the pool.
// A new document is parsed when it is first drawn, within the same 2 ms, and else in the
// background.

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

class CodeHighlighting {
  public:
    explicit CodeHighlighting(std::string_view language);
    ~CodeHighlighting();
    CodeHighlighting(const CodeHighlighting&) = delete;
    CodeHighlighting& operator=(const CodeHighlighting&) = delete;

    // A new document: the old tree and a parse of the old text are dropped, and nothing is
    // parsed until the document is drawn (`parse_rest`) or edited.
    void reset(std::string_view text) { reset(Rope(text)); }
    void reset(const Rope& text);
    // A new document whose highlighter was made (and its text parsed) elsewhere, for instance
    // off the UI thread: taken as it is, nothing is parsed again.
    void adopt(SyntaxHighlighter parsed);
    // After an edit; `installed` runs on the UI thread when a background parse was installed.
    void edited(const SyntaxEdit& edit, const Rope& text, kui::App& app,
                std::function<void()> installed);
    // Brings a highlighter behind its text up to date, as each frame asks: a new document is
    // parsed within the edit budget on its first frame; the rest is the background parse's (once
    // started, the next frames' asking does nothing). `installed` runs when a parse was installed,
    // at once when the first frame's parse finished.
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
    // A new document not parsed or edited yet: its first frame parses it.
    bool opened_ = false;
};

}  // namespace orsolt::ui
