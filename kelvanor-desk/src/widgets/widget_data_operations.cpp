#include "kelvanor-desk/widgets/widget_data_operations.hpp"

#include <array>
#include <optional>
#include <vector>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/state/widget_targets.hpp"
#include "kelvanor-desk/widgets/value_widget_view.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;
namespace kinds = application::kinds;
namespace saved = application::records::workspace_document;

constexpr std::array<std::string_view, 3> supported_kinds = {"value", "table", "histogram"};

struct Read {
    Uuid widget{};
    bool include_sectors = true;
    std::optional<std::uint64_t> max_rows{};
    static const application::RecordSpec<Read>& spec() {
        using application::field;
        static const auto spec = application::declare_record<Read>(
            {.name = "Read", .identity = "kelvanor_desk::widget_data::Read"},
            {field<&Read::widget, kinds::UuidText>("widget"),
             field<&Read::include_sectors, kinds::Bool>("include_sectors", {.defaulted = true}),
             field<&Read::max_rows, kinds::Optional<kinds::U64>>("max_rows", {.defaulted = true})});
        return spec;
    }
};

struct ReadMany {
    std::vector<Uuid> widgets{};
    bool include_sectors = true;
    std::optional<std::uint64_t> max_rows{};
    static const application::RecordSpec<ReadMany>& spec() {
        using application::field;
        static const auto spec = application::declare_record<ReadMany>(
            {.name = "ReadMany", .identity = "kelvanor_desk::widget_data::ReadMany"},
            {field<&ReadMany::widgets, kinds::List<kinds::UuidText>>("widgets"),
             field<&ReadMany::include_sectors, kinds::Bool>("include_sectors", {.defaulted = true}),
             field<&ReadMany::max_rows, kinds::Optional<kinds::U64>>("max_rows",
                                                                     {.defaulted = true})});
        return spec;
    }
};

ApplicationError refusal(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

std::expected<std::uint64_t, ApplicationError> validate_max_rows(
    std::optional<std::uint64_t> max_rows) {
    const std::uint64_t rows = max_rows.value_or(widget_data_default_rows);
    if (rows < 1 || rows > widget_data_max_rows)
        return std::unexpected(refusal(
            ErrorCode::invalid_arguments,
            "max_rows must be between 1 and " + std::to_string(widget_data_max_rows) + "."));
    return rows;
}

// Where the published workspace lists the widget: its page's "id" and "name", and its kind.
struct PublishedWidget {
    WidgetPageValues page;
    std::string kind;
};

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<PublishedWidget> find_published_widget(const Json& published, const Uuid& widget) {
    const Json* workspace = member(published, "workspace");
    const Json* pages = workspace ? member(*workspace, "pages") : nullptr;
    if (pages == nullptr || !pages->is_array())
        return std::nullopt;
    const std::string id = widget.to_string();
    for (const Json& page : *pages) {
        const Json* items = member(page, "items");
        if (items == nullptr || !items->is_array())
            continue;
        for (const Json& item : *items) {
            const Json* item_id = member(item, "id");
            if (item_id == nullptr || !item_id->is_string() || *item_id != id)
                continue;
            const Json* page_id = member(page, "id");
            const Json* name = member(page, "name");
            const Json* kind = member(item, "kind");
            return PublishedWidget{
                .page = {.id = page_id ? *page_id : Json(nullptr),
                         .name = name ? *name : Json(nullptr)},
                .kind = kind && kind->is_string() ? kind->get<std::string>() : "unknown"};
        }
    }
    return std::nullopt;
}

bool is_supported(std::string_view kind) {
    return std::ranges::find(supported_kinds, kind) != supported_kinds.end();
}

std::expected<Json, ApplicationError> read_one_widget(const WidgetReadRequest& request,
                                                      const Json& published,
                                                      const WidgetReadStep& step) {
    const auto found = find_published_widget(published, request.widget);
    if (found && !is_supported(found->kind))
        return std::unexpected(unsupported_widget_kind_error(found->kind));
    auto snapshot = step(request);
    if (!snapshot)
        return std::unexpected(std::move(snapshot.error()));
    return read_widget_data(std::move(*snapshot), request.widget,
                            found ? std::optional(found->page) : std::nullopt);
}

std::expected<Json, ApplicationError> read(const Json& arguments, const Json& published,
                                           const WidgetReadStep& step) {
    auto decoded = application::decode_operation_arguments<application::Record<Read>>(arguments);
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    const auto rows = validate_max_rows(decoded->max_rows);
    if (!rows)
        return std::unexpected(rows.error());
    return read_one_widget(
        {.widget = decoded->widget, .max_rows = *rows, .include_sectors = decoded->include_sectors},
        published, step);
}

std::expected<Json, ApplicationError> read_many(const Json& arguments, const Json& published,
                                                const WidgetReadStep& step) {
    auto decoded =
        application::decode_operation_arguments<application::Record<ReadMany>>(arguments);
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    // The count is checked before the row limit.
    if (decoded->widgets.empty() || decoded->widgets.size() > widget_data_max_widgets)
        return std::unexpected(refusal(
            ErrorCode::invalid_arguments,
            "Pass between 1 and " + std::to_string(widget_data_max_widgets) + " widget IDs."));
    const auto rows = validate_max_rows(decoded->max_rows);
    if (!rows)
        return std::unexpected(rows.error());
    Json entries = Json::array();
    // One after the other: a failing widget never stops the others.
    for (const Uuid& widget : decoded->widgets) {
        Json entry = Json::object();
        entry["widget"] = widget.to_string();
        auto result = read_one_widget(
            {.widget = widget, .max_rows = *rows, .include_sectors = decoded->include_sectors},
            published, step);
        if (result)
            entry["result"] = std::move(*result);
        else
            entry["error"] = application::to_json(result.error());
        entries.push_back(std::move(entry));
    }
    return Json{{"widgets", std::move(entries)}};
}

// A value widget's view, made from its saved form when its page has not drawn it yet.
kui::Entity<widgets::ValueWidgetView> value_view_of(const kui::Entity<TelemetryWidget>& widget,
                                                    kui::App& app) {
    const TelemetryWidget& live = widget.read(app);
    if (live.content)
        if (auto view = live.content->downcast<widgets::ValueWidgetView>())
            return *view;
    auto view = widgets::ValueWidgetView::create(
        app, std::get<saved::PersistedValueWidget>(live.saved.value));
    app.update(widget, [&](TelemetryWidget& w, auto&) { w.content = kui::to_any_view(view); });
    return view;
}

}  // namespace

