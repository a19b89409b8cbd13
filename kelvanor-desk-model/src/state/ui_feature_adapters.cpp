/*
 * Keeps two app-wide tables keyed by feature name, one of shared adapters and one of modal guards,
 * and answers lookups in them. The add functions install the tables on first use, while the
 * lookups only read and treat a missing table like a missing entry. A feature name can be added
 * once to each table; a second add is fatal.
 */
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"

#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {

application::ApplicationError change_not_prepared() {
    return application::ApplicationError::make(application::ErrorCode::internal,
                                               "The change was not prepared for commit.");
}

application::ApplicationError workspace_closed() {
    return application::ApplicationError::make(application::ErrorCode::cancelled,
                                               "Workspace closed");
}

// Sets both tables together and empty, so each add function needs to test only for its own table
// before installing the pair.
void install_ui_feature_tables(kui::App& app) {
    app.set_global(UiFeatureAdapters{});
    app.set_global(UiModalGuards{});
}

void add_ui_feature_adapter(kui::App& app, std::string_view feature, UiFeatureAdapter adapter) {
    if (!app.has_global<UiFeatureAdapters>())
        install_ui_feature_tables(app);
    auto& table = app.global_mut<UiFeatureAdapters>().by_feature;
    const bool added =
        table.emplace(std::string(feature), std::make_shared<const UiFeatureAdapter>(adapter))
            .second;
    // emplace leaves an existing entry as it was, so a repeated name shows up here instead of
    // silently replacing the first adapter.
    if (!added)
        kui::fatal("duplicate UI feature adapter: " + std::string(feature));
}

void add_ui_modal_guard(kui::App& app, std::string_view feature, UiModalGuard guard) {
    if (!app.has_global<UiModalGuards>())
        install_ui_feature_tables(app);
    auto& table = app.global_mut<UiModalGuards>().by_feature;
    if (!table.emplace(std::string(feature), std::move(guard)).second)
        kui::fatal("register UI modal guard: " + std::string(feature) + " is registered");
}

std::shared_ptr<const UiFeatureAdapter> find_ui_feature_adapter(const kui::App& app,
                                                                std::string_view feature) {
    const auto* table = app.try_global<UiFeatureAdapters>();
    if (table == nullptr)
        return nullptr;
    const auto found = table->by_feature.find(feature);
    return found == table->by_feature.end() ? nullptr : found->second;
}

// The staged wording needs a table, an entry and its staged flag; a null table or an unknown
// feature gets the general wording. Both results are literals, so the view stays valid.
std::string_view feature_registration_stop(const UiFeatureAdapters* adapters,
                                           std::string_view feature) {
    if (adapters != nullptr)
        if (const auto found = adapters->by_feature.find(feature);
            found != adapters->by_feature.end() && found->second->staged)
            return "register staged application feature";
    return "register application feature";
}

// Unlike the adapter lookup, which shares ownership, this returns a pointer into the table itself;
// don't hold it beyond the entry's life.
const UiModalGuard* find_ui_modal_guard(const kui::App& app, std::string_view feature) {
    const auto* table = app.try_global<UiModalGuards>();
    if (table == nullptr)
        return nullptr;
    const auto found = table->by_feature.find(feature);
    return found == table->by_feature.end() ? nullptr : &found->second;
}

}  // namespace kelvanor::desk
