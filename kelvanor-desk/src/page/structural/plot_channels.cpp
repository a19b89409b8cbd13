/*
 * Adds, configures, removes and reorders the traces of a plot axis, and lists the display units a
 * trace may use. A command is matched to its operation first, because that decides whether the
 * target must be an axis or a trace; the target's layout item then gives the axis and page. The
 * operation's branch edits the trace list in a copy of the page model and fills in the shared
 * TraceChannelEdit, which is staged with its inverse. The order before must be set before the
 * branch runs. A recovery decodes its recorded edit and enters at staging, while the unit listing
 * is a plain read that stages nothing.
 */
#include "kelvanor-desk/page/structural/plot_channels.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/page/structural/channel_choice.hpp"
#include "kelvanor-desk/page/structural/display_unit_labels.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/published_item.hpp"
#include "page/structural/saved_trace.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::ErrorCode;
using application::MutationRequest;
namespace rc = application::records::root_commands;

// The arguments of `remove` and of `units`.
struct RemoveTrace {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    // Built once on first use and kept until the program ends, so callers may hold the reference.
    static const application::RecordSpec<RemoveTrace>& spec() {
        static const auto spec = application::declare_record<RemoveTrace>(
            {.name = "Remove", .identity = "kelvanor_application::trace_channels::Remove"},
            {application::field<&RemoveTrace::expected_revision, application::kinds::U64>(
                 "expected_revision"),
             application::field<&RemoveTrace::target, application::kinds::UuidText>("target")});
        return spec;
    }
};

// A record without fields: it gives the read a schema and lets its arguments be checked like those
// of any other operation.
struct Units {
    static const application::RecordSpec<Units>& spec() {
        static const auto spec = application::declare_record<Units>(
            {.name = "Units", .identity = "kelvanor_application::trace_channels::Units"}, {});
        return spec;
    }
};

// The by-value parameter means a branch passes a copy and the request's arguments remain usable.
template <class Record>
std::expected<Record, ApplicationError> decode(Json arguments) {
    return application::decode_operation_arguments<application::Record<Record>>(
        std::move(arguments));
}

// Searches every plot row for the axis, since the command knows the axis but not its row. Null or
// non-array rows count as nothing found, so the result of rows_of can be passed in unchecked.
Json* axis_in_rows(Json* rows, const std::string& axis) {
    if (rows == nullptr || !rows->is_array())
        return nullptr;
    for (Json& row : *rows) {
        const Json* type = member(row, "type");
        // Rows of another type, and plots without content, are skipped so that one such row does
        // not end the search.
        if (type == nullptr || *type != "plot" || !row.contains("row"))
            continue;
        Json& axes = row["row"]["axes"];
        if (!axes.is_array())
            continue;
        for (Json& entry : axes) {
            const Json* id = member(entry, "id");
            // The address refers to the entry inside the model, so a change made through it
            // changes the page being edited.
            if (id && *id == axis)
                return &entry;
        }
    }
    return nullptr;
}

// The contains test comes first because indexing a missing key on a mutable object would add it.
Json* rows_of(Json& object) {
    return object.is_object() && object.contains("rows") ? &object["rows"] : nullptr;
}

// The axis's saved trace list in the page model, its own rows first, then its side column's.
std::expected<Json*, ApplicationError> find_axis_channels(Json& model, const Uuid& axis) {
    const std::string id = axis.to_string();
    Json* found = axis_in_rows(rows_of(model), id);
    // The side column is searched only when the page's own rows do not hold the axis, and its
    // presence is tested first so that no empty column is added to the model.
    if (found == nullptr && model.is_object() && model.contains("column"))
        found = axis_in_rows(rows_of(model["column"]), id);
    // An axis that is gone and one without a usable trace list get the same answer: the page is
    // not as the command assumed.
    if (found == nullptr || !found->contains("channels") || !(*found)["channels"].is_array())
        return page_configuration_changed();
    return &(*found)["channels"];
}

// What a command changes in the axis's trace list, with the edit's own fields filled in.
using Branch = std::expected<void, ApplicationError> (*)(const Json& arguments,
                                                         const LibraryScripts& library,
                                                         Json& channels, TraceChannelEdit& edit);

