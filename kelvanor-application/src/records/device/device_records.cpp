/*
 * Declares the input records for browsing a device's outings and for downloading one to a file.
 * Inspect and List nest the same Address, so a device is described alike in both, while Download
 * has no Address and starts from a link. The descriptions go into the published schema, which
 * makes their wording part of what a caller sees.
 */
#include "kelvanor-application/records/device/device_records.hpp"

namespace kelvanor::application::records::device {

namespace catalog {

// The RPC origin is the one field that needs a value. The other two may be none, and without an
// expected device identity there is nothing to compare the connected device with.
const RecordSpec<Address>& Address::spec() {
    static const auto spec = declare_record<Address>(
        {.name = "Address", .identity = "kelvanor_application::device::catalog::Address"},
        {application::field<&Address::rpc_origin, kinds::Text>(
             "rpc_origin",
             {.description =
                  "Exact direct gRPC-web origin from the device connection. No port inference."}),
         application::field<&Address::export_origin, kinds::Optional<kinds::Text>>(
             "export_origin",
             {.description =
                  "Optional exact HTTP origin serving Orsolt outing exports, on the same host."}),
         application::field<&Address::expected_device_id, kinds::Optional<kinds::Text>>(
             "expected_device_id",
             {.description = "When known, reject a connection to a different device."})});
    return spec;
}

const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::device::catalog::Inspect"},
        // The published schema describes neither member.
        {application::field<&Inspect::device, Record<Address>>("device"),
         application::field<&Inspect::outing, kinds::Text>("outing")});
    return spec;
}

// Offset and limit select a page of the list and are defaulted, so a caller may leave them out.
// The five fields after them are optional values, which gives `complete` three states: no value,
// true and false. The start bounds are signed, so -1, one second before the start of 1970, is a
// valid bound.
const RecordSpec<List>& List::spec() {
    static const auto spec = declare_record<List>(
        {.name = "List", .identity = "kelvanor_application::device::catalog::List"},
        // The search, the lower start bound and the catalog revision are described; the rest
        // is not.
        {application::field<&List::device, Record<Address>>("device"),
         application::field<&List::offset, kinds::Usize>("offset", {.defaulted = true}),
         application::field<&List::limit, kinds::Usize>("limit", {.defaulted = true}),
         application::field<&List::search, kinds::Optional<kinds::Text>>(
             "search",
             {.description = "Case-insensitive substring of name, track, tags or outing ID."}),
         application::field<&List::complete, kinds::Optional<kinds::Bool>>("complete"),
         application::field<&List::start_after, kinds::Optional<kinds::I64>>(
             "start_after", {.description = "Inclusive Unix recording-start bounds, in seconds."}),
         application::field<&List::start_before, kinds::Optional<kinds::I64>>("start_before"),
         application::field<&List::expected_catalog_revision, kinds::Optional<kinds::Text>>(
             "expected_catalog_revision",
             {.description =
                  "SHA-256 from the preceding page. A changed catalog returns a conflict."})});
    return spec;
}

}  // namespace catalog

// Both fields have the plain text kind. The link form, the absolute path and the file endings
// named in the descriptions are therefore rules that the spec tells the caller about but does not
// express in its kinds.
const RecordSpec<Download>& Download::spec() {
    static const auto spec = declare_record<Download>(
        {.name = "Download", .identity = "kelvanor_application::device::Download"},
        {application::field<&Download::link, kinds::Text>(
             "link",
             {.description =
                  "Exact kelvanor://open link provided by Orsolt's outing Export/Open action."}),
         application::field<&Download::destination, kinds::Text>(
             "destination", {.description = "Absolute path to a new .kln or .xkln file. Existing "
                                            "files are never replaced."})});
    return spec;
}

}  // namespace kelvanor::application::records::device
