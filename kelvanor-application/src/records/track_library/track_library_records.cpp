#include "kelvanor-application/records/track_library/track_library_records.hpp"

namespace kelvanor::application::records::track_library {

const RecordSpec<List>& List::spec() {
    static const auto spec = declare_record<List>(
        {.name = "List", .identity = "kelvanor_application::track_library::List"},
        {application::field<&List::offset, kinds::Usize>("offset", {.defaulted = true}),
         application::field<&List::limit, kinds::Usize>("limit", {.defaulted = true}),
         application::field<&List::expected_revision, kinds::Optional<kinds::Text>>(
             "expected_revision")});
    return spec;
}

const RecordSpec<InspectFile>& InspectFile::spec() {
    static const auto spec = declare_record<InspectFile>(
        {.name = "InspectFile", .identity = "kelvanor_application::track_library::InspectFile"},
        {application::field<&InspectFile::path, kinds::Text>("path"),
         application::field<&InspectFile::expected_revision, kinds::Optional<kinds::Text>>(
             "expected_revision")});
    return spec;
}

}  // namespace kelvanor::application::records::track_library