std::expected<void, ApplicationError> add_trace(const Json& arguments,
                                                const LibraryScripts& library, Json& channels,
                                                TraceChannelEdit& edit) {
    auto add = decode<rc::AddTrace>(arguments);
    if (!add)
        return std::unexpected(add.error());
    // Without an index the trace is appended. On an axis with two traces, no index gives 2, index
    // 0 puts the trace first, and 3 is refused below.
    const std::uint64_t index = add->index.value_or(channels.size());
    if (index > channels.size())
        return std::unexpected(
            ApplicationError::invalid_arguments("Trace insertion index is invalid."));
    auto channel = resolve_channel_choice(add->channel, library);
    if (!channel)
        return std::unexpected(channel.error());
    // The library is kept with the edit just for a script choice. It does not go into the recorded
    // JSON, so it travels in the staged payload alone.
    if (is_script_choice(add->channel))
        edit.library = library;
    auto trace = plot_channel_binding(std::move(*channel), 0.0);
    if (!trace)
        return std::unexpected(trace.error());
    // The identity comes with the new binding and replaces the axis that prepare set as target.
    edit.target = trace->id;
    edit.index = index;
    edit.next = trace_json(*trace);
    // The same JSON goes into the model and into the edit, so the two cannot differ.
    channels.insert(channels.begin() + static_cast<std::ptrdiff_t>(index), edit.next);
    return {};
}

// The library is unused here, but the parameter must stay, because all branches share one function
// type.
std::expected<void, ApplicationError> remove_trace(const Json& arguments, const LibraryScripts&,
                                                   Json& channels, TraceChannelEdit& edit) {
    auto remove = decode<RemoveTrace>(arguments);
    if (!remove)
        return std::unexpected(remove.error());
    // The order before was read from this very list, so the position found is a valid index into
    // the channels.
    const auto index = position_of(edit.order_before, remove->target);
    if (!index)
        return page_configuration_changed();
    // Decoded before the erase, while the entry still exists. A trace that cannot be decoded stops
    // the removal, as its undo could not be recorded.
    auto previous = decode_trace(channels[*index]);
    if (!previous)
        return std::unexpected(previous.error());
    edit.index = *index;
    edit.previous = trace_json(*previous);
    channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(*index));
    return {};
}

std::expected<void, ApplicationError> reorder_traces(const Json& arguments, const LibraryScripts&,
                                                     Json& channels, TraceChannelEdit& edit) {
    auto reorder = decode<rc::Reorder>(arguments);
    if (!reorder)
        return std::unexpected(reorder.error());
    // Must hold before the rearranging below, which looks up values by identity. For traces A and
    // B, the order B, A passes, while A alone or A, A is refused.
    if (!is_permutation_of(reorder->order, edit.order_before))
        return std::unexpected(
            ApplicationError::invalid_arguments("List each current trace identity exactly once."));
    channels = reorder_values_by_ids(reorder->order, edit.order_before, channels);
    // Both trace members stay null for a reorder, so this flag is what tells it apart.
    edit.reorder = true;
    return {};
}

std::expected<void, ApplicationError> configure_trace(const Json& arguments,
                                                      const LibraryScripts& library, Json& channels,
                                                      TraceChannelEdit& edit) {
    auto configure = decode<rc::ConfigureTrace>(arguments);
    if (!configure)
        return std::unexpected(configure.error());
    const auto index = position_of(edit.order_before, configure->target);
    if (!index)
        return page_configuration_changed();
    auto previous = decode_trace(channels[*index]);
    if (!previous)
        return std::unexpected(previous.error());
    // The new trace is built from the previous one plus the fields the command may set, and
    // nothing is written until that has succeeded.
    auto next = configured_channel(*previous,
                                   {.channel = configure->channel,
                                    .smoothness = configure->smoothness,
                                    .display_unit = configure->display_unit},
                                   library);
    if (!next)
        return std::unexpected(next.error());
    // The channel is optional. When just the smoothing or unit changes, no library is attached,
    // even if the trace already shows a script.
    if (configure->channel && is_script_choice(*configure->channel))
        edit.library = library;
    edit.index = *index;
    edit.previous = trace_json(*previous);
    // A configuration fills both previous and next, which is how it is told from an addition, and
    // the trace keeps its index in the list.
    edit.next = trace_json(*next);
    channels[*index] = edit.next;
    return {};
}

struct Operation {
    std::string_view name;
    // Decides which kind of layout item the target must be, and whether prepare keeps the axis or
    // the trace as the edit's target.
    bool targets_axis;
    Branch branch;
};

// "units" has no entry because it is a read; sent as a mutation it is refused like an unknown
// name. The flag must fit the branch: add and reorder are given an axis, configure and remove a
// trace.
constexpr Operation operations[] = {
    {"add", true, add_trace},
    {"configure", false, configure_trace},
    {"remove", false, remove_trace},
    {"reorder", true, reorder_traces},
};

// An unknown operation is checked as one on a trace, then refused.
constexpr Operation unknown_operation = {"", false, nullptr};

// Returns a reference to a constant with static lifetime, never null, so the caller can read
// targets_axis before it tests the branch.
const Operation& find_operation(std::string_view name) {
    for (const Operation& operation : operations) {
        if (operation.name == name)
            return operation;
    }
    return unknown_operation;
}

