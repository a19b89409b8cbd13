/*
 * Declares the requests for listing the track library page by page and for inspecting one track
 * file. In both, expected_revision carries a value from an earlier answer back to the program, so
 * that changed content can be noticed.
 */
#include "kelvanor-application/records/track_library/track_library_records.hpp"

namespace kelvanor::application::records::track_library {

// With offset and limit defaulted, the first page can be asked for without either. The revision is
// optional because it first comes back with that page; later requests pass it along with their
// offset.
const RecordSpec<List>& List::spec() {
    static const auto spec = declare_record<List>(
        {.name = "List", .identity = "kelvanor_application::track_library::List"},
        {application::field<&List::offset, kinds::Usize>("offset", {.defaulted = true}),
         application::field<&List::limit, kinds::Usize>("limit", {.defaulted = true}),
         application::field<&List::expected_revision, kinds::Optional<kinds::Text>>(
             "expected_revision",
             {.description =
                  "Catalog revision returned on the first page. Required for later pages."})});
    return spec;
}

// The revision is optional for the same reason: a first inspection has no earlier digest to send.
const RecordSpec<InspectFile>& InspectFile::spec() {
    static const auto spec = declare_record<InspectFile>(
        {.name = "InspectFile", .identity = "kelvanor_application::track_library::InspectFile"},
        {application::field<&InspectFile::path, kinds::Text>(
             "path", {.description =
                          "Absolute path to a .ktrck file; it need not be in the track library."}),
         application::field<&InspectFile::expected_revision, kinds::Optional<kinds::Text>>(
             "expected_revision",
             {.description =
                  "SHA-256 from an earlier file inspection, when checking unchanged content."})});
    return spec;
}

}  // namespace kelvanor::application::records::track_library
