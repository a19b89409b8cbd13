#include "kelvanor-application/records/imports/import_records.hpp"

namespace kelvanor::application::records::imports {

const RecordSpec<InspectFile>& InspectFile::spec() {
    static const auto spec = declare_record<InspectFile>(
        {.name = "InspectFile", .identity = "kelvanor_application::imports::InspectFile"},
        {application::field<&InspectFile::path, kinds::Text>(
             "path", {.description = "path of the telemetry file to inspect"}),
         application::field<&InspectFile::expected_revision, kinds::Optional<kinds::Text>>(
             "expected_revision",
             {.description = "SHA-256 from a previous page. Required when offset is nonzero."}),
         application::field<&InspectFile::offset, kinds::Usize>(
             "offset", {.defaulted = true, .description = "index of the first entry of the page"}),
         application::field<&InspectFile::limit, kinds::Usize>(
             "limit", {.defaulted = true, .description = "number of entries in the page"})});
    return spec;
}

}  // namespace kelvanor::application::records::imports
