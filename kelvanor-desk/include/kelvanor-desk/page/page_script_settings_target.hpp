#pragma once
// What the script settings editor of one page works against: the page's own script settings,
// read and replaced. It holds only a weak handle of the page, so an editor outliving its page
// reads an empty set and is told the page was closed. UI thread only.

#include <expected>
#include <string>

#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

struct TelemetryPage;

inline constexpr std::string_view page_closed_text = "The page was closed.";

class PageScriptSettingsTarget {
  public:
    explicit PageScriptSettingsTarget(kui::WeakEntity<TelemetryPage> page)
        : page_(std::move(page)) {}

    // The page's settings (shared, not copied); an empty set once the page is gone.
    ScriptSettingsSnapshot current(const kui::App& app) const;
    // Checks the settings (the check's first message when refused, nothing stored), then
    // stores them as the page's own and redraws the windows.
    std::expected<void, std::string> apply(ScriptSettings settings, kui::App& app) const;

  private:
    kui::WeakEntity<TelemetryPage> page_;
};

}  // namespace kelvanor::desk
