/*
 * Declares the records for which page is shown, which plot or widget fills it, and the steps that
 * change this. State holds the pages, and each page reuses layout::LayoutItem, so a change to that
 * spec also changes what is published here. ViewChange stores both sides of a step, which lets it
 * be reversed by exchanging them. Only Target, the command, leaves the unknown-key policy at its
 * default.
 */
#include "kelvanor-application/records/navigation/navigation_records.hpp"

namespace kelvanor::application::records::navigation {

// No value in expanded means that the page shows its full layout. That field is defaulted, while
// items is Optional without being defaulted.
const RecordSpec<Page>& Page::spec() {
    static const auto spec = declare_record<Page>(
        {.name = "Page",
         .identity = "kelvanor_application::navigation::Page",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Page::id, kinds::UuidText>(
             "id", {.description = "the page's persistent identity"}),
         application::field<&Page::expanded, kinds::Optional<kinds::UuidText>>(
             "expanded",
             {.defaulted = true,
              .description = "the plot or widget that is expanded to fill the page, if any"}),
         application::field<&Page::items, kinds::Optional<kinds::List<Record<layout::LayoutItem>>>>(
             "items", {.description = "the page's layout items"})});
    return spec;
}

// The active page is given by id and not by its position in pages, so a new page order does not
// affect it.
const RecordSpec<State>& State::spec() {
    static const auto spec = declare_record<State>(
        {.name = "State",
         .identity = "kelvanor_application::navigation::State",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&State::revision, kinds::U64>(
             "revision", {.description = "the workspace revision of the published view"}),
         application::field<&State::pages, kinds::List<Record<Page>>>(
             "pages", {.description = "every page with its expanded item and layout items"}),
         application::field<&State::active_page, kinds::Optional<kinds::UuidText>>(
             "active_page", {.description = "the page shown; no value when none is"})});
    return spec;
}

// A missing before or after is a real state, the full layout, and does not mean unknown. Expanding
// a plot on the page already active gives no value in before, the plot's id in after, and that
// page's id in both active fields.
const RecordSpec<ViewChange>& ViewChange::spec() {
    static const auto spec = declare_record<ViewChange>(
        {.name = "ViewChange",
         .identity = "kelvanor_application::navigation::ViewChange",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&ViewChange::page, kinds::UuidText>(
             "page", {.description = "the page whose view the step changed"}),
         application::field<&ViewChange::before, kinds::Optional<kinds::UuidText>>(
             "before", {.description = "the plot or widget expanded in that page before the step; "
                                       "no value: full layout"}),
         application::field<&ViewChange::after, kinds::Optional<kinds::UuidText>>(
             "after", {.description = "the plot or widget expanded in that page after the step; no "
                                      "value: full layout"}),
         application::field<&ViewChange::before_active, kinds::Optional<kinds::UuidText>>(
             "before_active", {.description = "the active page before the step"}),
         application::field<&ViewChange::after_active, kinds::Optional<kinds::UuidText>>(
             "after_active", {.description = "the active page after the step"})});
    return spec;
}

// The same field takes different ids by operation: to undo the expansion of a plot, collapse needs
// the id of its page, not the plot's.
const RecordSpec<Target>& Target::spec() {
    static const auto spec = declare_record<Target>(
        {.name = "Target", .identity = "kelvanor_application::navigation::Target"},
        {application::field<&Target::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the revision against which the navigation was prepared"}),
         application::field<&Target::target, kinds::UuidText>(
             "target",
             {.description = "stable identity of the plot or widget to expand (`expand`), or of "
                             "the page whose full layout is restored (`collapse`)"})});
    return spec;
}

}  // namespace kelvanor::application::records::navigation
