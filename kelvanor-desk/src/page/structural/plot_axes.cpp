/*
 * Stages the adding, removing and reordering of a published plot's axes. A mutation is admitted by
 * revision, the target's layout item leads to its plot and page, and the matching branch function
 * edits the axis list inside a copy of the page model. The page view is then redrawn from that
 * model, and the edit is staged together with its inverse. AxisEdit is the state passed along: the
 * order before must be filled in before a branch runs, the order after once it has run. A recovery
 * skips these steps, decodes a recorded edit and goes straight to staging.
 */
#include "kelvanor-desk/page/structural/plot_axes.hpp"

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/published_item.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::MutationRequest;
namespace plot = application::records::plot;
namespace rc = application::records::root_commands;

// The arguments of `remove`: the axis alone.
struct RemoveAxis {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    // The static local is built on the first call and lives until the program ends, so the
    // returned reference stays valid. The decoder and the operation's schema both go through this
    // one declaration.
    static const application::RecordSpec<RemoveAxis>& spec() {
        static const auto spec = application::declare_record<RemoveAxis>(
            {.name = "Remove", .identity = "kelvanor_application::plot_axes::Remove"},
            {application::field<&RemoveAxis::expected_revision, application::kinds::U64>(
                 "expected_revision"),
             application::field<&RemoveAxis::target, application::kinds::UuidText>("target")});
        return spec;
    }
};

// Takes the arguments by value, so a branch that holds them by const reference hands over a copy
// and the request itself stays intact.
template <class Record>
std::expected<Record, ApplicationError> decode(Json arguments) {
    return application::decode_operation_arguments<application::Record<Record>>(
        std::move(arguments));
}

// The plot's saved axis list inside the page model, for change in place.
std::expected<Json*, ApplicationError> find_plot_axes(Json& model, const Uuid& plot_id) {
    // Member lookups below need an object; any other model is reported as a changed page.
    if (!model.is_object())
        return page_configuration_changed();
    const std::string id = plot_id.to_string();
    for (Json* row : mutable_page_rows(model)) {
        const Json* content = member(*row, "row");
        const Json* row_id = content ? member(*content, "id") : nullptr;
        // A row without content or without an id is passed over, not treated as an error, because
        // another row may still be the plot.
        if (row_id == nullptr || *row_id != id)
            continue;
        // A missing "axes" member comes back as null from this lookup, which the array check below
        // refuses along with every other wrong type.
        Json& axes = (*row)["row"]["axes"];
        if (!axes.is_array())
            return page_configuration_changed();
        // The pointer reaches into the model, so it holds only while the caller neither replaces
        // nor moves that model.
        return &axes;
    }
    return page_configuration_changed();
}

// Reads the value through the persisted axis record and writes it out again, so the result has the
// form the codec gives a saved axis. A value the record cannot read ends as an invalid-arguments
// error.
std::expected<Json, ApplicationError> saved_axis(const Json& value) {
    auto axis =
        application::read_value<application::Record<plot::PersistedTelemetryPlotAxis>>(Json(value));
    if (!axis)
        return std::unexpected(ApplicationError::invalid_arguments(axis.error()));
    return application::write_value<application::Record<plot::PersistedTelemetryPlotAxis>>(*axis);
}

using Branch = std::expected<void, ApplicationError> (*)(const Json& arguments, Json& axes,
                                                         AxisEdit& edit);

std::expected<void, ApplicationError> add_axis(const Json& arguments, Json& axes, AxisEdit& edit) {
    auto add = decode<rc::AddAxis>(arguments);
    if (!add)
        return std::unexpected(add.error());
    // Without an index the axis goes to the end. With three axes present, no index gives position
    // 3, which appends, and index 1 puts the new axis before the second.
    const std::uint64_t position = add->index.value_or(axes.size());
    // A position equal to the size is valid, since it means insertion at the end. With two axes, 2
    // is accepted and 3 is refused. The count is tested before the insertion, so a full plot is
    // refused whatever the index.
    if (position > axes.size() || axes.size() >= max_plot_axes)
        return std::unexpected(ApplicationError::invalid_arguments(
            "Choose a valid insertion index in a plot with fewer than four axes."));
    plot::AxisSettings settings;
    settings.name = add->name;
    // An axis inserted at position 1 takes color index 1. The axes that move along keep their own
    // settings, as nothing here rewrites them.
    settings.color_index = position;
    if (auto valid = application::records::plot::validate_axis_settings(settings); !valid)
        return std::unexpected(valid.error());
    Json written = application::write_value<application::Record<plot::AxisSettings>>(settings);
    const Uuid id = Uuid::random_v4();
    // The settings carry neither identity nor trace list, so both are added before the value is
    // read as a persisted axis. The new axis starts with no traces.
    written["id"] = id.to_string();
    written["channels"] = Json::array();
    auto next = saved_axis(written);
    if (!next)
        return std::unexpected(next.error());
    edit.next = std::move(*next);
    edit.index = position;
    // Replaces the plot that prepare set as target, so that the summary and the view entry name
    // the new axis.
    edit.target = id;
    // The model receives the same JSON the edit records as next, which keeps the record and the
    // page in agreement.
    axes.insert(axes.begin() + static_cast<std::ptrdiff_t>(position), edit.next);
    return {};
}

