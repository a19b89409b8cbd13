/*
 * Stages the creation, removal and duplication of plot rows, working from the published workspace
 * JSON. A request first passes a revision check, then one of two preparation paths builds a
 * PlotEdit: the plot, its row position, and the page's row fractions and expanded item before and
 * after. The finished edit is tried on the page's configuration to record a digest of both states,
 * and is then written out forward and inverse as the recovery summary. Undo and redo come back as
 * a recorded edit, which is staged again only if the page still matches those digests. The page
 * itself is not altered here: a path ends in a staged change or in an error.
 */
#include "kelvanor-desk/root/plots.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/structural/channel_choice.hpp"
#include "kelvanor-desk/page/structural/page_configuration_readers.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/page_identities.hpp"
#include "kelvanor-desk/root/plot_edit.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/page_import_checks.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ChangeOutcome;
using application::ErrorCode;
using application::MutationRequest;
using application::StagedChange;
using structural::member;
namespace plot = application::records::plot;

constexpr std::string_view feature_id = "plots";

// Shared refusal for a document that lacks the expected shape. Being a bare std::unexpected, it
// converts to the result type of whichever reader returns it.
std::unexpected<ApplicationError> unpublished() {
    return std::unexpected(structural::page_configuration_unpublished_error());
}

// ---- the published page, as the workspace area lists it ----

struct PublishedRows {
    // Counts rows of every type, so it is also the highest index at which a new row may go.
    std::size_t count = 0;
    // One height per row in page order, indexed by the same position as the saved rows.
    std::vector<float> fractions;
    // Passed on to the sizing helpers, which take it beside the fractions.
    bool has_widget_row = false;
    std::optional<Uuid> expanded;
};

std::expected<std::uint64_t, ApplicationError> published_revision(const Json& document) {
    const Json* revision = member(document, "revision");
    // A missing revision is turned into a failed read with a placeholder message, so that missing
    // and unreadable values meet in the one check below. The message itself is dropped.
    auto value = revision ? application::read_u64(*revision) : std::unexpected(std::string());
    if (!value)
        return unpublished();
    return *value;
}

// The page's element in the published workspace.
std::expected<const Json*, ApplicationError> published_page(const Json& document,
                                                            const Uuid& page) {
    // The pointer handed back refers into the document, so it must not outlive it. A missing page
    // list means the workspace is unpublished, while a list without this page means the page is
    // gone; callers receive different errors for the two.
    const Json* pages = member(document, "pages");
    if (pages == nullptr || !pages->is_array())
        return unpublished();
    const std::string wanted = page.to_string();
    for (const Json& element : *pages) {
        // Identities are compared in their text form. An element without an id yields JSON null,
        // which never equals a string, so it is passed over.
        if (element.value("id", Json()) == wanted)
            return &element;
    }
    return std::unexpected(ApplicationError::make(ErrorCode::not_found, "Page no longer exists."));
}

// The page's configuration as published: its saved record as JSON.
std::expected<const Json*, ApplicationError> published_configuration(const Json& document,
                                                                     const Uuid& page) {
    auto element = published_page(document, page);
    if (!element)
        return std::unexpected(element.error());
    // The first dereference opens the expected, the second follows the pointer to the page
    // element.
    const Json* configuration = member(**element, "configuration");
    if (configuration == nullptr || !configuration->is_object())
        return unpublished();
    return configuration;
}

// The item the published page shows expanded, if any.
std::expected<std::optional<Uuid>, ApplicationError> published_expanded(const Json& document,
                                                                        const Uuid& page) {
    auto element = published_page(document, page);
    if (!element)
        return std::unexpected(element.error());
    // The expanded item sits beside the configuration in the page element, not inside it, so the
    // configuration's digest does not cover it. An absent member is handed to the decoder as null.
    auto expanded = structural::decode_optional_uuid((*element)->value("expanded", Json()));
    if (!expanded)
        return unpublished();
    return *expanded;
}

// A missing or non-array list is treated as having no elements, so a page without a rows member
// counts zero rows instead of failing. The span views the document's own storage and is valid only
// while the document is.
std::span<const Json> elements(const Json* list) {
    if (list == nullptr || !list->is_array())
        return {};
    // Taking a reference avoids copying the array; the span returned below would otherwise point
    // into a temporary.
    const auto& array = list->get_ref<const Json::array_t&>();
    return {array.data(), array.size()};
}

