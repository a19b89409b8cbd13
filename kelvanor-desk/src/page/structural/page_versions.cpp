#include "kelvanor-desk/page/structural/page_versions.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/structural/json_member.hpp"

namespace kelvanor::desk::structural {

namespace {

using application::ErrorCode;
namespace saved = application::records::workspace_document;

std::optional<std::uint64_t> whole_number(const Json* value) {
    if (value == nullptr || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>();
    const auto signed_value = value->get<std::int64_t>();
    if (signed_value < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(signed_value);
}

const Json* find_published_page(const Json& document, const Uuid& page) {
    const Json* pages = member(document, "pages");
    if (pages == nullptr || !pages->is_array())
        return nullptr;
    const std::string id = page.to_string();
    for (const auto& element : *pages) {
        if (const Json* element_id = member(element, "id"); element_id && *element_id == id)
            return &element;
    }
    return nullptr;
}

// The page's current "expanded" item; none for a document without pages.
std::expected<std::optional<Uuid>, ApplicationError> read_page_expanded(
    const PublishedWorkspace& published, const Uuid& page) {
    const Json* pages = member(published.document, "pages");
    if (pages == nullptr || !pages->is_array())
        return std::nullopt;
    const Json* element = find_published_page(published.document, page);
    if (element == nullptr)
        return page_configuration_unpublished();
    const Json* expanded = member(*element, "expanded");
    return decode_optional_uuid(expanded ? *expanded : Json());
}

std::size_t trace_count(const saved::PersistedTelemetryPlot& plot) {
    std::size_t traces = 0;
    for (const auto& axis : plot.axes)
        traces += axis.channels.size();
    return traces;
}

std::expected<void, ApplicationError> check_row_capacity(
    const std::vector<saved::PersistedTelemetryRow>& rows) {
    for (const auto& row : rows) {
        if (const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value)) {
            if (widgets->widgets.size() > max_widgets_in_row)
                return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                              "Widget row exceeds capacity."));
            continue;
        }
        const auto& plot = std::get<saved::PersistedTelemetryPlot>(row.value);
        if (plot.axes.size() > max_plot_axes || trace_count(plot) > max_plot_traces)
            return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded,
                "This plot exceeds the staged recovery limit of 4 axes and 8 traces."));
    }
    return {};
}

bool page_is_empty(const PersistedTelemetryPage& page) {
    return page.rows.empty() && page.column.rows.empty() && page.events.detectors.empty() &&
           page.events.marker_filter.empty() && !page.events.show_markers && page.settings.empty();
}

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
            collected.items.emplace(*id, item);
        }
        return {};
    };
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
    if (column->empty()) {
        version.view.erase("column");
    } else {
        auto column_items = view_items(*column, before);
        if (!column_items)
            return std::unexpected(column_items.error());
        const Json* model_column = member(version.model, "column");
        const Json* video = model_column ? member(*model_column, "video_height") : nullptr;
        version.view["column"] = {
            {"video_fraction", video && video->is_number() ? video->get<double>() : 1.0},
            {"items", std::move(*column_items)}};
    }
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
    if (*expanded_id && !object_set.contains(**expanded_id))
        version.view["expanded"] = nullptr;
    return {};
}

