/*
 * Turns expand and collapse requests into staged view changes, and checks recorded changes before
 * staging them again. A mutation decodes the document, compares revisions, finds the page
 * concerned and builds a change holding the expanded object and active page before and after.
 * Recovery takes that change from a record instead and stages it only if the view still matches
 * its starting side. Both paths end in the same staging helper, which writes the change with its
 * inverse; the document passed in is never edited here.
 */
#include "kelvanor-application/features/navigation_feature.hpp"

#include <algorithm>

#include "call_revision.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/navigation/view_recovery.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

namespace nv = records::navigation;
namespace ly = records::layout;

constexpr std::string_view feature_id = "navigation";
constexpr std::size_t navigation_page_limit = 128;

ApplicationError unavailable_target() {
    return ApplicationError::make(ErrorCode::not_found,
                                  "The requested page, plot or widget is unavailable.");
}

ApplicationError view_changed() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "The current view changed after this action; recovery was not applied.");
}

// Rows of widgets, axes and traces are parts of a plot or row, never focused alone.
bool is_focusable(ly::LayoutKind kind) {
    return kind != ly::LayoutKind::widget_row && kind != ly::LayoutKind::axis &&
           kind != ly::LayoutKind::trace;
}

// A page without published items holds nothing, so the optional is tested before it is
// dereferenced. An id that matches an axis, trace or widget row also counts as not held.
bool holds_focusable(const nv::Page& page, const Uuid& id) {
    return page.items &&
           std::any_of(page.items->begin(), page.items->end(), [&](const ly::LayoutItem& item) {
               return item.id == id && is_focusable(item.kind);
           });
}

// The result points into state.pages, so it is valid only while that state lives and its page list
// is unchanged. Null means no page has the id.
const nv::Page* find_page(const nv::State& state, const Uuid& id) {
    const auto found = std::find_if(state.pages.begin(), state.pages.end(),
                                    [&](const nv::Page& page) { return page.id == id; });
    return found == state.pages.end() ? nullptr : &*found;
}

// The page an operation concerns: the holder of the focusable object to
// expand, or the page to collapse; either with its layout published.
const nv::Page* concerned_page(const nv::State& state, std::string_view operation,
                               const Uuid& target) {
    for (const nv::Page& page : state.pages) {
        // The target means different things here: for "expand" it is the id of an item inside a
        // page, otherwise the id of the page itself. Any name other than "expand" takes the
        // collapse branch, so callers must reject unknown operations first.
        const bool matches = operation == "expand" ? holds_focusable(page, target)
                                                   : page.id == target && page.items.has_value();
        if (matches) {
            return &page;
        }
    }
    return nullptr;
}

StagedChange stage_navigation_command(const nv::ViewChange& change) {
    Json summary = Json::object();
    summary["forward"] = write_value<Record<nv::ViewChange>>(change);
    summary["inverse"] = write_value<Record<nv::ViewChange>>(nv::exchanged(change));
    // Adds the lengths of both compact JSON texts. The sum is taken before scope_page is added and
    // counts neither that field nor itself.
    summary["recovery_bytes"] = summary["forward"].dump().size() + summary["inverse"].dump().size();
    summary["scope_page"] = change.page.to_string();
    // The payload owns its own copy of the change, so it does not depend on the caller's object,
    // which may be a temporary.
    return StagedChange{std::move(summary),
                        Payload::of(std::make_shared<const nv::ViewChange>(change))};
}

std::expected<nv::State, ApplicationError> read_state(const Json& document) {
    auto state = decode_operation_arguments<Record<nv::State>>(Json(document));
    // 128 pages still pass and 129 are refused. A decoding error skips this test and is returned
    // as it is.
    if (state && state->pages.size() > navigation_page_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Workspace exceeds the bounded navigation capacity."));
    }
    return state;
}

