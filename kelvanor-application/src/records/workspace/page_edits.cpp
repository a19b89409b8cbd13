/*
 * Describes the stored form of history edits: four records, each with a before and an after,
 * joined by PageEdit into one union tagged by kind. As both sides of a record have the same type,
 * an edit is reversed by swapping them. The descriptions skip unknown keys, so an edit that
 * carries additional keys can still be read.
 */
#include "kelvanor-application/records/workspace/page_edits.hpp"

namespace kelvanor::application::records::workspace {

// Neither side is marked to be omitted when it has no value, unlike the optional settings in
// PageSettingsPatch.
const RecordSpec<SelectEdit>& SelectEdit::spec() {
    static const auto spec = declare_record<SelectEdit>(
        {.name = "Select",
         .identity = "kelvanor_application::workspace::PageEdit::Select",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "PageEdit"},
        {application::field<&SelectEdit::before, kinds::Optional<kinds::UuidText>>(
             "before",
             {.description =
                  "the page that was active before the action; no value when no page was active"}),
         application::field<&SelectEdit::after, kinds::Optional<kinds::UuidText>>(
             "after", {.description = "the page that is active after the action"})});
    return spec;
}

// The old name serves two ends: check_edit compares it with the page's present name to notice a
// later rename, and the reversed edit writes it back.
const RecordSpec<RenameEdit>& RenameEdit::spec() {
    static const auto spec = declare_record<RenameEdit>(
        {.name = "Rename",
         .identity = "kelvanor_application::workspace::PageEdit::Rename",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "PageEdit"},
        {application::field<&RenameEdit::target, kinds::UuidText>(
             "target", {.description = "stable identity of the page whose name changed"}),
         application::field<&RenameEdit::before, kinds::Text>(
             "before", {.description = "the page's name before the action"}),
         application::field<&RenameEdit::after, kinds::Text>(
             "after", {.description = "the page's name after the action"})});
    return spec;
}

// Holds complete orders rather than moves. Bringing the last of A, B, C to the front gives before
// A, B, C and after C, A, B, and the whole of before must match the workspace when the edit is
// applied.
const RecordSpec<ReorderEdit>& ReorderEdit::spec() {
    static const auto spec = declare_record<ReorderEdit>(
        {.name = "Reorder",
         .identity = "kelvanor_application::workspace::PageEdit::Reorder",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "PageEdit"},
        {application::field<&ReorderEdit::before, kinds::List<kinds::UuidText>>(
             "before",
             {.description = "the identities of all pages, in their order before the action"}),
         application::field<&ReorderEdit::after, kinds::List<kinds::UuidText>>(
             "after", {.description = "the same identities, in their order after the action"})});
    return spec;
}

// Both patches must have values for the same settings. Otherwise the reversed edit would write a
// setting it had not compared, or compare one it does not write.
const RecordSpec<ConfigureEdit>& ConfigureEdit::spec() {
    static const auto spec = declare_record<ConfigureEdit>(
        {.name = "Configure",
         .identity = "kelvanor_application::workspace::PageEdit::Configure",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "PageEdit"},
        {application::field<&ConfigureEdit::target, kinds::UuidText>(
             "target", {.description = "stable identity of the page whose settings changed"}),
         application::field<&ConfigureEdit::before, Record<PageSettingsPatch>>(
             "before", {.description = "the values before the action of exactly the settings that "
                                       "the action changed; every other setting has no value"}),
         application::field<&ConfigureEdit::after, Record<PageSettingsPatch>>(
             "after", {.description = "the values after the action of the same settings"})});
    return spec;
}

// The numbers must follow the order of types in Alternatives. The size recorded for a history
// entry is measured on text written through this description, so longer keys or tags raise it.
const TaggedEnumSpec<PageEdit::Alternatives>& PageEdit::spec() {
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "PageEdit",
         .identity = "kelvanor_application::workspace::PageEdit",
         .tag = "kind",
         .unknown_keys = UnknownKeys::skip,
         .variants = {tagged_variant<Alternatives, 0>("select"),
                      tagged_variant<Alternatives, 1>("rename"),
                      tagged_variant<Alternatives, 2>("reorder"),
                      tagged_variant<Alternatives, 3>("configure")}});
    return spec;
}

}  // namespace kelvanor::application::records::workspace
