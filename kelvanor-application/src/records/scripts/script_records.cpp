/*
 * Describes the argument records of the script library commands as data: a published name, an
 * identity string and a list of fields that tie a C++ member to a key and a value kind. A spec is
 * built on the first call of its spec() and kept in a function-local static, so later calls return
 * a reference to the same object, and concurrent first calls still initialise it once. Edit nests
 * TextEdit through its `edits` list, and its `expected_revision` ties a change to the content the
 * caller last saw.
 */
#include "kelvanor-application/records/scripts/script_records.hpp"

namespace kelvanor::application::records::scripts {

}  // namespace kelvanor::application::records::scripts

namespace kelvanor::application::records::script_edits {

// In a source that holds `x = 1` twice, that `old_text` breaks the exactly-once rule, while
// setting `replace_all` to true accepts it and changes both places. An empty `new_text` has a
// meaning of its own, deletion, so the key is not marked as defaulted.
const RecordSpec<TextEdit>& TextEdit::spec() {
    static const auto spec = declare_record<TextEdit>(
        {.name = "TextEdit", .identity = "kelvanor_application::script_edits::TextEdit"},
        {application::field<&TextEdit::old_text, kinds::Text>(
             "old_text",
             {.description =
                  "Text to replace, copied exactly from the current source, including\n"
                  "indentation and line breaks. It must occur exactly once unless\n"
                  "`replace_all` is true; include surrounding lines to make it unique."}),
         application::field<&TextEdit::new_text, kinds::Text>(
             "new_text", {.description = "The replacement text; empty deletes `old_text`."}),
         application::field<&TextEdit::replace_all, kinds::Bool>(
             "replace_all",
             {.defaulted = true,
              .description = "Replace every occurrence instead of requiring exactly one."})});
    return spec;
}

}  // namespace kelvanor::application::records::script_edits

namespace kelvanor::application::records::scripts {

const RecordSpec<Read>& Read::spec() {
    static const auto spec =
        declare_record<Read>({.name = "Read", .identity = "kelvanor_application::scripts::Read"},
                             {application::field<&Read::path, kinds::Text>("path")});
    return spec;
}

// `path` is not an input file: the text to validate comes from `source`, so it can be validated
// before it is saved. The path decides where `require` calls resolve from and whether the text
// counts as a module.
const RecordSpec<Validate>& Validate::spec() {
    static const auto spec = declare_record<Validate>(
        {.name = "Validate", .identity = "kelvanor_application::scripts::Validate"},
        {application::field<&Validate::source, kinds::Text>("source"),
         application::field<&Validate::path, kinds::Optional<kinds::Text>>(
             "path",
             {.defaulted = true,
              .description = "Library-relative path the source is (or will be) saved as. Its\n"
                             "`require` calls resolve from there against the script library, and\n"
                             "files in lib/ or files that do not declare a script validate as "
                             "modules."})});
    return spec;
}

// Neither field is optional or defaulted, and there is no `expected_revision`, unlike in Delete
// and Edit.
const RecordSpec<Create>& Create::spec() {
    static const auto spec = declare_record<Create>(
        {.name = "Create", .identity = "kelvanor_application::scripts::Create"},
        {application::field<&Create::path, kinds::Text>("path"),
         application::field<&Create::source, kinds::Text>("source")});
    return spec;
}

// The revision is a plain text field with no default, so a caller has to obtain one before it can
// fill in this record.
const RecordSpec<Delete>& Delete::spec() {
    static const auto spec = declare_record<Delete>(
        {.name = "Delete", .identity = "kelvanor_application::scripts::Delete"},
        {application::field<&Delete::path, kinds::Text>("path"),
         application::field<&Delete::expected_revision, kinds::Text>("expected_revision")});
    return spec;
}

// The field kinds do not enforce the choice between `source` and `edits`: both are optional and
// defaulted, so a record with neither or with both still fits this spec, and the rule has to be
// checked where the command is carried out. The order of `edits` matters, because a later
// replacement works on text that earlier ones may have changed.
const RecordSpec<Edit>& Edit::spec() {
    static const auto spec = declare_record<Edit>(
        {.name = "Edit", .identity = "kelvanor_application::scripts::Edit"},
        {application::field<&Edit::path, kinds::Text>("path"),
         application::field<&Edit::source, kinds::Optional<kinds::Text>>(
             "source",
             {.defaulted = true,
              .description = "The complete new source. Give either `source` or `edits`."}),
         application::field<&Edit::edits,
                            kinds::Optional<kinds::List<Record<script_edits::TextEdit>>>>(
             "edits", {.defaulted = true,
                       .description =
                           "Exact text replacements applied in order to the current file, instead\n"
                           "of resending it. Each `old_text` must occur exactly once (unless\n"
                           "`replace_all`); LF text also matches a CRLF file."}),
         application::field<&Edit::expected_revision, kinds::Text>(
             "expected_revision",
             {.description =
                  "The SHA-256 revision from scripts.read, scripts.list or the last write."})});
    return spec;
}

// The empty field list is complete: this record has an identity but no keys. The telemetry records
// declare another Empty, and only the identity strings tell the two apart.
const RecordSpec<Empty>& Empty::spec() {
    static const auto spec = declare_record<Empty>(
        {.name = "Empty", .identity = "kelvanor_application::scripts::Empty"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::scripts