// The recorded step still starts from what the view shows.
bool view_matches(const nv::State& state, const nv::ViewChange& change) {
    if (state.active_page != change.before_active) {
        return false;
    }
    const nv::Page* page = find_page(state, change.page);
    if (page == nullptr || page->expanded != change.before) {
        return false;
    }
    // An empty after is a collapse and needs no object. An expansion needs its object still on the
    // page and still focusable, since it may have been removed since the step was recorded.
    if (change.after && !holds_focusable(*page, *change.after)) {
        return false;
    }
    // The page to select must be named and must still exist; a change without one never matches.
    return change.after_active && find_page(state, *change.after_active) != nullptr;
}

}  // namespace

FeatureDescriptor NavigationFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Focus plots and widgets in an analysis page";
    feature.version = 1;
    const std::pair<const char*, const char*> rows[] = {
        {"expand",
         "Select the containing page and expand a plot or widget by its stable id. Preserve lap "
         "selection, cursor and live following."},
        {"collapse", "Restore the full layout of the target page and select that page."},
    };
    // Both operations get the same execution class and undo flag. A new row also needs a branch in
    // mutate_publication, which compares operation names itself.
    for (const auto& [name, description] : rows) {
        OperationDescriptor operation = register_table_operation(feature_id, name, description,
                                                                 ExecutionClass::bounded_ui_commit);
        operation.undoable = true;
        feature.operations.push_back(std::move(operation));
    }
    return feature;
}

Outcome NavigationFeature::read(const Json& document, Json) const {
    return document;
}

ChangeOutcome NavigationFeature::mutate_publication(const Json& document,
                                                    MutationRequest request) const {
    auto state = read_state(document);
    if (!state) {
        return std::unexpected(state.error());
    }
    // Taken while the request is still whole, because the next statement moves its arguments away.
    const auto requested = call_revision(request);
    auto target = decode_operation_arguments<Record<nv::Target>>(std::move(request.arguments));
    if (!target) {
        return std::unexpected(target.error());
    }
    // A revision found by call_revision takes precedence over the one in the arguments, but both
    // must equal the state's. With state revision 7, no call revision and 6 in the arguments,
    // accepted is 6 and the conflict reports 6 against 7.
    const std::uint64_t accepted = requested.value_or(target->expected_revision);
    if (target->expected_revision != state->revision || accepted != state->revision) {
        return std::unexpected(ApplicationError::revision_conflict(accepted, state->revision));
    }
    // Must come before concerned_page, which would treat an unknown name as a collapse.
    if (request.operation != "expand" && request.operation != "collapse") {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Unknown navigation operation."));
    }
    const nv::Page* page = concerned_page(*state, request.operation, target->target);
    if (page == nullptr) {
        return std::unexpected(unavailable_target());
    }
    // If plot A is expanded and B on the same page is requested, before is A and after is B; a
    // collapse leaves after empty. Either operation also selects the page, so the previously
    // active page is kept for the inverse.
    return stage_navigation_command(nv::ViewChange{
        .page = page->id,
        .before = page->expanded,
        .after = request.operation == "expand" ? std::optional(target->target) : std::nullopt,
        .before_active = state->active_page,
        .after_active = page->id,
    });
}

ChangeOutcome NavigationFeature::recover_publication(const Json& document,
                                                     RecoveryRecord record) const {
    // Only a new focus is bounded: the user may add pages past the limit, and
    // an undo or redo that still matches the view must not be refused for it.
    auto state = decode_operation_arguments<Record<nv::State>>(Json(document));
    if (!state) {
        return std::unexpected(state.error());
    }
    auto change = decode_operation_arguments<Record<nv::ViewChange>>(std::move(record.recorded));
    if (!change) {
        return std::unexpected(change.error());
    }
    if (!view_matches(*state, *change)) {
        return std::unexpected(view_changed());
    }
    // Staging writes a fresh inverse as well, so a recovered step can itself be reversed.
    return stage_navigation_command(*change);
}

}  // namespace kelvanor::application
