#include "kelvanor-application/records/workspace/page_edits.hpp"

namespace kelvanor::application::records::workspace {

const RecordSpec<SelectEdit>& SelectEdit::spec() {
    static const auto spec = declare_record<SelectEdit>(
        {.name = "Select",
         .identity = "kelvanor_application::workspace::PageEdit::Select",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "PageEdit"},
        {application::field<&SelectEdit::before, kinds::Optional<kinds::UuidText>>("before"),
         application::field<&SelectEdit::after, kinds::Optional<kinds::UuidText>>("after")});
    return spec;
}

const RecordSpec<RenameEdit>& RenameEdit::spec() {
    static const auto spec = declare_record<RenameEdit>(
        {.name = "Rename",
         .identity = "kelvanor_application::workspace::PageEdit::Rename",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "PageEdit"},
        {application::field<&RenameEdit::target, kinds::UuidText>("target"),
         application::field<&RenameEdit::before, kinds::Text>("before"),
         application::field<&RenameEdit::after, kinds::Text>("after")});
    return spec;
}

const RecordSpec<ReorderEdit>& ReorderEdit::spec() {
    static const auto spec = declare_record<ReorderEdit>(
        {.name = "Reorder",
         .identity = "kelvanor_application::workspace::PageEdit::Reorder",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "PageEdit"},
        {application::field<&ReorderEdit::before, kinds::List<kinds::UuidText>>("before"),
         application::field<&ReorderEdit::after, kinds::List<kinds::UuidText>>("after")});
    return spec;
}

const RecordSpec<ConfigureEdit>& ConfigureEdit::spec() {
    static const auto spec = declare_record<ConfigureEdit>(
        {.name = "Configure",
         .identity = "kelvanor_application::workspace::PageEdit::Configure",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "PageEdit"},
        {application::field<&ConfigureEdit::target, kinds::UuidText>("target"),
         application::field<&ConfigureEdit::before, Record<PageSettingsPatch>>("before"),
         application::field<&ConfigureEdit::after, Record<PageSettingsPatch>>("after")});
    return spec;
}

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
