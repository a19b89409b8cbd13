/*
 * Answers the widget data operations: read takes one widget ID, read_many a list. The dispatcher
 * picks the operation, whose arguments are decoded and checked before any widget is touched. Each
 * widget then goes through read_one_widget, which refuses unsupported kinds, takes snapshots
 * through the reader's step until nothing is pending or time runs out, and turns the last one into
 * JSON. Taking a snapshot from an open widget is the job of read_open_widget, which needs the
 * window and app and creates the widget's view if there is none yet.
 */
#include "kelvanor-desk/widgets/widget_data_operations.hpp"

#include <array>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>
#include <vector>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/script_reload/script_reloads.hpp"
#include "kelvanor-desk/page/widget_targets.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/table/table_data_snapshot.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Task;
using application::Uuid;
namespace kinds = application::kinds;
namespace saved = application::records::workspace_document;

// Used both to accept a published kind and to fill supported_kinds in the error details, so the
// two cannot disagree. A new kind also needs a branch in read_open_widget and a payload for its
// snapshot.
constexpr std::array<std::string_view, 3> supported_kinds = {"value", "table", "histogram"};

constexpr std::string_view include_sectors_text =
    "Tables: include every lap's sector rows, also when collapsed in the UI.";

struct Read {
    Uuid widget{};
    bool include_sectors = true;
    std::optional<std::uint64_t> max_rows{};
    static const application::RecordSpec<Read>& spec() {
        using application::field;
        // Built on the first call and shared from then on. As a local static it is initialised
        // once even when threads race for it, and the returned reference stays valid.
        static const auto spec = application::declare_record<Read>(
            {.name = "Read", .identity = "kelvanor_desk::widget_data::Read"},
            {field<&Read::widget, kinds::UuidText>(
                 "widget",
                 {.description = "Value, table or histogram widget ID from "
                                 "workspace.inspect or\nlayout_configuration.read_page."}),
             field<&Read::include_sectors, kinds::Bool>(
                 "include_sectors", {.defaulted = true, .description = include_sectors_text}),
             field<&Read::max_rows, kinds::Optional<kinds::Usize>>(
                 "max_rows",
                 {.description = "Tables: maximum returned rows including outing and sector "
                                 "rows (1-2000,\ndefault 500; wide tables also stop at 50000 "
                                 "cells). Further rows are\nomitted and truncated is true."})});
        return spec;
    }
};

struct ReadMany {
    std::vector<Uuid> widgets{};
    bool include_sectors = true;
    // One limit that applies to each table separately, not to the sum over the list: with 100 and
    // three tables, up to 300 rows can come back.
    std::optional<std::uint64_t> max_rows{};
    static const application::RecordSpec<ReadMany>& spec() {
        using application::field;
        static const auto spec = application::declare_record<ReadMany>(
            {.name = "ReadMany", .identity = "kelvanor_desk::widget_data::ReadMany"},
            {field<&ReadMany::widgets, kinds::List<kinds::UuidText>>(
                 "widgets", {.description = "1-16 value, table or histogram widget IDs. Results "
                                            "keep this order."}),
             field<&ReadMany::include_sectors, kinds::Bool>(
                 "include_sectors", {.defaulted = true, .description = include_sectors_text}),
             field<&ReadMany::max_rows, kinds::Optional<kinds::U64>>(
                 "max_rows", {.description = "Tables: maximum returned rows per table (1-2000, "
                                             "default 500)."})});
        return spec;
    }
};