// A stale or replayed edit is told that its page changed (or is gone) before the plot it would
// leave is measured against its bound: the page summary checks the page first, then bounds
// every row of the page after the change.
ChangeOutcome stage(const Json& workspace, const TraceChannelEdit& edit) {
    // Both directions are recorded, so an undo needs nothing beyond this summary's own JSON.
    auto summary =
        one_page_summary(workspace, edit.before, edit.after, trace_channel_edit_to_json(edit),
                         trace_channel_edit_to_json(edit.inverse()), edit.target);
    if (!summary)
        return std::unexpected(summary.error());
    // The payload shares ownership of a const copy, so it does not depend on the caller's edit,
    // and that copy still carries the script library.
    return application::StagedChange{
        std::move(*summary),
        application::Payload::of(std::make_shared<const TraceChannelEdit>(edit))};
}

// The axis the command works on and the page it is on, from the target's layout item.
struct Located {
    Uuid target;
    Uuid axis;
    Uuid page;
};

std::expected<Located, ApplicationError> locate(const Json& workspace, const Json& arguments,
                                                const Operation& operation) {
    const Json* target = member(arguments, "target");
    auto id = decode_uuid(target ? *target : Json());
    if (!id)
        return std::unexpected(id.error());
    auto found = find_published_page_item(workspace, *id);
    if (!found)
        return page_configuration_unpublished();
    const Json* kind = member(*found->item, "kind");
    // A wrong kind is refused before any page is read. Without this test, a plot given to add
    // would be taken for an axis.
    if (kind == nullptr || *kind != (operation.targets_axis ? "axis" : "trace"))
        return std::unexpected(ApplicationError::invalid_arguments(
            "The target must be a trace, or an axis for add/reorder."));
    const Json* parent = member(*found->item, "parent");
    // A trace's layout item names its axis as parent. Configuring trace T on axis A gives target T
    // and axis A; adding to A gives A for both.
    auto axis = operation.targets_axis ? id : decode_uuid(parent ? *parent : Json());
    if (!axis)
        return std::unexpected(axis.error());
    const Json* page_id = member(*found->page, "id");
    auto page = decode_uuid(page_id ? *page_id : Json());
    if (!page)
        return std::unexpected(page.error());
    return Located{.target = *id, .axis = *axis, .page = *page};
}

// The page before the change, with an added trace listed in its view as the published view
// would list it, so a view after can be drawn from the model.
std::expected<Version, ApplicationError> with_new_trace_listed(const TraceChannelEdit& edit) {
    Version listed = edit.before;
    // Only an added trace needs a new entry. A configured or removed one is already listed in the
    // published view, and a reorder brings in no new item.
    if (edit.reorder || !edit.previous.is_null() || edit.next.is_null())
        return listed;
    const Json& trace = edit.next;
    // The second argument is the value used when the saved trace lacks the member. Line style and
    // radius have JSON defaults, so whatever is stored there is passed on unconverted.
    Json settings = {{"fill_opacity", trace.value("fill_opacity", 0.0)},
                     {"line_style", trace.value("line_style", Json("Solid"))},
                     {"point_radius", trace.value("point_radius", Json(1.5))},
                     {"show_value", trace.value("show_value", true)}};
    if (auto added = list_new_item(listed, {.id = edit.target,
                                            .parent = edit.axis,
                                            .kind = "trace",
                                            .name = "Trace",
                                            .feature = "plot_trace",
                                            .settings = std::move(settings)});
        !added)
        return std::unexpected(added.error());
    return listed;
}

