/*
 * Turns page requests (remove, duplicate, load, compose, replace) into staged changes; nothing
 * here writes to the published workspace. Each prepare function compares revisions, reads the
 * published pages and builds an Edit: the page, its view, and the page order and active page
 * before and after. They all end in stage, which checks limits and packs the edit with its forward
 * and inverse JSON. Recovery takes such a JSON edit back, requires the workspace to match the
 * edit's before side, and goes through stage again. Operations and recorded changes of other kinds
 * are passed on to lifecycle_.
 */
#include "kelvanor-desk/page/structural/page_commands.hpp"

#include <algorithm>

#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-desk/page/column_shares.hpp"
#include "kelvanor-desk/page/structural/library_script_binding.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/page_composition.hpp"
#include "kelvanor-desk/root/page_identities.hpp"
#include "page/structural/json_member.hpp"
#include "page/structural/page_import_checks.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ChangeOutcome;
using application::ErrorCode;
using application::MutationRequest;
namespace rc = application::records::root_commands;
namespace pg = application::records::pages;

// A missing revision and one that read_u64 rejects end in the same error, so callers have a single
// failure to pass on for a workspace without a usable revision.
std::expected<std::uint64_t, ApplicationError> published_revision(const Json& workspace) {
    const Json* revision = member(workspace, "revision");
    auto value = revision ? application::read_u64(*revision) : std::unexpected(std::string());
    if (!value)
        return page_configuration_unpublished();
    return *value;
}

// The revision the pipeline admitted the call at; a call without one was admitted at the
// revision its arguments name.
std::uint64_t admitted_revision(const MutationRequest& request, std::uint64_t arguments_revision) {
    return request.expected_revision.value_or(arguments_revision);
}

// Gives an index into the order, which remove and duplicate use as an erase or insert offset;
// nullopt means the page is not listed.
std::optional<std::size_t> position_of(const std::vector<Uuid>& order, const Uuid& page) {
    auto found = std::find(order.begin(), order.end(), page);
    if (found == order.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - order.begin());
}

// The last step of every edit, recovery included. Callers fill in the forward direction only,
// since the inverse is derived here. `library` is null unless a composed page uses library
// scripts.
ChangeOutcome stage(const Edit& edit, const Uuid& page, LibraryScripts library = nullptr) {
    if (auto fits = check_construction_limits(edit.page); !fits)
        return std::unexpected(fits.error());
    // The edit names its page twice, in the saved record and in the view. Both ids must be present
    // and equal, so a caller that gives the page a new id has to change the view as well.
    const Json* view_id = member(edit.view, "id");
    const Json* page_id = member(edit.page, "id");
    if (view_id == nullptr || page_id == nullptr || *view_id != *page_id)
        return std::unexpected(page_configuration_changed_error());
    // Both directions are written out before anything is staged, so a change whose undo record
    // would break the size limit is refused now rather than when it is undone.
    Json forward = edit_to_json(edit);
    Json inverse = edit_to_json(edit.inverse());
    if (auto sizes = check_recovery_record_sizes(forward, inverse, page_record_limit); !sizes)
        return std::unexpected(sizes.error());
    // The two JSON values are moved away here, so the size check has to come before this line. The
    // payload holds its own copy of the edit, because `edit` is only borrowed from the caller.
    Json summary = staged_summary(std::move(forward), std::move(inverse), page.to_string());
    return application::StagedChange{
        std::move(summary), application::Payload::of(std::make_shared<const StagedPageEdit>(
                                StagedPageEdit{.edit = edit, .library = std::move(library)}))};
}

// ---- remove and duplicate ----

// What both find before they change anything: the published revision, the page order, the
// target's saved record and its published view.
struct PublishedTarget {
    WorkspacePages pages;
    // Index of the target in pages.order; it stays right only while that order is unchanged, so
    // callers edit a copy of the order.
    std::size_t position = 0;
    Json record;
    Json view;
};

