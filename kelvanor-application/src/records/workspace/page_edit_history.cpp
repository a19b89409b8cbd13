/*
 * Turns the difference between two workspace states into a list of small edits and replays such a
 * list on a state that still matches it. build_page_edits makes the forward list,
 * record_page_edits adds its mirror image for going back, and apply_page_edits runs either one.
 * Each kind of edit has a check_edit and an apply_edit overload, chosen by std::visit. The checks
 * all run before a copy is altered, so a refused list leaves no partial result.
 */
#include "kelvanor-application/records/workspace/page_edit_history.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application::records::workspace {
namespace {

// Counted in bytes, not characters: 128 two-byte letters fill it. The error text in check_edit
// repeats the number, so both must change together.
constexpr std::size_t longest_page_name = 256;
constexpr float widest_column_rems = 4096.0f;

// Takes the place of the conflict from check_edit when the purpose is commit.
ApplicationError changed_or_edited_page() {
    return ApplicationError::make(ErrorCode::conflict,
                                  "A page changed or is being edited. Inspect it before retrying.");
}

ApplicationError changed_page() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "The affected page changed after this assistant action. Its recovery was not applied.");
}

const PageState* find_page(const WorkspaceState& state, const Uuid& id) {
    for (const auto& page : state.pages) {
        if (page.id == id) {
            return &page;
        }
    }
    return nullptr;
}

// The pointer leads into state.pages and becomes invalid once that vector is replaced.
PageState* find_page(WorkspaceState& state, const Uuid& id) {
    for (auto& page : state.pages) {
        if (page.id == id) {
            return &page;
        }
    }
    return nullptr;
}

std::vector<Uuid> page_order(const WorkspaceState& state) {
    std::vector<Uuid> order;
    for (const auto& page : state.pages) {
        order.push_back(page.id);
    }
    return order;
}

// Widths compare as 32-bit floats; a value that is not a number always differs.
bool same_widths(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    for (std::size_t i = 0; i < 3; ++i) {
        // There is no tolerance: 20.0 and the next float above it count as different.
        if (std::isnan(a[i]) || std::isnan(b[i]) || a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The settings that differ, as the two patches of a configure edit.
std::optional<ConfigureEdit> settings_edit(const PageState& before, const PageState& after) {
    // Both patches start empty, and a setting enters both or neither, so swapping them gives a
    // well-formed reverse edit.
    ConfigureEdit edit{.target = before.id};
    const auto& b = before.settings;
    const auto& a = after.settings;
    bool differs = false;
    if (!same_widths(b.column_widths_rems, a.column_widths_rems)) {
        edit.before.column_widths_rems = b.column_widths_rems;
        edit.after.column_widths_rems = a.column_widths_rems;
        differs = true;
    }
    // The two member pointers must name the same setting. A mixed pair would still compile,
    // because the switches all have the same type.
    auto flag = [&](bool PageSettings::*setting, std::optional<bool> PageSettingsPatch::*patch) {
        if (b.*setting != a.*setting) {
            edit.before.*patch = b.*setting;
            edit.after.*patch = a.*setting;
            differs = true;
        }
    };
    flag(&PageSettings::files_collapsed, &PageSettingsPatch::files_collapsed);
    flag(&PageSettings::video_collapsed, &PageSettingsPatch::video_collapsed);
    flag(&PageSettings::show_sectors, &PageSettingsPatch::show_sectors);
    return differs ? std::optional<ConfigureEdit>(edit) : std::nullopt;
}

// No value passes, because such a patch leaves the widths alone. A width of 4096 passes too, while
// 0, a negative number, NaN or infinity is refused.
bool valid_widths(const std::optional<std::array<float, 3>>& widths) {
    if (!widths) {
        return true;
    }
    return std::all_of(widths->begin(), widths->end(), [](float w) {
        return std::isfinite(w) && w > 0.0f && w <= widest_column_rems;
    });
}

// Every setting the patch holds equals the page's current one.
bool settings_match(const PageSettings& current, const PageSettingsPatch& expected) {
    // Settings without an expected value are not compared, so a later change to video_collapsed
    // does not block an edit that only touched files_collapsed.
    if (expected.column_widths_rems &&
        !same_widths(*expected.column_widths_rems, current.column_widths_rems)) {
        return false;
    }
    return (!expected.files_collapsed || *expected.files_collapsed == current.files_collapsed) &&
           (!expected.video_collapsed || *expected.video_collapsed == current.video_collapsed) &&
           (!expected.show_sectors || *expected.show_sectors == current.show_sectors);
}

// value_or tests for presence, not truth, so a patch value of false does overwrite true.
void apply_patch(PageSettings& settings, const PageSettingsPatch& patch) {
    settings.column_widths_rems = patch.column_widths_rems.value_or(settings.column_widths_rems);
    settings.files_collapsed = patch.files_collapsed.value_or(settings.files_collapsed);
    settings.video_collapsed = patch.video_collapsed.value_or(settings.video_collapsed);
    settings.show_sectors = patch.show_sectors.value_or(settings.show_sectors);
}

// Takes copies, since sorting would destroy the orders themselves. Repeats count: A, A, B does not
// equal A, B, B.
bool same_identities(std::vector<Uuid> a, std::vector<Uuid> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

std::expected<void, ApplicationError> check_edit(const WorkspaceState& current,
                                                 const SelectEdit& edit) {
    if (current.active_page != edit.before || !edit.after ||
        find_page(current, *edit.after) == nullptr) {
        return std::unexpected(changed_page());
    }
    return {};
}

std::expected<void, ApplicationError> check_edit(const WorkspaceState& current,
                                                 const RenameEdit& edit) {
    // Tested before the page lookup, so a bad name is reported as invalid_arguments even if the
    // page is gone as well.
    if (!is_valid_page_name(edit.after)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Use a nonempty page name of at most 256 bytes without control characters."));
    }
    const PageState* page = find_page(current, edit.target);
    if (page == nullptr || page->name != edit.before) {
        return std::unexpected(changed_page());
    }
    return {};
}

std::expected<void, ApplicationError> check_edit(const WorkspaceState& current,
                                                 const ReorderEdit& edit) {
    // Equality with the current order shows that the identities in edit.before exist now. The
    // second test makes edit.after a permutation of them, which apply_edit relies on when it
    // dereferences find_page.
    if (page_order(current) != edit.before || !same_identities(edit.before, edit.after)) {
        return std::unexpected(changed_page());
    }
    return {};
}

std::expected<void, ApplicationError> check_edit(const WorkspaceState& current,
                                                 const ConfigureEdit& edit) {
    if (!valid_widths(edit.after.column_widths_rems)) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments,
                                   "Column widths must be finite, positive and at most 4096 rem."));
    }
    const PageState* page = find_page(current, edit.target);
    if (page == nullptr || !settings_match(page->settings, edit.before)) {
        return std::unexpected(changed_page());
    }
    return {};
}

void apply_edit(WorkspaceState& state, const SelectEdit& edit) {
    state.active_page = edit.after;
}

void apply_edit(WorkspaceState& state, const RenameEdit& edit) {
    // Dereferenced without a null test: check_edit has found the page, and no kind of edit drops
    // one from the copy.
    find_page(state, edit.target)->name = edit.after;
}

void apply_edit(WorkspaceState& state, const ReorderEdit& edit) {
    // Collects into a second list, because overwriting state.pages in place could lose pages that
    // are still to be looked up.
    std::vector<PageState> reordered;
    for (const auto& id : edit.after) {
        reordered.push_back(*find_page(state, id));
    }
    state.pages = std::move(reordered);
}

void apply_edit(WorkspaceState& state, const ConfigureEdit& edit) {
    apply_patch(find_page(state, edit.target)->settings, edit.after);
}

std::string list_text(const std::vector<PageEdit>& edits) {
    return ::kelvanor::telemetry::json::write_json(PageEdits::write(edits));
}

}  // namespace