std::expected<StagedPage, ApplicationError> stage_one(const PublishedWorkspace& published,
                                                      const Version& before, const Version& after) {
    auto page = decode_uuid(
        before.model.is_object() && before.model.contains("id") ? before.model["id"] : Json());
    if (!page)
        return std::unexpected(page.error());
    auto snapshot = find_page_snapshot(published, *page);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    auto current = persisted_page_to_json(**snapshot);
    if (!current)
        return std::unexpected(current.error());
    if (*current != before.model)
        return page_configuration_changed();
    auto expanded = read_page_expanded(published, *page);
    if (!expanded)
        return std::unexpected(expanded.error());
    const Json* before_expanded = member(before.view, "expanded");
    auto prepared_expanded = decode_optional_uuid(before_expanded ? *before_expanded : Json());
    if (!prepared_expanded)
        return std::unexpected(prepared_expanded.error());
    if (*expanded != *prepared_expanded)
        return page_configuration_changed();
    auto model = decode_persisted_telemetry_page(after.model);
    if (!model)
        return std::unexpected(model.error());
    if (model->id != *page || model->rows.size() > max_page_rows)
        return page_configuration_changed();
    using Rows = std::vector<saved::PersistedTelemetryRow>;
    const std::array<const Rows*, 4> walked = {&(*snapshot)->rows, &(*snapshot)->column.rows,
                                               &model->rows, &model->column.rows};
    for (const Rows* rows : walked) {
        if (auto fits = check_row_capacity(*rows); !fits)
            return std::unexpected(fits.error());
    }
    for (const auto* version : {&before, &after}) {
        if (auto objects = page_layout_objects(version->model); !objects)
            return std::unexpected(objects.error());
    }
    std::vector<float> heights;
    for (const auto& row : after.model.contains("rows") ? after.model["rows"] : Json::array()) {
        const Json* content = member(row, "row");
        const Json* height = content ? member(*content, "height") : nullptr;
        if (height == nullptr || !height->is_number())
            return page_configuration_changed();
        heights.push_back(static_cast<float>(height->get<double>()));
    }
    const Json* after_expanded = member(after.view, "expanded");
    auto staged_expanded = decode_optional_uuid(after_expanded ? *after_expanded : Json());
    if (!staged_expanded)
        return std::unexpected(staged_expanded.error());
    return StagedPage{.row_heights = std::move(heights),
                      .snapshot = *snapshot,
                      .after_model = std::make_shared<const PersistedTelemetryPage>(*model),
                      .after_view = std::make_shared<const Json>(after.view),
                      .expanded = *staged_expanded};
}

}  // namespace

std::expected<std::uint64_t, ApplicationError> check_expected_revision(
    const PublishedWorkspace& published, const Json& arguments, std::uint64_t admitted) {
    const auto revision = whole_number(member(published.document, "revision"));
    if (!revision)
        return page_configuration_unpublished();
    const auto expected = whole_number(member(arguments, "expected_revision"));
    if (!expected)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "expected_revision is required."));
    if (*expected != *revision || *revision != admitted)
        return std::unexpected(ApplicationError::revision_conflict(*expected, *revision));
    return *revision;
}

std::expected<PageSnapshot, ApplicationError> find_page_snapshot(
    const PublishedWorkspace& published, const Uuid& page) {
    auto found = published.snapshots.find(page);
    if (found == published.snapshots.end() || !found->second)
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Page no longer exists."));
    return found->second;
}

std::expected<Version, ApplicationError> read_published_page_configuration(
    const PublishedWorkspace& published, const Uuid& page) {
    auto snapshot = find_page_snapshot(published, page);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    auto model = persisted_page_to_json(**snapshot);
    if (!model)
        return std::unexpected(model.error());
    const Json* view = find_published_page(published.document, page);
    if (view == nullptr)
        return page_configuration_unpublished();
    return Version{.model = std::move(*model), .view = *view};
}

std::expected<void, ApplicationError> refresh_published_views(const std::vector<Version>& before,
                                                              std::vector<Version>& after) {
    auto collected = collect_before_items(before);
    if (!collected)
        return std::unexpected(collected.error());
    for (auto& version : after) {
        if (auto refreshed = refresh_one_view(version, *collected); !refreshed)
            return refreshed;
    }
    return {};
}

std::expected<std::vector<StagedPage>, ApplicationError> stage_page_versions(
    const PublishedWorkspace& published, const std::vector<Version>& before,
    const std::vector<Version>& after) {
    if (before.empty() || before.size() > max_staged_pages || after.size() != before.size())
        return page_configuration_changed();
    std::vector<StagedPage> staged;
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto page = stage_one(published, before[i], after[i]);
        if (!page)
            return std::unexpected(page.error());
        staged.push_back(std::move(*page));
    }
    return staged;
}

std::expected<std::size_t, ApplicationError> check_page_configuration_revision(
    const StagedPage& staged, const std::vector<LayoutPageEntry>& layout, const kui::App& app) {
    if (!staged.snapshot)
        return page_configuration_changed();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i].id != staged.snapshot->id)
            continue;
        // The very snapshot, not an equal one: a page replaced meanwhile is refused.
        if (layout[i].snapshot != staged.snapshot || layout[i].page.read(app).is_busy(app))
            return page_configuration_changed();
        return i;
    }
    return page_configuration_changed();
}

}  // namespace kelvanor::desk::structural