// Takes the request by value because decoding moves its arguments out. Checks run from the general
// to the specific: published revision, admitted revision, arguments, the arguments' revision, then
// the target itself. The first failure is returned and nothing has been changed by then.
template <class Arguments>
std::expected<std::pair<Arguments, PublishedTarget>, ApplicationError> read_target(
    const Json& workspace, MutationRequest request) {
    auto revision = published_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    // A request without an admitted revision skips this check and relies on the one in its
    // arguments. Being ahead of the decoding, it reports a stale call as a conflict even when the
    // arguments are malformed too.
    if (request.expected_revision && *request.expected_revision != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(*request.expected_revision, *revision));
    auto arguments = application::decode_operation_arguments<application::Record<Arguments>>(
        std::move(request.arguments));
    if (!arguments)
        return std::unexpected(arguments.error());
    if (arguments->expected_revision != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(arguments->expected_revision, *revision));
    auto pages = read_workspace_pages(workspace);
    if (!pages)
        return std::unexpected(pages.error());
    // The index is looked up before `pages` is moved into the result; being a plain number, it
    // stays valid after the move.
    auto position = position_of(pages->order, arguments->target);
    if (!position)
        return page_configuration_unpublished();
    auto record = published_page_record(workspace, arguments->target);
    if (!record)
        return std::unexpected(record.error());
    auto view = published_page_view(workspace, arguments->target);
    if (!view)
        return std::unexpected(view.error());
    return std::pair{std::move(*arguments), PublishedTarget{.pages = std::move(*pages),
                                                            .position = *position,
                                                            .record = std::move(*record),
                                                            .view = std::move(*view)}};
}

// An edit with `insert` false and no replacement means removal. It still carries the whole record
// and view, because its inverse is an insertion that must bring the page back from them.
ChangeOutcome prepare_remove(const Json& workspace, MutationRequest request) {
    auto read = read_target<pg::Remove>(workspace, std::move(request));
    if (!read)
        return std::unexpected(read.error());
    auto& [arguments, target] = *read;
    // Besides keeping one page for the user, this guarantees that after_order is not empty below,
    // so `size() - 1` cannot wrap around.
    if (target.pages.order.size() < 2)
        return std::unexpected(
            ApplicationError::invalid_arguments("Keep at least one analysis page."));
    Edit edit{.page = std::move(target.record),
              .view = std::move(target.view),
              .insert = false,
              .before_order = target.pages.order,
              .after_order = target.pages.order,
              .before_active = target.pages.active,
              .after_active = target.pages.active};
    // after_order began as a copy of the published order, so the target's index still fits it and
    // before_order keeps the full list for undo.
    edit.after_order.erase(edit.after_order.begin() + static_cast<std::ptrdiff_t>(target.position));
    // Only removing the active page moves the selection: to the page that slides into its place,
    // or to the new last page. With [A, B, C], removing active B (1) selects C at index 1;
    // removing active C (2) gives min(2, 1) = 1, which is B.
    if (target.pages.active == arguments.target)
        edit.after_active =
            edit.after_order[std::min(target.position, edit.after_order.size() - 1)];
    return stage(edit, arguments.target);
}