std::expected<void, ApplicationError> remove_axis(const Json& arguments, Json& axes,
                                                  AxisEdit& edit) {
    auto remove = decode<RemoveAxis>(arguments);
    if (!remove)
        return std::unexpected(remove.error());
    // The order was read from this same list, so a position in it is also an index into the axes.
    // An axis that the layout lists but the model lacks has no position and is reported as a
    // changed page.
    const auto index = position_of(edit.order_before, remove->target);
    if (!index)
        return page_configuration_changed();
    // The axis must be captured before the erase below, because the inverse edit has nothing else
    // to restore it from. Its traces sit in its "channels" member and leave the list with it.
    auto previous = saved_axis(axes[*index]);
    if (!previous)
        return std::unexpected(previous.error());
    edit.previous = std::move(*previous);
    edit.index = *index;
    axes.erase(axes.begin() + static_cast<std::ptrdiff_t>(*index));
    return {};
}

std::expected<void, ApplicationError> reorder_axes(const Json& arguments, Json& axes,
                                                   AxisEdit& edit) {
    auto reorder = decode<rc::Reorder>(arguments);
    if (!reorder)
        return std::unexpected(reorder.error());
    // The check must come before the values are rearranged: a missing identity would lose an axis
    // and a repeated one would double it. For axes A, B, C the order C, A, B passes, while A, A, B
    // is refused.
    if (!is_permutation_of(reorder->order, edit.order_before))
        return std::unexpected(ApplicationError::invalid_arguments(
            "Provide each current axis identity exactly once."));
    axes = reorder_values_by_ids(reorder->order, edit.order_before, axes);
    // A reorder has no entering or leaving axis, so previous and next both stay null and this flag
    // marks the kind of edit.
    edit.reorder = true;
    return {};
}

struct Operation {
    std::string_view name;
    Branch branch;
};

// The names here must match the operation names the descriptor publishes; a name without an entry
// is refused in prepare.
constexpr Operation operations[] = {
    {"add", add_axis},
    {"remove", remove_axis},
    {"reorder", reorder_axes},
};

// Gives null for an unknown name, so the caller must test the result before calling it.
Branch find_branch(std::string_view name) {
    for (const Operation& operation : operations) {
        if (operation.name == name)
            return operation.branch;
    }
    return nullptr;
}

// The plot the command changes and the page it is on, from the target's layout item: an axis
// for a removal, the plot itself otherwise.
struct Located {
    Uuid plot;
    Uuid page;
};

std::expected<Located, ApplicationError> locate(const Json& workspace, const Json& arguments,
                                                std::string_view operation) {
    const Json* target = member(arguments, "target");
    // A missing target is passed on as null, which leaves the refusal to decode_uuid.
    auto id = decode_uuid(target ? *target : Json());
    if (!id)
        return std::unexpected(id.error());
    auto found = find_published_page_item(workspace, *id);
    if (!found)
        return page_configuration_unpublished();
    // Any name other than "remove", even an unknown one, is held to the rule for a plot target
    // here; prepare refuses the unknown name later.
    const bool removal = operation == "remove";
    const Json* kind = member(*found->item, "kind");
    if (kind == nullptr || *kind != (removal ? "axis" : "plot"))
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use an axis identity for removal, or a plot identity for add/reorder."));
    const Json* parent = member(*found->item, "parent");
    // The layout item of an axis has its plot as parent, the same link list_new_item is given for
    // an added axis. For an add or reorder the target already is the plot.
    auto plot_id = removal ? decode_uuid(parent ? *parent : Json()) : id;
    if (!plot_id)
        return std::unexpected(plot_id.error());
    const Json* page_id = member(*found->page, "id");
    auto page = decode_uuid(page_id ? *page_id : Json());
    if (!page)
        return std::unexpected(page.error());
    return Located{.plot = *plot_id, .page = *page};
}

// The page before the change with an added axis listed in its view as the published view would
// list it, so the view after can be drawn from the model.
std::expected<Version, ApplicationError> with_new_axis_listed(const AxisEdit& edit) {
    Version listed = edit.before;
    // An addition is the one edit with a null previous and a filled next. A removal has no next
    // and a reorder has its flag set, so both leave the view as published.
    if (edit.reorder || !edit.previous.is_null() || edit.next.is_null())
        return listed;
    Json settings = edit.next;
    // The identity travels as the item's own id, and traces are separate layout items, so neither
    // belongs in the axis settings.
    settings.erase("id");
    settings.erase("channels");
    if (auto added = list_new_item(listed, {.id = edit.target,
                                            .parent = edit.plot,
                                            .kind = "axis",
                                            .name = edit.next.value("name", ""),
                                            .feature = "plot_axis",
                                            .settings = std::move(settings)});
        !added)
        return std::unexpected(added.error());
    return listed;
}