ChangeOutcome prepare(const Json& workspace, const LibraryScripts& library,
                      const MutationRequest& request) {
    if (auto revision = admit_command_revision(workspace, request); !revision)
        return std::unexpected(revision.error());
    // Looked up before locating, because the target's required kind depends on the operation.
    const Operation& operation = find_operation(request.operation);
    auto located = locate(workspace, request.arguments, operation);
    if (!located)
        return std::unexpected(located.error());
    auto before = read_published_version(workspace, located->page);
    if (!before)
        return std::unexpected(before.error());
    // Both versions start as the published page; the branch then changes the model of the after
    // copy alone. The target begins as the axis, which remains right for a reorder.
    TraceChannelEdit edit{
        .axis = located->axis, .target = located->axis, .before = *before, .after = *before};
    auto channels = find_axis_channels(edit.after.model, edit.axis);
    if (!channels)
        return std::unexpected(channels.error());
    auto order = identities_of(**channels);
    if (!order)
        return std::unexpected(order.error());
    // Configure, remove and reorder all rely on this order, so it has to be in place before the
    // branch is called.
    edit.order_before = std::move(*order);
    // The unknown operation has no branch, so this test must stand before the call through the
    // pointer below.
    if (operation.branch == nullptr)
        return std::unexpected(
            ApplicationError::invalid_arguments("Unknown plot channel operation."));
    // Configure and remove name their trace here. Add sets its own target inside the branch, once
    // the new identity exists.
    if (!operation.targets_axis)
        edit.target = located->target;
    if (auto changed = operation.branch(request.arguments, library, **channels, edit); !changed)
        return std::unexpected(changed.error());
    // Taken from the changed list, which also checks that the identities in it can still be read.
    // Removing B from A, B, C leaves A, C.
    auto after_order = identities_of(**channels);
    if (!after_order)
        return std::unexpected(after_order.error());
    edit.order_after = std::move(*after_order);
    // The page's view must still be drawn from the changed model. The edit keeps the view as
    // published and only the model in its saved normal form, which is how the page is
    // published once the change lands, for its undo to find.
    auto listed = with_new_trace_listed(edit);
    if (!listed)
        return std::unexpected(listed.error());
    // The refresh runs on a separate copy, and its failure refuses the command. Of its result just
    // the model is taken below, so edit.after keeps the view it was copied with.
    std::vector<Version> drawn{edit.after};
    if (auto refreshed = refresh_published_views({*listed}, drawn); !refreshed)
        return std::unexpected(refreshed.error());
    edit.after.model = std::move(drawn.front().model);
    return stage(workspace, edit);
}

}  // namespace

application::FeatureDescriptor PlotChannelsFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "plot_channels";
    feature.description = "Plot channel bindings and calculation settings";
    feature.version = 1;
    application::OperationDescriptor units = structural_operation(
        "units",
        "List supported display-unit labels. A selected channel must have a compatible physical "
        "unit; percentage and pressure are distinct.",
        application::Record<Units>::schema_type());
    // Marks the listing as a read without undo. It is answered by read_published and never reaches
    // prepare's staging.
    units.execution = application::ExecutionClass::published_read;
    units.undoable = false;
    units.read_only = true;
    feature.operations.push_back(std::move(units));
    // The schemas come from the same records the branches decode, so what is advertised and what
    // is accepted change together.
    feature.operations.push_back(structural_operation(
        "configure",
        "Change a plot trace's channel, display unit or smoothing without rebuilding other "
        "traces. Read its current configuration first. Replacement construction yields between "
        "selected laps; assistant recovery preserves identity and presentation.",
        application::Record<rc::ConfigureTrace>::schema_type()));
    feature.operations.push_back(structural_operation(
        "add",
        "Add a trace to an existing axis. Uses semantic, recorded or revision-bound library "
        "channel choices. Four axes and eight traces per plot are supported.",
        application::Record<rc::AddTrace>::schema_type()));
    feature.operations.push_back(structural_operation(
        "remove",
        "Remove one trace and keep its complete configuration for assistant recovery. An empty "
        "axis remains available for another channel.",
        application::Record<RemoveTrace>::schema_type()));
    feature.operations.push_back(structural_operation(
        "reorder", "Reorder all trace identities within an axis; preserve every trace and cache.",
        application::Record<rc::Reorder>::schema_type()));
    return feature;
}

application::Outcome PlotChannelsFeature::read_published(std::string_view operation, const Json&,
                                                         const application::SnapshotRef&,
                                                         Json arguments) const {
    // The listing is the one read offered here; any other name is refused.
    if (operation != "units")
        return page_configuration_unpublished();
    // An empty list stands for no arguments as well as an empty object.
    if (arguments.is_array() && arguments.empty())
        arguments = Json::object();
    // The decoded record is empty and not used. Decoding serves to refuse arguments that do not
    // fit it before the listing is returned.
    if (auto decoded = decode<Units>(std::move(arguments)); !decoded)
        return std::unexpected(decoded.error());
    return display_unit_listing();
}

// The workspace and the script library come from one snapshot, so a script choice is resolved
// against the same publication the page is read from.
ChangeOutcome PlotChannelsFeature::mutate(const application::PublishedSnapshot& snapshot,
                                          MutationRequest request) const {
    return prepare(workspace_with_records(snapshot), published_script_library(snapshot), request);
}

ChangeOutcome PlotChannelsFeature::recover_publication(const Json& document,
                                                       application::RecoveryRecord record) const {
    // The document must carry a readable revision, but the value is not compared here; staging
    // receives the recorded page versions along with the current document.
    if (auto revision = published_workspace_revision(document); !revision)
        return std::unexpected(revision.error());
    auto edit = decode_trace_channel_edit(std::move(record.recorded));
    if (!edit)
        return std::unexpected(edit.error());
    // No branch runs again: the edit already holds the model before and after, and staging derives
    // a new inverse so the recovery can be undone in turn.
    return stage(document, *edit);
}

}  // namespace kelvanor::desk::structural