// Builds the copy from the published record and view, not from anything the caller sends; the
// arguments only choose the name and whether the copy becomes active. The source page is left as
// it is.
ChangeOutcome prepare_duplicate(const Json& workspace, MutationRequest request) {
    auto read = read_target<rc::DuplicatePage>(workspace, std::move(request));
    if (!read)
        return std::unexpected(read.error());
    auto& [arguments, target] = *read;
    // Refused at the limit already, since one page is about to be added.
    if (target.pages.order.size() >= max_workspace_pages)
        return std::unexpected(page_limit_error("The page command capacity is full."));
    // A default name goes through the same validity check as a given one, so a duplicate can fail
    // on its name even if the caller gave none.
    const std::string name = arguments.name.value_or(default_duplicate_name(target.record));
    if (!application::records::workspace::is_valid_page_name(name))
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use a nonempty page name of at most 256 bytes without control characters."));
    IdentityMap identities;
    // `identities` records which new id stands for which old one. The view is remapped from it
    // below, so this call has to come first and both must use the same map.
    Json copy = root::with_fresh_identities(target.record, identities);
    copy["name"] = name;
    auto id = decode_uuid(copy["id"]);
    if (!id)
        return std::unexpected(id.error());
    // stage refuses an edit whose page and view ids differ, so the view must follow the copy to
    // its new ids.
    if (auto remapped = remap_published_page_ids(target.view, identities); !remapped)
        return std::unexpected(remapped.error());
    // The name is held in both the record and the view, so the new one is written to each.
    target.view["name"] = name;
    Edit edit{.page = std::move(copy),
              .view = std::move(target.view),
              .insert = true,
              .before_order = target.pages.order,
              .after_order = target.pages.order,
              .before_active = target.pages.active,
              .after_active = arguments.activate ? std::optional<Uuid>(*id) : target.pages.active};
    // The copy goes directly after its source: duplicating A at position 0 in [A, B] inserts at 1
    // and gives [A, copy, B]. For the last page the offset equals the size, which appends.
    edit.after_order.insert(
        edit.after_order.begin() + static_cast<std::ptrdiff_t>(target.position + 1), *id);
    return stage(edit, *id);
}

// ---- load and replace ----

// Older pages listed plots only; a page holds them as plot rows and saves them so.
void take_plots_as_rows(PersistedTelemetryPage& record) {
    // Existing rows are left alone, and a page with neither rows nor plots stays empty.
    if (!record.rows.empty() || record.plots.empty())
        return;
    // Each plot gets a row of its own, so plots p and q become the rows [p] and [q] in the same
    // order. The old list is then cleared so that the record does not hold both forms.
    for (auto& plot : record.plots)
        record.rows.push_back({std::move(plot)});
    record.plots.clear();
}

// A saved configuration read as a page: within the size limit, named (the given name wins over
// the configuration's own), one kind of row list, its column shared out and its plots as rows,
// within the page limits, and in the saved record's normal form.
std::expected<Json, ApplicationError> import_configuration(const Json& given,
                                                           const std::optional<std::string>& name,
                                                           bool fresh_identities) {
    // Measured on the configuration as given, before it is copied or decoded, so an oversized one
    // costs no further work.
    if (given.dump().size() > page_model_byte_limit)
        return std::unexpected(
            page_limit_error("Result exceeds the response limit; paginate or narrow the request."));
    Json configuration = given;
    if (name && configuration.is_object())
        configuration["name"] = *name;
    // A value that is not an object skips both name steps on purpose of order: it reaches the
    // decoder below, whose error is the one returned.
    if (configuration.is_object() &&
        !(configuration.contains("name") && configuration["name"].is_string()))
        return std::unexpected(ApplicationError::invalid_arguments("A page needs a name."));
    auto record = decode_persisted_telemetry_page(configuration);
    if (!record)
        return std::unexpected(record.error());
    // Must run before the plots are turned into rows, because afterwards a page that came with
    // both lists could no longer be told apart by this test.
    if (!record->rows.empty() && !record->plots.empty())
        return std::unexpected(ApplicationError::invalid_arguments(
            "A page cannot contain both legacy plots and rows."));
    // The page shares out its column and takes older pages' plots as its rows; what is
    // recorded for undo and redo is the page as it will then stand.
    share_out_column(record->column);
    take_plots_as_rows(*record);
    auto written = persisted_page_to_json(*record);
    if (!written)
        return std::unexpected(written.error());
    // Loaded and composed pages get new ids, so the same configuration can be loaded twice without
    // two pages sharing an id. A replacement keeps the ids it was given, and prepare_replace
    // checks them afterwards.
    Json page = fresh_identities ? root::with_fresh_identities(std::move(*written)) : *written;
    if (name)
        page["name"] = *name;
    if (auto checked = check_imported_rows(page, fresh_identities); !checked)
        return std::unexpected(checked.error());
    // The page is decoded and written once more so that what is returned is exactly the codec's
    // own output. Recovery compares saved records for equality, and a record in another form could
    // differ without any real change.
    auto decoded = decode_persisted_telemetry_page(page);
    if (!decoded)
        return std::unexpected(decoded.error());
    auto normal = persisted_page_to_json(*decoded);
    if (!normal)
        return std::unexpected(normal.error());
    // The structure check runs on the normal form, the one that will be recorded, rather than on
    // the configuration as received.
    if (auto checked = check_page_structure(*normal); !checked)
        return std::unexpected(checked.error());
    return normal;
}

