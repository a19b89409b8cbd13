/*
 * Writes a download receipt as JSON, including where the download came from. The origin is one of
 * two records, and `Origin::spec` defines the `kind` tag that says which. `receipt_to_json`
 * converts the destination path first, then fills in the other values and has `origin_to_json`
 * write the origin.
 */
#include "kelvanor-application/records/downloads/download_receipt.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::downloads {

// `variant_of` marks this record as one case of Origin. The `kind` tag is not among the fields,
// since it belongs to the enum spec.
const RecordSpec<CloudOrigin>& CloudOrigin::spec() {
    static const auto spec = declare_record<CloudOrigin>(
        {.name = "OrsoltCloud",
         .identity = "kelvanor_application::downloads::Origin::OrsoltCloud",
         .variant_of = "Origin"},
        {field<&CloudOrigin::endpoint, kinds::Text>("endpoint"),
         field<&CloudOrigin::resource, kinds::Text>("resource"),
         field<&CloudOrigin::id, kinds::Text>("id"),
         field<&CloudOrigin::artifact_id, kinds::Text>("artifact_id"),
         field<&CloudOrigin::authorization_generation, kinds::U64>("authorization_generation")});
    return spec;
}

const RecordSpec<DeviceOrigin>& DeviceOrigin::spec() {
    static const auto spec = declare_record<DeviceOrigin>(
        {.name = "OrsoltDevice",
         .identity = "kelvanor_application::downloads::Origin::OrsoltDevice",
         .variant_of = "Origin"},
        {field<&DeviceOrigin::url, kinds::Text>("url"),
         field<&DeviceOrigin::outing, kinds::Text>("outing"),
         field<&DeviceOrigin::recording, kinds::Optional<kinds::Text>>("recording"),
         field<&DeviceOrigin::format, kinds::Text>("format")});
    return spec;
}

// The number in tagged_variant is a position in Alternatives, so reordering that type without
// changing the numbers would give one record the tag of the other.
const TaggedEnumSpec<Origin::Alternatives>& Origin::spec() {
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "Origin",
         .identity = "kelvanor_application::downloads::Origin",
         .tag = "kind",
         .variants = {tagged_variant<Alternatives, 0>("orsolt_cloud"),
                      tagged_variant<Alternatives, 1>("orsolt_device")}});
    return spec;
}

Json origin_to_json(const Origin& origin) {
    return write_value<TaggedEnum<Origin>>(origin);
}

std::expected<Json, ApplicationError> receipt_to_json(const Receipt& receipt) {
    // The path is the one value here whose conversion reports failure, so it is done before the
    // object is built, and a refused path returns as an invalid-arguments error with no
    // half-filled receipt.
    auto destination = try_write_value<kinds::PathText>(receipt.destination.string());
    if (!destination) {
        return std::unexpected(ApplicationError::invalid_arguments(destination.error()));
    }
    Json value = Json::object();
    value["download_id"] = receipt.download_id.to_string();
    value["destination"] = std::move(*destination);
    value["sha256"] = receipt.sha256;
    value["bytes"] = receipt.bytes;
    value["origin"] = origin_to_json(receipt.origin);
    return value;
}

}  // namespace kelvanor::application::records::downloads
