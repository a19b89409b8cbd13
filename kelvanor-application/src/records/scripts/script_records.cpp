#include "kelvanor-application/records/scripts/script_records.hpp"

namespace kelvanor::application::records::scripts {

}  // namespace kelvanor::application::records::scripts

namespace kelvanor::application::records::script_edits {

const RecordSpec<TextEdit>& TextEdit::spec() {
    static const auto spec = declare_record<TextEdit>(
        {.name = "TextEdit", .identity = "kelvanor_application::script_edits::TextEdit"},
        {application::field<&TextEdit::old_text, kinds::Text>("old_text"),
         application::field<&TextEdit::new_text, kinds::Text>("new_text"),
         application::field<&TextEdit::replace_all, kinds::Bool>("replace_all",
                                                                 {.defaulted = true})});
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

const RecordSpec<Validate>& Validate::spec() {
    static const auto spec = declare_record<Validate>(
        {.name = "Validate", .identity = "kelvanor_application::scripts::Validate"},
        {application::field<&Validate::source, kinds::Text>("source"),
         application::field<&Validate::path, kinds::Optional<kinds::Text>>("path",
                                                                           {.defaulted = true})});
    return spec;
}

const RecordSpec<Create>& Create::spec() {
    static const auto spec = declare_record<Create>(
        {.name = "Create", .identity = "kelvanor_application::scripts::Create"},
        {application::field<&Create::path, kinds::Text>("path"),
         application::field<&Create::source, kinds::Text>("source")});
    return spec;
}

const RecordSpec<Delete>& Delete::spec() {
    static const auto spec = declare_record<Delete>(
        {.name = "Delete", .identity = "kelvanor_application::scripts::Delete"},
        {application::field<&Delete::path, kinds::Text>("path"),
         application::field<&Delete::expected_revision, kinds::Text>("expected_revision")});
    return spec;
}

const RecordSpec<Edit>& Edit::spec() {
    static const auto spec = declare_record<Edit>(
        {.name = "Edit", .identity = "kelvanor_application::scripts::Edit"},
        {application::field<&Edit::path, kinds::Text>("path"),
         application::field<&Edit::source, kinds::Optional<kinds::Text>>("source",
                                                                         {.defaulted = true}),
         application::field<&Edit::edits,
                            kinds::Optional<kinds::List<Record<script_edits::TextEdit>>>>(
             "edits", {.defaulted = true}),
         application::field<&Edit::expected_revision, kinds::Text>("expected_revision")});
    return spec;
}

const RecordSpec<Empty>& Empty::spec() {
    static const auto spec = declare_record<Empty>(
        {.name = "Empty", .identity = "kelvanor_application::scripts::Empty"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::scripts