// The published view of a page not yet live: what the page list shows of it; its layout items
// are published once the page is built.
Json view_of_new_page(const Json& record) {
    // `record` is const, so indexing cannot add a missing key: `id` and `name` must be present. A
    // `rows` that is missing or not an array counts as 0, and a new page starts with nothing
    // expanded.
    const Json* rows = member(record, "rows");
    return {{"id", record["id"]},
            {"name", record["name"]},
            {"rows", rows && rows->is_array() ? rows->size() : 0},
            {"expanded", nullptr}};
}

// The workspace's pages when a new page may join them: the arguments' revision is the
// published and the admitted one, and the workspace is below its page limit.
std::expected<WorkspacePages, ApplicationError> admit_new_page(const Json& workspace,
                                                               const MutationRequest& request) {
    // Only reads the request, leaving its arguments in place for the caller to decode afterwards.
    auto revision = published_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    // The revision is taken from the raw arguments ahead of full decoding, so a stale request is
    // reported as a conflict before other faults in its arguments.
    const Json* expected = member(request.arguments, "expected_revision");
    auto expected_revision =
        expected ? application::read_u64(*expected) : std::unexpected(std::string());
    if (!expected_revision)
        return std::unexpected(
            ApplicationError::invalid_arguments("expected_revision is required."));
    // Both revisions have to match the published one: with 7 published, arguments naming 6 are
    // refused even if the call was admitted at 7. Without an admitted revision the second test
    // repeats the first.
    if (*expected_revision != *revision ||
        admitted_revision(request, *expected_revision) != *revision)
        return std::unexpected(ApplicationError::revision_conflict(*expected_revision, *revision));
    auto pages = read_workspace_pages(workspace);
    if (!pages)
        return std::unexpected(pages.error());
    if (pages->order.size() >= max_workspace_pages)
        return std::unexpected(page_limit_error("The page command capacity is full."));
    return pages;
}

// A saved configuration inserted as a new page with fresh identities at `index` (none: last).
ChangeOutcome stage_new_page(const WorkspacePages& pages, const Json& configuration,
                             const std::optional<std::string>& name,
                             std::optional<std::uint64_t> index, bool activate,
                             LibraryScripts library = nullptr) {
    // An index equal to the page count is valid and appends, the same as giving none. With three
    // pages, 0 to 3 are accepted and 4 is refused. Checking this ahead of the import also keeps
    // the insert offset below within range.
    const std::size_t position = index.value_or(pages.order.size());
    if (position > pages.order.size())
        return std::unexpected(
            ApplicationError::invalid_arguments("Page insertion index is invalid."));
    auto record = import_configuration(configuration, name, true);
    if (!record)
        return std::unexpected(record.error());
    // The id can be read only after the import, which has just assigned it; the id in the caller's
    // configuration is not the page's.
    auto id = decode_uuid((*record)["id"]);
    if (!id)
        return std::unexpected(id.error());
    // Carries no replacement, so the inverse of this edit is a plain removal of the new page.
    // Without `activate` the selection is the same on both sides.
    Edit edit{.page = *record,
              .view = view_of_new_page(*record),
              .insert = true,
              .before_order = pages.order,
              .after_order = pages.order,
              .before_active = pages.active,
              .after_active = activate ? std::optional<Uuid>(*id) : pages.active};
    edit.after_order.insert(edit.after_order.begin() + static_cast<std::ptrdiff_t>(position), *id);
    return stage(edit, *id, std::move(library));
}