ApplicationError refusal(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

// Settles the row limit before a request is built, so a request holds a concrete number. A missing
// value takes the default, while an explicit 0 is refused and not read as "no limit".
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

// Looks up a key without throwing. A null pointer means that the value is not an object or lacks
// the key; a key that holds JSON null still gives a valid pointer. The result points into the
// object and must not outlive it.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Searches the pages in order and returns the first item whose ID matches. Pages or items of an
// unexpected shape are skipped, so one malformed entry does not hide the widgets after it.
std::optional<PublishedWidget> find_published_widget(const Json& workspace, const Uuid& widget) {
    const Json* pages = member(workspace, "pages");
    if (pages == nullptr || !pages->is_array())
        return std::nullopt;
    const std::string id = widget.to_string();
    for (const Json& page : *pages) {
        const Json* items = member(page, "items");
        if (items == nullptr || !items->is_array())
            continue;
        for (const Json& item : *items) {
            const Json* item_id = member(item, "id");
            // IDs are compared as text, so the workspace has to list them in the form that
            // Uuid::to_string gives.
            if (item_id == nullptr || !item_id->is_string() || *item_id != id)
                continue;
            const Json* page_id = member(page, "id");
            const Json* name = member(page, "name");
            const Json* kind = member(item, "kind");
            // The values are copied out, so the result does not depend on the workspace document.
            // A missing page ID or name becomes null, and a kind that is not text becomes
            // "unknown", which read_one_widget then refuses as unsupported.
            return PublishedWidget{
                .page = {.id = page_id ? *page_id : Json(nullptr),
                         .name = name ? *name : Json(nullptr)},
                .kind = kind && kind->is_string() ? kind->get<std::string>() : "unknown"};
        }
    }
    return std::nullopt;
}

std::shared_ptr<const PublishedWidget> published_widget(const Json& workspace, const Uuid& widget) {
    auto listed = find_published_widget(workspace, widget);
    return listed ? std::make_shared<const PublishedWidget>(std::move(*listed)) : nullptr;
}

bool is_supported(std::string_view kind) {
    return std::ranges::find(supported_kinds, kind) != supported_kinds.end();
}

using Reply = std::expected<Json, ApplicationError>;

// Runs `build` on the pool and resumes on the calling task's executor; a failure of the build
// is an internal error with its text.
Task<Reply> build_reply(asio::thread_pool* pool, std::function<Json()> build) {
    // Turns a standard exception into an error value, so that a throwing build does not unwind
    // through the coroutine. Without a pool the build runs right here, in the calling task.
    const auto attempt = [&]() -> Reply {
        try {
            return build();
        } catch (const std::exception& failure) {
            return std::unexpected(refusal(ErrorCode::internal, failure.what()));
        }
    };
    if (pool == nullptr)
        co_return attempt();
    auto executor = co_await asio::this_coro::executor;
    co_await asio::post(*pool, asio::use_awaitable);
    Reply reply = attempt();
    co_await asio::post(executor, asio::use_awaitable);
    co_return reply;
}

// While the widget's data is still loading it is read again, until the loading deadline; a busy
// UI during that wait leaves the last read as the answer.
Task<WidgetReadReply> read_until_loaded(WidgetReadRequest request,
                                        WidgetReadClock::time_point deadline,
                                        const WidgetReadStep& step) {
    // This shorter deadline only limits the repeats. Each step is still given the deadline of the
    // whole call.
    const auto loading_deadline = std::min(deadline, WidgetReadClock::now() + widget_loading_wait);
    WidgetReadReply first = co_await step(request, deadline);
    // An error on the first read, busy included, is the answer at once, since there is no earlier
    // snapshot to fall back on.
    if (!first)
        co_return first;
    WidgetDataSnapshot kept = std::move(*first);
    // The pause is added before comparing, so no sleep starts that would end past the deadline.
    // With a poll of 50 ms and 30 ms left, for example, the loop stops and the pending snapshot is
    // returned with its flag still set.
    while (kept.pending && WidgetReadClock::now() + widget_loading_poll < loading_deadline) {
        // A sleep that reports false ends the waiting, and the snapshot read so far is returned.
        if (!co_await application::sleep_for(widget_loading_poll))
            break;
        WidgetReadReply again = co_await step(request, deadline);
        if (!again && again.error().code == ErrorCode::busy)
            break;
        // Errors other than busy replace the kept snapshot: if the widget has been closed
        // meanwhile, say, the caller gets that error and not older data.
        if (!again)
            co_return again;
        kept = std::move(*again);
    }
    co_return kept;
}

Task<Reply> read_one_widget(WidgetReadRequest request, WidgetReadClock::time_point deadline,
                            const Json& workspace, const WidgetDataReader& reader) {
    // A widget that the workspace does not list is not an error here. It is still read, and its
    // reply has a null page.
    const std::shared_ptr<const PublishedWidget> found =
        published_widget(workspace, request.widget);
    // Refusing by the published kind spares the step for a widget that cannot be read anyway.
    if (found && !is_supported(found->kind))
        co_return std::unexpected(unsupported_widget_kind_error(found->kind));
    WidgetReadReply snapshot = co_await read_until_loaded(request, deadline, reader.step);
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    // std::function needs a copyable callable. Behind a shared pointer the snapshot is not
    // duplicated when the function is copied.
    auto shared = std::make_shared<WidgetDataSnapshot>(std::move(*snapshot));
    // The snapshot is moved out when this runs, so it must run only once: a second call would find
    // a moved-from snapshot.
    std::function<Json()> build = [shared, widget = request.widget, found] {
        return read_widget_data(std::move(*shared), widget,
                                found ? std::optional(found->page) : std::nullopt);
    };
    // The task is made apart from the await: GCC 12 destroys a call's argument temporaries
    // twice when the call stands inside a co_await.
    Task<Reply> conversion = build_reply(reader.blocking, std::move(build));
    co_return co_await std::move(conversion);
}

Task<Reply> read(Json arguments, const Json& workspace, const WidgetDataReader& reader) {
    auto decoded =
        application::decode_operation_arguments<application::Record<Read>>(std::move(arguments));
    if (!decoded)
        co_return std::unexpected(std::move(decoded.error()));
    const auto rows = validate_max_rows(decoded->max_rows);
    if (!rows)
        co_return std::unexpected(rows.error());
    const WidgetReadRequest request{
        .widget = decoded->widget, .max_rows = *rows, .include_sectors = decoded->include_sectors};
    co_return co_await read_one_widget(request, WidgetReadClock::now() + widget_read_deadline,
                                       workspace, reader);
}

// Bad arguments fail the whole call, whereas a widget that cannot be read only fails its own
// entry. An ID passed twice is read twice and gets two entries.
Task<Reply> read_many(Json arguments, const Json& workspace, const WidgetDataReader& reader) {
    auto decoded = application::decode_operation_arguments<application::Record<ReadMany>>(
        std::move(arguments));
    if (!decoded)
        co_return std::unexpected(std::move(decoded.error()));
    // The count is checked before the row limit.
    if (decoded->widgets.empty() || decoded->widgets.size() > widget_data_max_widgets)
        co_return std::unexpected(refusal(
            ErrorCode::invalid_arguments,
            "Pass between 1 and " + std::to_string(widget_data_max_widgets) + " widget IDs."));
    const auto rows = validate_max_rows(decoded->max_rows);
    if (!rows)
        co_return std::unexpected(rows.error());
    // One deadline for the whole call.
    const auto deadline = WidgetReadClock::now() + widget_read_many_deadline;
    Json entries = Json::array();
    // One after the other: a failing widget never stops the others.
    for (const Uuid& widget : decoded->widgets) {
        // Time used by earlier widgets is gone for later ones. Once the shared deadline has
        // passed, a remaining widget still gets one step but no repeats while its data is loading.
        const WidgetReadRequest request{
            .widget = widget, .max_rows = *rows, .include_sectors = decoded->include_sectors};
        Reply result = co_await read_one_widget(request, deadline, workspace, reader);
        Json entry = Json::object();
        // The ID is repeated in each entry, next to either "result" or "error", so a caller can
        // match entries without counting positions.
        entry["widget"] = widget.to_string();
        if (result)
            entry["result"] = std::move(*result);
        else
            entry["error"] = application::to_json(result.error());
        entries.push_back(std::move(entry));
    }
    co_return Json{{"widgets", std::move(entries)}};
}

// The widget's view, made from its saved form when its page has not drawn it yet (a widget on a
// hidden page): its data is prepared on demand.
template <typename View, typename Saved>
kui::Entity<View> view_of(const kui::Entity<TelemetryWidget>& widget, kui::App& app) {
    // Saved must be the type held by this widget's saved value, because std::get throws on another
    // one. The callers pair each widget kind with its view and saved type.
    const TelemetryWidget& live = widget.read(app);
    if (live.content)
        if (auto view = live.content->downcast<View>())
            return *view;
    auto view = View::create(app, std::get<Saved>(live.saved.value));
    // The new view is stored as the widget's content, so the next read finds it by the downcast
    // above and does not build another.
    app.update(widget, [&](TelemetryWidget& w, auto&) { w.content = kui::to_any_view(view); });
    return view;
}

// A view the script reload lane has yet to pass may still show what the library's earlier
// scripts made, so its data reads as pending until the lane is past it.
WidgetDataSnapshot pending_until_reloaded(WidgetDataSnapshot snapshot, kui::EntityId view,
                                          kui::App& app) {
    // A snapshot that is already pending stays so; the reload check can only add the flag.
    // read_until_loaded goes by this flag when it decides to read again.
    snapshot.pending = snapshot.pending || script_reload_pending_for(view, app);
    return snapshot;
}

}  // namespace