// The page's own rows (not its side column's) as its configuration holds them, with their
// heights, and the item the page shows expanded. The configuration is read, not the published
// layout items, which a page past its layout limits does not list.
std::expected<PublishedRows, ApplicationError> published_rows(const Json& document,
                                                              const Uuid& page) {
    auto configuration = published_configuration(document, page);
    if (!configuration)
        return std::unexpected(configuration.error());
    const std::span<const Json> saved = elements(member(**configuration, "rows"));
    auto heights = structural::collect_valid_row_heights(saved);
    if (!heights)
        return std::unexpected(heights.error());
    auto expanded = published_expanded(document, page);
    if (!expanded)
        return std::unexpected(expanded.error());
    // The count and the widget test come from the same saved rows as the heights, so the three
    // describe one state of the page.
    return PublishedRows{
        .count = saved.size(),
        .fractions = std::move(*heights),
        .has_widget_row = std::ranges::any_of(
            saved, [](const Json& row) { return row.value("type", "") == "widgets"; }),
        .expanded = *expanded};
}

// The page the edit leaves, which the saved page import must admit as it would a loaded page
// (at most 128 layout objects, rows and side column together, among its checks).
std::expected<Json, ApplicationError> importable_page_after(const Json& configuration,
                                                            const PlotEdit& edit) {
    // The configuration is const and the edit yields a new JSON page, so a refusal leaves the
    // published document as it was. New edits and recovered ones both come through here, which
    // holds them to the same structural check.
    auto after = apply_plot_edit(configuration, edit);
    if (!after)
        return std::unexpected(after.error());
    if (auto imported = structural::check_page_structure(*after); !imported)
        return std::unexpected(imported.error());
    return after;
}

// The digests of the page's configuration before and after the edit: its undo and redo apply
// only to the page exactly as the change left it.
std::expected<void, ApplicationError> record_digests(const Json& document, PlotEdit& edit) {
    // Call this only once the plot, index, fractions and expanded item are final. The second
    // digest is taken from the page the edit produces, so changing the edit later would leave a
    // digest that recovery could not match.
    auto configuration = published_configuration(document, edit.page);
    if (!configuration)
        return std::unexpected(configuration.error());
    auto before = structural::page_configuration_hash(**configuration);
    if (!before)
        return std::unexpected(before.error());
    auto after = importable_page_after(**configuration, edit);
    if (!after)
        return std::unexpected(after.error());
    auto after_hash = structural::page_configuration_hash(*after);
    if (!after_hash)
        return std::unexpected(after_hash.error());
    // Both digests are stored together at the end, so a failure on the way leaves the edit's
    // fields untouched.
    edit.before_hash = std::move(*before);
    edit.after_hash = std::move(*after_hash);
    return {};
}

// ---- the arguments of create ----

using application::records::root_commands::CreatePlot;
using application::records::root_commands::NewAxis;

// The axes with the native default settings, each in the colour of its position and checked
// as an axis edit is, and one trace per choice; the first axis or choice that fails refuses.
std::expected<std::vector<plot::PersistedTelemetryPlotAxis>, ApplicationError> build_axes(
    const std::vector<NewAxis>& requested, const LibraryScripts& library) {
    std::vector<plot::PersistedTelemetryPlotAxis> axes;
    for (std::size_t position = 0; position < requested.size(); ++position) {
        const NewAxis& entry = requested[position];
        plot::AxisSettings settings;
        settings.name = entry.name;
        // The colour index is the zero-based position: the third requested axis gets 2.
        settings.color_index = position;
        if (auto valid = plot::validate_axis_settings(settings); !valid)
            return std::unexpected(valid.error());
        std::vector<plot::PersistedTelemetryPlotChannel> traces;
        for (const structural::ChannelChoice& choice : entry.channels) {
            auto channel = structural::resolve_channel_choice(choice, library);
            if (!channel)
                return std::unexpected(channel.error());
            auto trace = structural::plot_channel_binding(std::move(*channel), 0.0);
            if (!trace)
                return std::unexpected(trace.error());
            // Traces keep the order in which the channels were requested, as the axes do.
            traces.push_back(std::move(*trace));
        }
        axes.push_back(plot::persisted_axis(settings, std::move(traces)));
    }
    return axes;
}

// Decides whether the script library is needed at all, so a plot made only of other channels can
// be created while no library is published.
bool names_library_script(const std::vector<NewAxis>& axes) {
    for (const NewAxis& axis : axes) {
        for (const structural::ChannelChoice& choice : axis.channels) {
            if (structural::is_script_choice(choice))
                return true;
        }
    }
    return false;
}

