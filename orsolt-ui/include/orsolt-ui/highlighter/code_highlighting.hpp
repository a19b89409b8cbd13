#pragma once
// A code editor's highlighter kept in step with its text: every edit is reparsed on the UI
// thread within 2 ms; a parse that does not fit is finished on a background thread and
// installed only if the text has not changed meanwhile.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace kui {
class App;
}

namespace orsolt::ui {

inline constexpr std::chrono::milliseconds edit_parse_budget{2};

class CodeHighlighting {
  public:
    explicit CodeHighlighting(std::string_view language);

    // Parses the whole text now, without a budget (a new document).
    void reset(std::string_view text);
    // After an edit; `installed` runs on the UI thread when a background parse was installed.
    void edited(const SyntaxEdit& edit, std::string_view text, kui::App& app,
                std::function<void()> installed);

    std::vector<StyledRun> styles(std::uint32_t start, std::uint32_t end,
                                  const HighlightTheme& theme) const;
    const SyntaxHighlighter& highlighter() const { return *highlighter_; }

  private:
    void start_background_parse(kui::App& app, std::function<void()> installed);

    std::shared_ptr<SyntaxHighlighter> highlighter_;
    // The generation of the newest background parse; 0 when none is running.
    std::shared_ptr<std::uint64_t> pending_ = std::make_shared<std::uint64_t>(0);
    std::uint64_t generation_ = 0;
};

}  // namespace orsolt::ui
