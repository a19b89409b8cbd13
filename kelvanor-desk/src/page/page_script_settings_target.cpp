/*
 * Reads and replaces the script settings of one page through a weak handle. Once the page is gone,
 * reading gives default settings and applying gives an error text.
 */
#include "kelvanor-desk/page/page_script_settings_target.hpp"

#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk {

ScriptSettingsSnapshot PageScriptSettingsTarget::current(const kui::App& app) const {
    const auto page = page_.upgrade();
    if (!page)
        return std::make_shared<const ScriptSettings>();
    return page->read(app).settings;
}

std::expected<void, std::string> PageScriptSettingsTarget::apply(ScriptSettings settings,
                                                                 kui::App& app) const {
    // Validation comes before the page is looked up, so refused settings leave the page untouched
    // and report their own error even when the page is closed.
    if (auto refused = validate_script_settings(settings))
        return std::unexpected(std::move(*refused));
    const auto page = page_.upgrade();
    if (!page)
        return std::unexpected(std::string(page_closed_text));
    auto stored = std::make_shared<const ScriptSettings>(std::move(settings));
    app.update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.set_setting_overrides(std::move(stored), true, cx);
    });
    app.refresh_windows();
    return {};
}

}  // namespace kelvanor::desk