// Checked before any channel is resolved, so an oversized request is refused without that work.
// The trace limit applies to the whole plot, not to an axis: with a limit of 8, axes of 3, 3 and 2
// channels total 8 and pass, while three axes of 3 total 9 and fail. An axis without channels also
// fails.
bool traces_fit(const std::vector<NewAxis>& axes) {
    if (axes.empty() || axes.size() > structural::max_plot_axes)
        return false;
    std::size_t traces = 0;
    for (const auto& axis : axes) {
        if (axis.channels.empty())
            return false;
        traces += axis.channels.size();
    }
    return traces <= structural::max_plot_traces;
}

// ---- staging ----

ChangeOutcome stage(const PlotEdit& edit) {
    // The edit must already carry its digests. New edits get them in stage_with_digests, and
    // recovered edits bring them from their record.
    Json summary = Json::object();
    summary["forward"] = plot_edit_json(edit);
    summary["inverse"] = plot_edit_json(inverse(edit));
    // Both directions are measured before the change is accepted, since a change whose undo or
    // redo could not be stored would not be recoverable.
    if (auto sizes = structural::check_recovery_record_sizes(summary["forward"], summary["inverse"],
                                                             structural::plot_record_limit);
        !sizes)
        return std::unexpected(sizes.error());
    // The sum of the two serialized lengths: a forward record of 900 bytes and an inverse of 850
    // give 1750.
    summary["recovery_bytes"] = summary["forward"].dump().size() + summary["inverse"].dump().size();
    summary["scope_page"] = edit.page.to_string();
    summary["affected_item"] = edit.plot.id.to_string();
    // The payload owns an immutable copy of the edit, so it does not depend on the caller's object
    // staying alive.
    return StagedChange{std::move(summary),
                        application::Payload::of(std::make_shared<const PlotEdit>(edit))};
}

// A new edit, with the digests of the page before and after it.
ChangeOutcome stage_with_digests(PlotEdit edit, const Json& document) {
    // The edit is taken by value because the digests are written into it before staging.
    if (auto digests = record_digests(document, edit); !digests)
        return std::unexpected(digests.error());
    return stage(edit);
}

ChangeOutcome prepare_create(const Json& document, Json arguments, std::uint64_t published,
                             const LibraryScripts& published_library) {
    auto call = application::decode_operation_arguments<application::Record<CreatePlot>>(
        std::move(arguments));
    if (!call)
        return std::unexpected(call.error());
    // This revision is part of the operation's own arguments and is compared in addition to the
    // optional one on the request.
    if (call->expected_revision != published)
        return std::unexpected(
            ApplicationError::revision_conflict(call->expected_revision, published));
    if (!traces_fit(call->axes))
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use 1–4 nonempty axes and at most 8 traces per plot."));
    // The finite test is needed for NaN, which compares false against both bounds and would
    // otherwise pass the range check.
    if (!std::isfinite(call->height) || call->height < 0.05F || call->height > 0.8F)
        return std::unexpected(
            ApplicationError::invalid_arguments("Plot height must be between 0.05 and 0.8."));
    // A row of no height, a negative or an infinite one, leaves no room to share.
    auto rows = published_rows(document, call->page);
    if (!rows)
        return std::unexpected(rows.error());
    // Equality already refuses, because the new plot would add one more row.
    if (rows->count >= max_page_rows)
        return std::unexpected(ApplicationError::invalid_arguments(
            "The page already has the maximum number of rows."));
    // Without an index the plot goes last: on a page of 3 rows the index becomes 3. An index equal
    // to the count is therefore valid, and 4 on that page is refused.
    const std::size_t index = static_cast<std::size_t>(call->index.value_or(rows->count));
    if (index > rows->count)
        return std::unexpected(
            ApplicationError::invalid_arguments("Insertion index is outside the page."));

    // A library channel is resolved in the library published now, which the change keeps.
    LibraryScripts library;
    // The edit carries a library only when a channel names a script from it; otherwise the local
    // value stays as default-constructed.
    if (names_library_script(call->axes)) {
        if (!published_library)
            return std::unexpected(ApplicationError::invalid_arguments(
                "The script library has not been published. Reload it and retry."));
        library = published_library;
    }
    auto axes = build_axes(call->axes, library);
    if (!axes)
        return std::unexpected(axes.error());

    PlotEdit edit{.page = call->page, .index = index, .insert = true};
    edit.plot.height = call->height;
    edit.plot.axes = std::move(*axes);
    edit.library = std::move(library);
    // Both lists start from the published heights. Only the second is changed below, so the first
    // remains the state that undo returns to.
    edit.before_fractions = rows->fractions;
    edit.after_fractions = rows->fractions;
    insert_relative_size(edit.after_fractions, call->height, index, false, rows->has_widget_row);
    // A height within the allowed range can still squeeze the other rows, so each resulting
    // fraction is tested, the new row's included. One failing row refuses the whole change.
    for (float fraction : edit.after_fractions) {
        if (!std::isfinite(fraction) || fraction < structural::min_row_height)
            return std::unexpected(ApplicationError::invalid_arguments(
                "This plot would shrink another row below its minimum "
                "height. Use a smaller height or a new page."));
    }
    // Creating a plot does not alter which item is expanded, so both sides hold the same value.
    edit.before_expanded = rows->expanded;
    edit.after_expanded = rows->expanded;
    return stage_with_digests(std::move(edit), document);
}

