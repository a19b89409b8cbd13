/*
 * Declares how an InspectFile record maps to its JSON members, as a table that ties each member
 * name to a struct member and a value kind.
 */
#include "kelvanor-application/records/imports/import_records.hpp"

namespace kelvanor::application::records::imports {

const RecordSpec<InspectFile>& InspectFile::spec() {
    // Built on the first call, with thread-safe initialisation, and shared by later calls, so the
    // returned reference does not point to a temporary.
    static const auto spec = declare_record<InspectFile>(
        {.name = "InspectFile", .identity = "kelvanor_application::imports::InspectFile"},
        // Only the expected revision is described in the published schema.
        {application::field<&InspectFile::path, kinds::Text>("path"),
         application::field<&InspectFile::expected_revision, kinds::Optional<kinds::Text>>(
             "expected_revision",
             {.description = "SHA-256 from a previous page. Required when offset is nonzero."}),
         application::field<&InspectFile::offset, kinds::Usize>("offset", {.defaulted = true}),
         application::field<&InspectFile::limit, kinds::Usize>("limit", {.defaulted = true})});
    return spec;
}

}  // namespace kelvanor::application::records::imports
