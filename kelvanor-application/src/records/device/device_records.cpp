#include "kelvanor-application/records/device/device_records.hpp"

namespace kelvanor::application::records::device {

namespace catalog {

const RecordSpec<Address>& Address::spec() {
    static const auto spec = declare_record<Address>(
        {.name = "Address", .identity = "kelvanor_application::device::catalog::Address"},
        {application::field<&Address::rpc_origin, kinds::Text>("rpc_origin"),
         application::field<&Address::export_origin, kinds::Optional<kinds::Text>>("export_origin"),
         application::field<&Address::expected_device_id, kinds::Optional<kinds::Text>>(
             "expected_device_id")});
    return spec;
}

const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::device::catalog::Inspect"},
        {application::field<&Inspect::device, Record<Address>>("device"),
         application::field<&Inspect::outing, kinds::Text>("outing")});
    return spec;
}

const RecordSpec<List>& List::spec() {
    static const auto spec = declare_record<List>(
        {.name = "List", .identity = "kelvanor_application::device::catalog::List"},
        {application::field<&List::device, Record<Address>>("device"),
         application::field<&List::offset, kinds::Usize>("offset", {.defaulted = true}),
         application::field<&List::limit, kinds::Usize>("limit", {.defaulted = true}),
         application::field<&List::search, kinds::Optional<kinds::Text>>("search"),
         application::field<&List::complete, kinds::Optional<kinds::Bool>>("complete"),
         application::field<&List::start_after, kinds::Optional<kinds::I64>>("start_after"),
         application::field<&List::start_before, kinds::Optional<kinds::I64>>("start_before"),
         application::field<&List::expected_catalog_revision, kinds::Optional<kinds::Text>>(
             "expected_catalog_revision")});
    return spec;
}

}  // namespace catalog

const RecordSpec<Download>& Download::spec() {
    static const auto spec = declare_record<Download>(
        {.name = "Download", .identity = "kelvanor_application::device::Download"},
        {application::field<&Download::link, kinds::Text>("link"),
         application::field<&Download::destination, kinds::Text>("destination")});
    return spec;
}

}  // namespace kelvanor::application::records::device