// ---- remove and duplicate ----

using application::records::root_commands::RemoveFromPage;

// A plot row of the page's saved configuration and its position among all the page's rows.
struct PublishedPlot {
    SavedPlot plot;
    // Counts all rows, not just plots: in a page of a widget row followed by two plots, the second
    // plot has index 2.
    std::size_t index = 0;
};

// Looks the plot up within the named page only, so a plot that lives on another page is reported
// as no longer on this one. Rows of other types are skipped even if their id matches.
std::expected<PublishedPlot, ApplicationError> published_plot(const Json& document,
                                                              const Uuid& page,
                                                              const Uuid& target) {
    const Json* pages = member(document, "pages");
    if (pages == nullptr || !pages->is_array())
        return unpublished();
    for (const Json& element : *pages) {
        if (element.value("id", Json()) != page.to_string())
            continue;
        const Json* configuration = member(element, "configuration");
        const Json* rows = configuration ? member(*configuration, "rows") : nullptr;
        // Stricter than published_rows, which takes a missing list as an empty page: a plot cannot
        // be looked up without one.
        if (rows == nullptr || !rows->is_array())
            return unpublished();
        for (std::size_t index = 0; index < rows->size(); ++index) {
            const Json& row = (*rows)[index];
            const Json* saved = member(row, "row");
            // The null test must come before the id is read, since a row may have no saved record.
            if (row.value("type", "") != "plot" || saved == nullptr ||
                saved->value("id", Json()) != target.to_string())
                continue;
            // Decoding is given its own copy of the record, which leaves the published document
            // unchanged. The decoder reports plain text, wrapped below as an application error.
            auto plot = application::read_value<application::Record<SavedPlot>>(Json(*saved));
            if (!plot)
                return std::unexpected(ApplicationError::invalid_arguments(plot.error()));
            return PublishedPlot{.plot = std::move(*plot), .index = index};
        }
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Plot no longer exists on this page."));
    }
    return std::unexpected(ApplicationError::make(ErrorCode::not_found, "Page no longer exists."));
}

// A plot already on a page is measured here against the limits create applies to its request,
// before an edit is built from it. Unlike traces_fit, this accepts a plot with no axes or with
// empty ones, so such a plot can still be removed.
std::expected<void, ApplicationError> check_recovery_limit(const SavedPlot& plot) {
    std::size_t traces = 0;
    for (const auto& axis : plot.axes)
        traces += axis.channels.size();
    if (plot.axes.size() > structural::max_plot_axes || traces > structural::max_plot_traces)
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "This plot exceeds the staged recovery limit of 4 axes and 8 traces."));
    return {};
}

// The plot with fresh identities for itself, its axes and its traces; all else kept.
SavedPlot fresh_copy(const SavedPlot& plot) {
    using PlotRecord = application::Record<SavedPlot>;
    // The copy goes through the written JSON record because with_fresh_identities works on that
    // form; the result is then read back as a typed plot.
    return *application::read_value<PlotRecord>(
        with_fresh_identities(application::write_value<PlotRecord>(plot)));
}