bool valid_column_widths(const std::optional<std::array<float, 3>>& widths) {
    return valid_widths(widths);
}

bool is_valid_page_name(std::string_view name) {
    return name.size() <= longest_page_name && !telemetry::utf8::has_control_characters(name) &&
           !telemetry::utf8::is_blank(name);
}

// Expects the same pages in both states. An added or removed page gets no edit of its own but
// makes the orders differ, and check_edit refuses a reorder whose two sides name different pages.
std::vector<PageEdit> build_page_edits(const WorkspaceState& before, const WorkspaceState& after) {
    std::vector<PageEdit> edits;
    if (before.active_page != after.active_page) {
        edits.push_back({SelectEdit{before.active_page, after.active_page}});
    }
    for (const auto& page : before.pages) {
        const PageState* changed = find_page(after, page.id);
        if (changed == nullptr) {
            continue;
        }
        if (page.name != changed->name) {
            edits.push_back({RenameEdit{page.id, page.name, changed->name}});
        }
        if (auto configure = settings_edit(page, *changed)) {
            edits.push_back({std::move(*configure)});
        }
    }
    if (page_order(before) != page_order(after)) {
        edits.push_back({ReorderEdit{page_order(before), page_order(after)}});
    }
    return edits;
}

std::vector<PageEdit> reverse_page_edits(const std::vector<PageEdit>& edits) {
    std::vector<PageEdit> back;
    // Walks from the end, so select, rename, reorder becomes reorder, rename, select, each with
    // before and after swapped and the target kept.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        PageEdit edit = *it;
        std::visit([](auto& e) { std::swap(e.before, e.after); }, edit.value);
        back.push_back(std::move(edit));
    }
    return back;
}

PageEditEntry record_page_edits(std::vector<PageEdit> edits) {
    PageEditEntry entry;
    // Must come before the move in the next statement, which empties the source list.
    entry.backward = reverse_page_edits(edits);
    entry.forward = std::move(edits);
    entry.size_bytes = list_text(entry.forward).size() + list_text(entry.backward).size();
    return entry;
}

std::expected<WorkspaceState, ApplicationError> apply_page_edits(const WorkspaceState& current,
                                                                 const std::vector<PageEdit>& edits,
                                                                 PageEditPurpose purpose) {
    // Each edit is compared with current, not with the result of earlier edits. Renaming one page
    // from A to B and then from B to C in one list would thus fail at the second edit;
    // build_page_edits emits one rename per page.
    for (const auto& edit : edits) {
        auto checked =
            std::visit([&](const auto& e) { return check_edit(current, e); }, edit.value);
        if (!checked && checked.error().code == ErrorCode::conflict &&
            purpose == PageEditPurpose::commit) {
            return std::unexpected(changed_or_edited_page());
        }
        if (!checked) {
            return std::unexpected(checked.error());
        }
    }
    // The copy keeps the revision of current; no edit advances it.
    WorkspaceState next = current;
    for (const auto& edit : edits) {
        std::visit([&](const auto& e) { apply_edit(next, e); }, edit.value);
    }
    return next;
}

}  // namespace kelvanor::application::records::workspace