// Admission must come before decoding, because decoding moves the arguments out of the request and
// admit_new_page still reads the revision from them.
ChangeOutcome prepare_load(const Json& workspace, MutationRequest request) {
    auto pages = admit_new_page(workspace, request);
    if (!pages)
        return std::unexpected(pages.error());
    auto arguments = application::decode_operation_arguments<application::Record<rc::LoadPage>>(
        std::move(request.arguments));
    if (!arguments)
        return std::unexpected(arguments.error());
    return stage_new_page(*pages, arguments->configuration, arguments->name, arguments->index,
                          arguments->activate);
}

// Needs the whole snapshot, since composing reads the published script library as well as the
// workspace. The composed document then takes the same path as a loaded one, including the import
// checks and fresh identities.
ChangeOutcome prepare_compose(const application::PublishedSnapshot& snapshot,
                              MutationRequest request) {
    auto pages = admit_new_page(snapshot.document("workspace"), request);
    if (!pages)
        return std::unexpected(pages.error());
    auto arguments =
        application::decode_operation_arguments<application::Record<root::ComposePage>>(
            std::move(request.arguments));
    if (!arguments)
        return std::unexpected(arguments.error());
    auto composed =
        root::compose_page_configuration(*arguments, published_script_library(snapshot));
    if (!composed)
        return std::unexpected(composed.error());
    // The library travels with the staged edit only when the composed page uses its scripts;
    // otherwise the edit carries null.
    LibraryScripts library =
        composed->uses_library_scripts ? published_script_library(snapshot) : nullptr;
    // No name is passed separately, so the composed document must contain one or the import
    // refuses it.
    return stage_new_page(*pages, composed->document, std::nullopt, arguments->index,
                          arguments->activate, std::move(library));
}

// The replacement's view: the current one under the new name and row count, its expanded item
// kept while that object survives.
Json replacement_view(const Json& current, const Json& record) {
    // Starting from the current view keeps its id and every other member not set below. stage
    // compares that id with the record's, so a replacement under another id would be refused.
    Json view = current;
    view["name"] = record["name"];
    const Json* rows = member(record, "rows");
    view["rows"] = rows && rows->is_array() ? rows->size() : 0;
    const Json* expanded = member(current, "expanded");
    // An expanded item that the new page no longer holds is cleared, so the view does not point at
    // an object that is gone.
    if (expanded && expanded->is_string() &&
        !page_holds_object(record, expanded->get<std::string>()))
        view["expanded"] = nullptr;
    return view;
}

// Decodes first, because the revision to compare is in the arguments. Only those are moved out, so
// the admitted revision can still be read from the request. Page order and active page are the
// same on both sides of the edit.
ChangeOutcome prepare_replace(const Json& workspace, MutationRequest request) {
    auto arguments = application::decode_operation_arguments<application::Record<rc::ReplacePage>>(
        std::move(request.arguments));
    if (!arguments)
        return std::unexpected(arguments.error());
    auto revision = published_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    if (arguments->expected_revision != *revision ||
        admitted_revision(request, arguments->expected_revision) != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(arguments->expected_revision, *revision));
    auto pages = read_workspace_pages(workspace);
    if (!pages)
        return std::unexpected(pages.error());
    auto current = published_page_record(workspace, arguments->target);
    if (!current)
        return std::unexpected(current.error());
    auto view = published_page_view(workspace, arguments->target);
    if (!view)
        return std::unexpected(view.error());
    // The page keeps the ids and the name found in the configuration, so it stays the same page to
    // whatever refers to it.
    auto record = import_configuration(arguments->configuration, std::nullopt, false);
    if (!record)
        return std::unexpected(record.error());
    // The ids come from the caller here instead of being newly made, so they are checked against
    // the workspace and the page being replaced before an edit is built.
    if (auto kept =
            validate_replacement_identities(workspace, arguments->target, *record, *current);
        !kept)
        return std::unexpected(kept.error());
    // The fields are initialised in the order written: replacement_view reads the current view
    // before the last field moves it away, so the two must not be swapped. The old page and view
    // are kept as the replacement, from which the inverse restores them.
    Edit edit{.page = *record,
              .view = replacement_view(*view, *record),
              .insert = false,
              .before_order = pages->order,
              .after_order = pages->order,
              .before_active = pages->active,
              .after_active = pages->active,
              .replacement = PreviousPage{.page = std::move(*current), .view = std::move(*view)}};
    return stage(edit, arguments->target);
}