// Removal and duplication share argument decoding, lookups and limits; the flag decides the
// direction of the edit and which sizing steps follow.
ChangeOutcome prepare_removal(const Json& document, Json arguments, std::uint64_t published,
                              bool duplicate) {
    auto call = application::decode_operation_arguments<application::Record<RemoveFromPage>>(
        std::move(arguments));
    if (!call)
        return std::unexpected(call.error());
    // Comes ahead of the revision comparison, so a target refused here gets this error even when
    // the caller's revision is stale.
    if (auto outside = reject_side_column_item(document, call->target); !outside)
        return std::unexpected(outside.error());
    if (call->expected_revision != published)
        return std::unexpected(
            ApplicationError::revision_conflict(call->expected_revision, published));
    auto rows = published_rows(document, call->page);
    if (!rows)
        return std::unexpected(rows.error());
    auto found = published_plot(document, call->page, call->target);
    if (!found)
        return std::unexpected(found.error());
    if (auto limit = check_recovery_limit(found->plot); !limit)
        return std::unexpected(limit.error());
    // The index comes from the saved rows and is used below on the list of heights, so it is
    // checked against that list's own size.
    if (found->index >= rows->fractions.size())
        return unpublished();
    // A removal keeps the found index. A duplicate replaces it further down with the position
    // after the original.
    PlotEdit edit{.page = call->page, .index = found->index, .insert = duplicate};
    edit.before_fractions = rows->fractions;
    edit.after_fractions = rows->fractions;
    edit.before_expanded = rows->expanded;
    edit.after_expanded = rows->expanded;
    if (!duplicate) {
        edit.plot = std::move(found->plot);
        // The row's height leaves the list before the remaining ones are normalized, so the
        // removed plot takes no part in the new shares. The widget flag needs no update, because
        // the row taken out is a plot row.
        remove_relative_size(edit.after_fractions, edit.index);
        normalize_relative_sizes(edit.after_fractions, false, rows->has_widget_row);
        // A removed plot cannot stay expanded. The earlier value is kept in before_expanded, and
        // an empty optional never equals an id, so a page with nothing expanded passes through
        // unchanged. The id is read from the edit because the found plot has been moved from.
        if (edit.after_expanded == edit.plot.id)
            edit.after_expanded.reset();
        return stage_with_digests(std::move(edit), document);
    }
    // Only a duplicate adds a row, so a page at its row limit still allows removal.
    if (rows->count >= max_page_rows)
        return std::unexpected(ApplicationError::invalid_arguments(
            "The page already has the maximum number of rows."));
    // The copy has its own id, so if the original is expanded it stays the expanded item.
    edit.plot = fresh_copy(found->plot);
    // The copy goes directly below its source: a plot at index 2 gets its duplicate at 3, and a
    // last row's duplicate is appended.
    edit.index = found->index + 1;
    insert_relative_size(edit.after_fractions, edit.plot.height, edit.index, false,
                         rows->has_widget_row);
    for (float fraction : edit.after_fractions) {
        if (!std::isfinite(fraction) || fraction < structural::min_row_height)
            return std::unexpected(ApplicationError::invalid_arguments(
                "This plot would shrink another row below its minimum "
                "height. Use a smaller height or a new page."));
    }
    return stage_with_digests(std::move(edit), document);
}

}  // namespace

// The operation names declared here must match the strings that prepare compares against; a name
// missing there is refused as unknown.
application::FeatureDescriptor PlotsFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Plot creation and removal";
    feature.version = 1;
    application::OperationDescriptor create;
    create.name = "create";
    create.description =
        "Add a plot with 1–4 axes and at most 8 traces using semantic, exact recorded, or "
        "revision-bound library math channels. Script arguments default automatically; explicit "
        "channel/number overrides must match declared inputs. Construction yields between "
        "entities. Missing optional channels remain unavailable. Use plot_axis.configure for "
        "presentation settings.";
    create.input_schema = application::root_schema_document<application::Record<CreatePlot>>();
    create.output_schema =
        application::root_schema_document(application::kinds::AnyValue::schema_type());
    create.execution = application::ExecutionClass::bounded_ui_commit;
    create.undoable = true;
    feature.operations.push_back(std::move(create));
    // Both operations take the same arguments, a target on a page at an expected revision, so the
    // loop gives them one input schema and only the name and text differ.
    const std::pair<const char*, const char*> removals[] = {
        {"remove",
         "Remove a bounded plot and preserve its complete configuration for assistant undo. "
         "Concurrent edits to its page cause a conflict."},
        {"duplicate",
         "Duplicate a plot immediately after the original, including its axes, traces and "
         "settings, with new persistent identities."},
    };
    for (const auto& [name, description] : removals) {
        application::OperationDescriptor operation;
        operation.name = name;
        operation.description = description;
        operation.input_schema =
            application::root_schema_document<application::Record<RemoveFromPage>>();
        operation.output_schema =
            application::root_schema_document(application::kinds::AnyValue::schema_type());
        operation.execution = application::ExecutionClass::bounded_ui_commit;
        operation.undoable = true;
        feature.operations.push_back(std::move(operation));
    }
    return feature;
}

