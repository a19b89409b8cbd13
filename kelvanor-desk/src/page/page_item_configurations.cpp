/*
 * Picks configuration documents out of JSON, either the first widget table of scope "all" among
 * page items or the documents that given paths lead to in a settings tree. Items of an unexpected
 * shape are skipped.
 */
#include "kelvanor-desk/page/page_item_configurations.hpp"

#include "kelvanor-application/features/settings_document.hpp"

namespace kelvanor::desk {

using application::Json;

namespace {

// The null default makes a missing key, like a value of another type, compare unequal to the
// wanted string instead of throwing.
bool is_all_laps_table(const Json& configuration) {
    if (!configuration.is_object() || configuration.value("feature", Json()) != "widget_table")
        return false;
    const auto settings = configuration.find("settings");
    return settings != configuration.end() && settings->is_object() &&
           settings->value("scope", Json()) == "all";
}

}  // namespace

std::optional<Json> first_all_laps_table_configuration(std::span<const Json> items) {
    // Item order decides first, then the order of configurations within the item.
    for (const Json& item : items) {
        if (!item.is_object())
            continue;
        const auto configurations = item.find("configurations");
        if (configurations == item.end() || !configurations->is_array())
            continue;
        for (const Json& configuration : *configurations)
            if (is_all_laps_table(configuration))
                return configuration;
    }
    return std::nullopt;
}

std::vector<Json> configuration_documents_of_targets(std::span<const Json> paths,
                                                     const Json& settings_tree) {
    std::vector<Json> documents;
    // Paths without a document add nothing, so positions need not line up with the input: three
    // paths with the second unresolved give two documents.
    for (const Json& path : paths)
        if (const Json* document = application::lookup_page_configuration_json(settings_tree, path))
            documents.push_back(*document);
    return documents;
}

}  // namespace kelvanor::desk