// ---- undo and redo ----

std::optional<Uuid> view_expanded(const Json& view) {
    // A missing, null or unreadable `expanded` all come out as nullopt, so they compare as equal:
    // nothing is expanded.
    const Json* expanded = member(view, "expanded");
    auto id = decode_optional_uuid(expanded ? *expanded : Json());
    return id ? *id : std::nullopt;
}

// The page stands as the recorded edit expects it: its saved record and its expanded item.
std::expected<void, ApplicationError> page_as_recorded(const Json& workspace, const Uuid& page,
                                                       const Json& record, const Json& view) {
    auto current = published_page_record(workspace, page);
    if (!current)
        return std::unexpected(current.error());
    auto current_view = published_page_view(workspace, page);
    if (!current_view)
        return std::unexpected(current_view.error());
    // The saved record must match in full, but of the view only the expanded item counts. A
    // difference in, say, its row count does not block recovery.
    if (*current != record || view_expanded(*current_view) != view_expanded(view))
        return page_configuration_changed();
    return {};
}

// Serves undo and redo alike, because the recorded edit already points in the direction to apply:
// its before side is what must be published now. What else is checked depends on whether it
// inserts, removes or replaces a page.
ChangeOutcome recover_edit(const Json& workspace, const Edit& edit) {
    auto pages = read_workspace_pages(workspace);
    if (!pages)
        return std::unexpected(pages.error());
    // Order and active page must match exactly. If the edit expects [A, B] and a page C has been
    // added since, recovery is refused, as applying after_order would drop C.
    if (pages->order != edit.before_order || pages->active != edit.before_active)
        return page_configuration_changed();
    // A page that is not an object or has no id is decoded as null, so the failure comes back as
    // an error instead of indexing a missing key.
    auto page =
        decode_uuid(edit.page.is_object() && edit.page.contains("id") ? edit.page["id"] : Json());
    if (!page)
        return std::unexpected(page.error());
    // Insertion, such as undoing a removal: the page must not be listed yet and there must be room
    // for one more.
    if (!edit.replacement && edit.insert) {
        if (position_of(pages->order, *page) || pages->order.size() >= max_workspace_pages)
            return page_configuration_changed();
    } else if (!edit.replacement) {
        // Removal, such as undoing a load: it keeps at least one page, as prepare_remove does, and
        // the page must still be as recorded, so later changes to it are not thrown away.
        if (pages->order.size() < 2)
            return page_configuration_changed();
        if (auto same = page_as_recorded(workspace, *page, edit.page, edit.view); !same)
            return std::unexpected(same.error());
    } else {
        // For a replacement, the published page must equal the one stored in `replacement`, which
        // is the state this edit starts from; `edit.page` is what it changes to.
        if (auto same =
                page_as_recorded(workspace, *page, edit.replacement->page, edit.replacement->view);
            !same)
            return std::unexpected(same.error());
        if (auto kept = validate_replacement_identities(workspace, *page, edit.page,
                                                        edit.replacement->page);
            !kept)
            return std::unexpected(kept.error());
    }
    // The revision only has to be readable. Its value is not compared, because the checks above
    // decide whether the edit still fits.
    if (auto revision = published_revision(workspace); !revision)
        return std::unexpected(revision.error());
    return stage(edit, *page);
}

}  // namespace