// No read operation is offered, so each call is refused with a pointer to the operation that does
// inspect plots.
application::Outcome PlotsFeature::read(const Json&, Json) const {
    return std::unexpected(
        ApplicationError::invalid_arguments("Use layout.inspect to inspect plots."));
}

ChangeOutcome PlotsFeature::mutate(const application::PublishedSnapshot& snapshot,
                                   MutationRequest request) const {
    // The document and the script library are taken from the same snapshot, so channels are
    // resolved against the library that belongs to the checked revision.
    return prepare(structural::workspace_with_records(snapshot),
                   structural::published_script_library(snapshot), std::move(request));
}

// A plot is only ever prepared against a whole published snapshot, which brings the script
// library its channels are bound against.
ChangeOutcome PlotsFeature::mutate_publication(const Json&, MutationRequest) const {
    return std::unexpected(structural::page_configuration_unpublished_error());
}

ChangeOutcome PlotsFeature::prepare(const Json& document, const LibraryScripts& library,
                                    MutationRequest request) const {
    auto published = published_revision(document);
    if (!published)
        return std::unexpected(published.error());
    // The request's revision is optional. With 12 published, a request naming 11 is refused, while
    // one naming none goes on to the comparison with the revision in its arguments.
    if (request.expected_revision && *request.expected_revision != *published)
        return std::unexpected(
            ApplicationError::revision_conflict(*request.expected_revision, *published));
    if (request.operation == "create")
        return prepare_create(document, std::move(request.arguments), *published, library);
    if (request.operation == "remove" || request.operation == "duplicate")
        return prepare_removal(document, std::move(request.arguments), *published,
                               request.operation == "duplicate");
    return std::unexpected(ApplicationError::invalid_arguments("Unknown plot operation."));
}

// Serves undo and redo alike: the record holds a complete edit, and its own insert flag and
// digests say what to do and to which page state it belongs.
ChangeOutcome PlotsFeature::recover_publication(const Json& document,
                                                application::RecoveryRecord record) const {
    auto edit = decode_plot_edit(std::move(record.recorded));
    if (!edit)
        return std::unexpected(edit.error());
    // The edit is decoded from a stored record, so its size is measured again instead of being
    // assumed. The rule is the same as in check_recovery_limit, and the two must stay in step.
    std::size_t traces = 0;
    for (const auto& axis : edit->plot.axes)
        traces += axis.channels.size();
    if (edit->plot.axes.size() > structural::max_plot_axes || traces > structural::max_plot_traces)
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "This plot exceeds the staged recovery limit of 4 axes and 8 traces."));
    auto expanded = published_expanded(document, edit->page);
    if (!expanded)
        return std::unexpected(expanded.error());
    // The page must stand exactly as the change left it: the same configuration, to the digest,
    // and the same expanded row; the edit then gives exactly the page it recorded.
    auto configuration = published_configuration(document, edit->page);
    if (!configuration)
        return std::unexpected(configuration.error());
    auto before = structural::page_configuration_hash(**configuration);
    if (!before)
        return std::unexpected(before.error());
    // The expanded item is compared separately because it lies outside the hashed configuration;
    // expanding another row would otherwise go unnoticed.
    if (*before != edit->before_hash || *expanded != edit->before_expanded)
        return std::unexpected(structural::page_configuration_changed_error());
    auto after = importable_page_after(**configuration, *edit);
    if (!after)
        return std::unexpected(after.error());
    auto after_hash = structural::page_configuration_hash(*after);
    if (!after_hash)
        return std::unexpected(after_hash.error());
    // Matching the starting state is not enough: the edit is applied again and must arrive at the
    // recorded result, or the recovery is refused as a changed page.
    if (*after_hash != edit->after_hash)
        return std::unexpected(structural::page_configuration_changed_error());
    // The recovered edit is staged like a new one, with its own forward and inverse records, so an
    // undo can itself be reversed.
    return stage(*edit);
}

}  // namespace kelvanor::desk::root