ApplicationError unsupported_widget_kind_error(std::string_view kind) {
    ApplicationError error = refusal(
        ErrorCode::invalid_arguments,
        "widget_data reads value, table and histogram widgets; this ID is a " + std::string(kind) +
            ". Use telemetry queries for plots, scatter, track maps and stints.");
    Json kinds_read = Json::array();
    for (std::string_view supported : supported_kinds)
        kinds_read.push_back(supported);
    error.details["kind"] = kind;
    error.details["supported_kinds"] = std::move(kinds_read);
    return error;
}

std::expected<Json, ApplicationError> dispatch_widget_data_operation(std::string_view operation,
                                                                     const Json& arguments,
                                                                     const Json& published,
                                                                     const WidgetReadStep& step) {
    if (operation == "read")
        return read(arguments, published, step);
    if (operation == "read_many")
        return read_many(arguments, published, step);
    return std::unexpected(refusal(ErrorCode::not_found, "Unknown widget_data operation."));
}

std::expected<WidgetDataSnapshot, ApplicationError> read_open_widget(
    const WidgetReadRequest& request, kui::App& app) {
    if (auto value = resolve_widget_target(WidgetKind::Value, request.widget, app)) {
        const auto view = value_view_of(*value, app);
        return view.read(app).data_snapshot(app);
    }
    constexpr std::array<std::pair<WidgetKind, std::string_view>, 4> others = {
        {{WidgetKind::Scatter, "scatter"},
         {WidgetKind::TrackMap, "track_map"},
         {WidgetKind::Stint, "stint"},
         {WidgetKind::Events, "events"}}};
    for (const auto& [kind, name] : others)
        if (resolve_widget_target(kind, request.widget, app))
            return std::unexpected(unsupported_widget_kind_error(name));
    return std::unexpected(refusal(ErrorCode::not_found, widget_not_open_message));
}

}  // namespace kelvanor::desk