application::SchemaType widget_read_arguments_schema() {
    return application::Record<Read>::schema_type();
}

application::SchemaType widget_read_many_arguments_schema() {
    return application::Record<ReadMany>::schema_type();
}

// Shared by the check against the published workspace and the one against open widgets, so both
// give the same message and details.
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

Task<Reply> dispatch_widget_data_operation(std::string operation, Json arguments,
                                           std::shared_ptr<const Json> workspace,
                                           WidgetDataReader reader) {
    // Stands in for a workspace that has not been published. As a static it outlives the
    // coroutine, and with no pages in it each lookup finds nothing.
    static const Json nothing_published = Json::object();
    // A reference into the shared document. The workspace parameter lives in this coroutine's
    // frame and keeps the document alive while the awaited operation reads it.
    const Json& published = workspace ? *workspace : nothing_published;
    if (operation == "read")
        co_return co_await read(std::move(arguments), published, reader);
    if (operation == "read_many")
        co_return co_await read_many(std::move(arguments), published, reader);
    co_return std::unexpected(refusal(ErrorCode::not_found, "Unknown widget_data operation."));
}

std::expected<WidgetDataSnapshot, ApplicationError> read_open_widget(
    const WidgetReadRequest& request, kui::Window& window, kui::App& app) {
    // A widget kept alive after it left its page (by an undo step, say) shows nothing to read.
    // Reading a widget keeps its page's traces refreshing for a while, hidden or not, so that
    // this read and the next ones see the page's current data.
    for (const WidgetKind kind : {WidgetKind::Table, WidgetKind::Value, WidgetKind::Histogram})
        if (auto widget = resolve_widget_target(kind, request.widget, app)) {
            // This comes before the view is looked up or created, so a widget without a page is
            // refused before any view is made for it.
            const std::optional<kui::EntityId> page = widget_page_id(widget->read(app), app);
            if (!page)
                return std::unexpected(refusal(ErrorCode::not_found, widget_not_on_page_message));
            keep_page_live_and_refresh(app, *page);
        }
    // The row limit and the sector flag matter to tables only; the value and histogram branches
    // below ignore them.
    if (auto table = resolve_widget_target(WidgetKind::Table, request.widget, app)) {
        auto view = view_of<widgets::TableView, saved::PersistedTableWidget>(*table, app);
        WidgetDataSnapshot snapshot;
        app.update(view, [&](widgets::TableView& live, auto&) {
            snapshot =
                table_data_snapshot(live, window, app, request.max_rows, request.include_sectors);
        });
        return pending_until_reloaded(std::move(snapshot), view.id(), app);
    }
    if (auto value = resolve_widget_target(WidgetKind::Value, request.widget, app)) {
        auto view = view_of<widgets::ValueWidgetView, saved::PersistedValueWidget>(*value, app);
        WidgetDataSnapshot snapshot;
        app.update(view, [&](widgets::ValueWidgetView& live, auto&) {
            // Must precede data_snapshot, or the snapshot would be taken before the script values
            // are refreshed.
            live.refresh_script_values(app);
            snapshot = live.data_snapshot(app);
        });
        return pending_until_reloaded(std::move(snapshot), view.id(), app);
    }
    if (auto histogram = resolve_widget_target(WidgetKind::Histogram, request.widget, app)) {
        auto view =
            view_of<widgets::HistogramView, saved::PersistedHistogramWidget>(*histogram, app);
        WidgetDataSnapshot snapshot;
        app.update(
            view, [&](widgets::HistogramView& live, auto&) { snapshot = live.data_snapshot(app); });
        return pending_until_reloaded(std::move(snapshot), view.id(), app);
    }
    // A widget that is open but of another kind gets an error naming that kind. Only an ID that
    // none of the lookups resolves is reported as not open.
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