// Adds the structural operations to those of the lifecycle. Every name must match the string
// tested in mutate or mutate_publication, and each schema comes from the same record type its
// prepare function decodes, so what is advertised and what is accepted stay in step.
application::FeatureDescriptor PageCommandsFeature::descriptor() const {
    application::FeatureDescriptor feature = lifecycle_.descriptor();
    feature.version = 5;
    feature.operations.push_back(structural_operation(
        "duplicate",
        "Duplicate a populated page with fresh identities, preserving plots, widgets, channels, "
        "settings and detector configuration. Preparation yields between entities and selected "
        "laps. Up to 10 rows, 16 views and 32 channels; larger pages return a bounded-work "
        "limitation.",
        application::Record<rc::DuplicatePage>::schema_type()));
    feature.operations.push_back(structural_operation(
        "remove",
        "Remove a page and retain its complete configuration for conflict-aware assistant "
        "recovery. Keep at least one page. Open settings and changed content prevent removal. "
        "Uses the same bounded construction limits as duplication.",
        application::Record<pg::Remove>::schema_type()));
    feature.operations.push_back(structural_operation(
        "load",
        "Load a saved page configuration as a new page with fresh identities. Validate all "
        "registered settings before staging plots and widgets. Existing pages are retained. Use "
        "layout_configuration.read_page to save a reusable configuration; limit 512 KiB, 10 "
        "rows, 16 views and 32 channels.",
        application::Record<rc::LoadPage>::schema_type()));
    feature.operations.push_back(structural_operation(
        "compose",
        "Create a complete analysis page atomically from ordered plots, axes, traces, registered "
        "widgets, page settings and event detectors. Feature-owned defaults and validators match "
        "the individual tools. No partial page is exposed; cancellation or a conflict discards "
        "private staging. One assistant recovery entry covers the entire page. Use widgets.kinds "
        "and feature settings schemas for partial settings. Limits: 10 rows, 16 views, 32 "
        "channels, 16 detectors. Omitted inputs use native defaults; script bindings require the "
        "exact library revision.",
        application::Record<root::ComposePage>::schema_type()));
    feature.operations.push_back(structural_operation(
        "replace",
        "Atomically apply an edited configuration to an existing page, including its plots, "
        "widgets, layout, settings and detectors. Read layout_configuration.read_page first, "
        "retain existing object IDs and assign fresh UUIDs to new objects. All validation and "
        "native construction finish before a single visible replacement; failure/cancellation "
        "leaves the page unchanged. Keeps page order, selection and surviving expansion. One "
        "conflict-aware recovery entry restores the previous configuration. Same construction "
        "limits as load; unrelated pages are retained.",
        application::Record<rc::ReplacePage>::schema_type()));
    return feature;
}

// Compose is taken out first because it needs the snapshot for its script library. The others get
// a document prepared with the saved records, which duplicate, remove and replace look up.
ChangeOutcome PageCommandsFeature::mutate(const application::PublishedSnapshot& snapshot,
                                          MutationRequest request) const {
    if (request.operation == "compose")
        return prepare_compose(snapshot, std::move(request));
    return mutate_publication(workspace_with_records(snapshot), std::move(request));
}

// A name not matched here goes to the lifecycle, and that includes `compose`, which is handled
// only when the call comes through mutate.
ChangeOutcome PageCommandsFeature::mutate_publication(const Json& document,
                                                      MutationRequest request) const {
    if (request.operation == "remove")
        return prepare_remove(document, std::move(request));
    if (request.operation == "duplicate")
        return prepare_duplicate(document, std::move(request));
    if (request.operation == "load")
        return prepare_load(document, std::move(request));
    if (request.operation == "replace")
        return prepare_replace(document, std::move(request));
    return lifecycle_.mutate_publication(document, std::move(request));
}

// The kind of record is told from its `view` member before anything is moved, so the lifecycle
// receives its own records whole.
ChangeOutcome PageCommandsFeature::recover_publication(const Json& document,
                                                       application::RecoveryRecord record) const {
    // A page edit always carries the page's view; the lifecycle's own changes never do.
    if (member(record.recorded, "view") == nullptr)
        return lifecycle_.recover_publication(document, std::move(record));
    auto edit = decode_edit(std::move(record.recorded));
    if (!edit)
        return std::unexpected(edit.error());
    return recover_edit(document, *edit);
}

}  // namespace kelvanor::desk::structural
