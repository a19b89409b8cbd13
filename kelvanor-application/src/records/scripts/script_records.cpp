#include "kelvanor-application/records/scripts/script_records.hpp"

namespace kelvanor::application::records::scripts {

}  // namespace kelvanor::application::records::scripts

namespace kelvanor::application::records::script_edits {

const RecordSpec<TextEdit>& TextEdit::spec() {
    static const auto spec = declare_record<TextEdit>(
        {.name = "TextEdit", .identity = "kelvanor_application::script_edits::TextEdit"},
        {application::field<&TextEdit::old_text, kinds::Text>(
             "old_text", {.description = "text to replace, copied exactly from the current source, "
                                         "indentation and line breaks included"}),
         application::field<&TextEdit::new_text, kinds::Text>(
             "new_text", {.description = "the replacement; empty deletes `old_text`"}),
         application::field<&TextEdit::replace_all, kinds::Bool>(
             "replace_all",
             {.defaulted = true,
              .description = "replace every occurrence instead of requiring exactly one"})});
    return spec;
}

}  // namespace kelvanor::application::records::script_edits

namespace kelvanor::application::records::scripts {

const RecordSpec<Read>& Read::spec() {
    static const auto spec =
        declare_record<Read>({.name = "Read", .identity = "kelvanor_application::scripts::Read"},
                             {application::field<&Read::path, kinds::Text>(
                                 "path", {.description = "library-relative path of the script"})});
    return spec;
}

const RecordSpec<Validate>& Validate::spec() {
    static const auto spec = declare_record<Validate>(
        {.name = "Validate", .identity = "kelvanor_application::scripts::Validate"},
        {application::field<&Validate::source, kinds::Text>(
             "source", {.description = "the source to validate; it need not be saved"}),
         application::field<&Validate::path, kinds::Optional<kinds::Text>>(
             "path", {.defaulted = true,
                      .description =
                          "library-relative path that the source is or will be saved as; its "
                          "`require` calls resolve from there against the script library, and "
                          "files in `lib/` or files that declare no script validate as modules"})});
    return spec;
}

const RecordSpec<Create>& Create::spec() {
    static const auto spec = declare_record<Create>(
        {.name = "Create", .identity = "kelvanor_application::scripts::Create"},
        {application::field<&Create::path, kinds::Text>(
             "path", {.description = "the new script's library-relative path"}),
         application::field<&Create::source, kinds::Text>(
             "source", {.description = "the complete script source"})});
    return spec;
}

const RecordSpec<Delete>& Delete::spec() {
    static const auto spec = declare_record<Delete>(
        {.name = "Delete", .identity = "kelvanor_application::scripts::Delete"},
        {application::field<&Delete::path, kinds::Text>(
             "path", {.description = "the script's library-relative path"}),
         application::field<&Delete::expected_revision, kinds::Text>(
             "expected_revision", {.description = "the SHA-256 revision of the script's current "
                                                  "source, as read from the library"})});
    return spec;
}

const RecordSpec<Edit>& Edit::spec() {
    static const auto spec = declare_record<Edit>(
        {.name = "Edit", .identity = "kelvanor_application::scripts::Edit"},
        {application::field<&Edit::path, kinds::Text>(
             "path",
             {.description = "the script's normalized path relative to the script library"}),
         application::field<&Edit::source, kinds::Optional<kinds::Text>>(
             "source", {.defaulted = true, .description = "the complete new source of the script"}),
         application::field<&Edit::edits,
                            kinds::Optional<kinds::List<Record<script_edits::TextEdit>>>>(
             "edits", {.defaulted = true,
                       .description = "exact text replacements applied in order to the current "
                                      "file instead of resending it"}),
         application::field<&Edit::expected_revision, kinds::Text>(
             "expected_revision",
             {.description = "the script's SHA-256 revision as `scripts.read`, `scripts.list` or "
                             "the last write reported it"})});
    return spec;
}

const RecordSpec<Empty>& Empty::spec() {
    static const auto spec = declare_record<Empty>(
        {.name = "Empty", .identity = "kelvanor_application::scripts::Empty"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::scripts