// The common last step of a new command and of a recovery. The limit is checked on the model after
// the change, so it also covers a recovery that puts an axis and its traces back.
ChangeOutcome stage(const Json& workspace, const AxisEdit& edit) {
    if (auto limit = check_staged_plot_limit(edit.after.model, edit.plot); !limit)
        return std::unexpected(limit.error());
    // The summary takes the edit in both directions, so the change can be undone from the recorded
    // JSON alone.
    auto summary = one_page_summary(workspace, edit.before, edit.after, axis_edit_to_json(edit),
                                    axis_edit_to_json(edit.inverse()), edit.target);
    if (!summary)
        return std::unexpected(summary.error());
    // The payload owns its own const copy of the edit, independent of the caller's local one.
    return application::StagedChange{
        std::move(*summary), application::Payload::of(std::make_shared<const AxisEdit>(edit))};
}

ChangeOutcome prepare(const Json& workspace, const MutationRequest& request) {
    if (auto revision = admit_command_revision(workspace, request); !revision)
        return std::unexpected(revision.error());
    auto located = locate(workspace, request.arguments, request.operation);
    if (!located)
        return std::unexpected(located.error());
    auto before = read_published_version(workspace, located->page);
    if (!before)
        return std::unexpected(before.error());
    // The target starts as the plot, which suits a removal and a reorder; add_axis puts the new
    // axis there instead.
    AxisEdit edit{.plot = located->plot, .target = located->plot, .before = *before};
    // The change is made on this copy, so the version before stays as published for the inverse
    // and for the view redraw.
    edit.after = edit.before;
    auto axes = find_plot_axes(edit.after.model, edit.plot);
    if (!axes)
        return std::unexpected(axes.error());
    auto order = identities_of(**axes);
    if (!order)
        return std::unexpected(order.error());
    // Must be set before the branch runs: removal finds its index in this order and a reorder is
    // checked against it.
    edit.order_before = std::move(*order);
    const Branch branch = find_branch(request.operation);
    if (branch == nullptr)
        return std::unexpected(ApplicationError::invalid_arguments("Unknown axis operation."));
    if (auto changed = branch(request.arguments, **axes, edit); !changed)
        return std::unexpected(changed.error());
    // Read back from the changed list instead of being worked out per operation. Adding N at index
    // 1 to A, B gives A, N, B.
    auto after_order = identities_of(**axes);
    if (!after_order)
        return std::unexpected(after_order.error());
    edit.order_after = std::move(*after_order);
    auto listed = with_new_axis_listed(edit);
    if (!listed)
        return std::unexpected(listed.error());
    // The refresh works on a list of versions and updates it in place, hence the list of one. Its
    // result replaces edit.after below, after which the axes pointer must no longer be used.
    std::vector<Version> after{edit.after};
    if (auto refreshed = refresh_published_views({*listed}, after); !refreshed)
        return std::unexpected(refreshed.error());
    edit.after = std::move(after.front());
    return stage(workspace, edit);
}

}  // namespace

// The schemas come from the records the branches decode, so a field changed in a record changes
// both what callers are told and what is accepted.
application::FeatureDescriptor PlotAxesFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = "plot_axes";
    feature.description = "Plot axis structure";
    feature.version = 1;
    feature.operations.push_back(structural_operation(
        "add",
        "Add an empty named axis to an existing plot at an optional index. Configure its scale "
        "with plot_axis.configure and add traces with plot_channels.add. At most four axes and "
        "eight traces per plot.",
        application::Record<rc::AddAxis>::schema_type()));
    feature.operations.push_back(structural_operation(
        "remove",
        "Remove one axis and its traces. Assistant recovery restores its identities, settings "
        "and bindings in bounded preparation slices; unrelated axes retain their caches.",
        application::Record<RemoveAxis>::schema_type()));
    feature.operations.push_back(structural_operation(
        "reorder",
        "Reorder all axis identities within a plot, retaining their channels and caches.",
        application::Record<rc::Reorder>::schema_type()));
    return feature;
}

// This feature offers no reads, so every operation name gets the same refusal.
application::Outcome PlotAxesFeature::read_published(std::string_view, const Json&,
                                                     const application::SnapshotRef&, Json) const {
    return page_configuration_unpublished();
}

// The workspace is read through a const reference and the edit works on copies, so a refused
// command leaves the published snapshot as it was.
ChangeOutcome PlotAxesFeature::mutate(const application::PublishedSnapshot& snapshot,
                                      MutationRequest request) const {
    return prepare(workspace_with_records(snapshot), request);
}

ChangeOutcome PlotAxesFeature::recover_publication(const Json& document,
                                                   application::RecoveryRecord record) const {
    // Just the presence of a readable revision is required here; its value is not compared with
    // anything in this method.
    if (auto revision = published_workspace_revision(document); !revision)
        return std::unexpected(revision.error());
    auto edit = decode_axis_edit(std::move(record.recorded));
    if (!edit)
        return std::unexpected(edit.error());
    // The recorded edit already holds the complete page before and after, so no branch runs.
    // Staging writes a fresh inverse, which makes the recovery itself undoable.
    return stage(document, *edit);
}

}  // namespace kelvanor::desk::structural
