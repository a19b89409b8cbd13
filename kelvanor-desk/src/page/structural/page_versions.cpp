/*
 * Rebuilds the published view of each changed page version from its model and from the views
 * published before. refresh_published_views first pools the items and configurations of all
 * earlier versions, then has refresh_one_view normalize each new model, list its layout objects
 * and look each one up in the pool by id. Only parent and size are renewed on an item; its other
 * members are carried over. An object unknown to the earlier views therefore stops the refresh
 * with the unpublished error.
 */
#include "kelvanor-desk/page/structural/page_versions.hpp"

#include <map>
#include <set>

#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {

namespace {

// Rows are not the only content: a page without any still counts as filled if it has detectors, a
// marker filter, visible markers or settings.
bool page_is_empty(const PersistedTelemetryPage& page) {
    return page.rows.empty() && page.column.rows.empty() && page.events.detectors.empty() &&
           page.events.marker_filter.empty() && !page.events.show_markers && page.settings.empty();
}

// Items are keyed by id for lookup per object. Configurations stay a plain list in the order found
// and are searched by id later.
struct BeforeItems {
    std::map<Uuid, Json> items;
    std::vector<Json> configurations;
};

std::expected<BeforeItems, ApplicationError> collect_before_items(
    const std::vector<Version>& before) {
    BeforeItems collected;
    auto take_items = [&](const Json& items) -> std::expected<void, ApplicationError> {
        for (const auto& item : items) {
            auto id = decode_uuid(item.is_object() && item.contains("id") ? item["id"] : Json());
            if (!id)
                return std::unexpected(id.error());
            // emplace keeps the first item seen for an id. Earlier versions in `before` take
            // precedence, and within one version the page's items come ahead of the column's.
            collected.items.emplace(*id, item);
        }
        return {};
    };
    // Pooling across versions lets an object that moved from one page to another still find its
    // item. The page's items and configurations are required, while column items are optional.
    for (const auto& version : before) {
        const Json* items = member(version.view, "items");
        if (items == nullptr || !items->is_array())
            return page_configuration_unpublished();
        if (auto taken = take_items(*items); !taken)
            return std::unexpected(taken.error());
        const Json* column = member(version.view, "column");
        if (const Json* column_items = column ? member(*column, "items") : nullptr;
            column_items && column_items->is_array()) {
            if (auto taken = take_items(*column_items); !taken)
                return std::unexpected(taken.error());
        }
        const Json* configurations = member(version.view, "configurations");
        if (configurations == nullptr || !configurations->is_array())
            return page_configuration_unpublished();
        for (const auto& configuration : *configurations)
            collected.configurations.push_back(configuration);
    }
    return collected;
}

std::expected<Json, ApplicationError> view_items(const std::vector<LayoutObject>& objects,
                                                 const BeforeItems& before) {
    Json items = Json::array();
    for (const auto& object : objects) {
        auto found = before.items.find(object.id);
        if (found == before.items.end())
            return page_configuration_unpublished();
        // A copy is changed, so the pool stays intact for the versions that follow.
        Json item = found->second;
        item["parent"] = object.parent.to_string();
        item["fraction"] = static_cast<double>(object.size);
        items.push_back(std::move(item));
    }
    return items;
}

std::expected<void, ApplicationError> refresh_one_view(Version& version,
                                                       const BeforeItems& before) {
    auto decoded = decode_persisted_telemetry_page(version.model);
    if (!decoded)
        return std::unexpected(decoded.error());
    auto model = persisted_page_to_json(*decoded);
    if (!model)
        return std::unexpected(model.error());
    // The model is replaced by its normalized form before the layout is read, so that the view
    // describes exactly the model stored beside it.
    version.model = std::move(*model);
    auto rows = page_layout_objects(version.model);
    if (!rows)
        return std::unexpected(rows.error());
    auto column = column_layout_objects(version.model);
    if (!column)
        return std::unexpected(column.error());

    std::set<Uuid> object_set;
    for (const auto* list : {&*rows, &*column}) {
        for (const auto& object : *list)
            object_set.insert(object.id);
    }
    auto items = view_items(*rows, before);
    if (!items)
        return std::unexpected(items.error());
    version.view["items"] = std::move(*items);
    // A column without objects is removed from the view, so one left from an earlier state does
    // not linger.
    if (column->empty()) {
        version.view.erase("column");
    } else {
        auto column_items = view_items(*column, before);
        if (!column_items)
            return std::unexpected(column_items.error());
        const Json* model_column = member(version.model, "column");
        // Without a numeric video height the fraction falls back to 1.0.
        const Json* video = model_column ? member(*model_column, "video_height") : nullptr;
        version.view["column"] = {
            {"video_fraction", video && video->is_number() ? video->get<double>() : 1.0},
            {"items", std::move(*column_items)}};
    }
    // Configurations follow the order of the layout, page objects before column objects, and those
    // of removed objects drop out. Ids are compared as text, so a configuration matches only if it
    // spells its id as to_string does.
    Json configurations = Json::array();
    for (const auto* list : {&*rows, &*column}) {
        for (const auto& object : *list) {
            const std::string id = object.id.to_string();
            for (const auto& configuration : before.configurations) {
                if (const Json* cid = member(configuration, "id"); cid && *cid == id)
                    configurations.push_back(configuration);
            }
        }
    }
    version.view["configurations"] = std::move(configurations);
    version.view["rows"] = decoded->rows.size();
    version.view["empty_configuration"] = page_is_empty(*decoded);
    const Json* expanded = member(version.view, "expanded");
    auto expanded_id = decode_optional_uuid(expanded ? *expanded : Json());
    if (!expanded_id)
        return std::unexpected(expanded_id.error());
    // The expanded object is cleared only if it is no longer on the page or in its column; an
    // absent or null value is left alone.
    if (*expanded_id && !object_set.contains(**expanded_id))
        version.view["expanded"] = nullptr;
    return {};
}

}  // namespace

std::expected<void, ApplicationError> refresh_published_views(const std::vector<Version>& before,
                                                              std::vector<Version>& after) {
    auto collected = collect_before_items(before);
    if (!collected)
        return std::unexpected(collected.error());
    // Versions are refreshed in place one after another. On an error those before the failing one
    // are already updated, and the failing one may be partly so.
    for (auto& version : after) {
        if (auto refreshed = refresh_one_view(version, *collected); !refreshed)
            return refreshed;
    }
    return {};
}

}  // namespace kelvanor::desk::structural
