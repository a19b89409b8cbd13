/*
 * Declares the choices a user can pick from when filtering resources or choosing an upload target.
 * FilterOption is the id and name pair reused for tracks and drivers, so changing it alters both
 * lists at once. UploadOption starts with the same pair but is a separate record with extra
 * optional details.
 */
#include "orsolt-api-client/records/option_lists.hpp"

namespace orsolt::api::records {

namespace kinds = kelvanor::application::kinds;
using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::Record;
using kelvanor::application::UnknownKeys;

// The id is the value to identify the choice by; nothing here requires names to be unique.
const RecordSpec<FilterOption>& FilterOption::spec() {
    using R = FilterOption;
    static const auto spec =
        declare_record<R>({.name = "FilterOption",
                           .identity = "orsolt_api::FilterOption",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::id, kinds::Text>("id"), field<&R::name, kinds::Text>("name")});
    return spec;
}

// Tags are bare strings where tracks and drivers are records, so a tag's text is both its label
// and its value. No list is marked defaulted, unlike several lists in the outing and account
// replies. revision is text, so compare it for equality and don't count on an order.
const RecordSpec<ResourceFilterOptions>& ResourceFilterOptions::spec() {
    using R = ResourceFilterOptions;
    static const auto spec =
        declare_record<R>({.name = "ResourceFilterOptions",
                           .identity = "orsolt_api::ResourceFilterOptions",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::tracks, kinds::List<Record<FilterOption>>>("tracks"),
                           field<&R::tags, kinds::List<kinds::Text>>("tags"),
                           field<&R::drivers, kinds::List<Record<FilterOption>>>("drivers"),
                           field<&R::revision, kinds::Text>("revision")});
    return spec;
}

// The start, end and track name are each optional on their own, so an option may have a start
// without an end.
const RecordSpec<UploadOption>& UploadOption::spec() {
    using R = UploadOption;
    static const auto spec =
        declare_record<R>({.name = "UploadOption",
                           .identity = "orsolt_api::UploadOption",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::id, kinds::Text>("id"), field<&R::name, kinds::Text>("name"),
                           field<&R::starts_at, kinds::Optional<kinds::Text>>("startsAt"),
                           field<&R::ends_at, kinds::Optional<kinds::Text>>("endsAt"),
                           field<&R::track_name, kinds::Optional<kinds::Text>>("trackName")});
    return spec;
}

}  // namespace orsolt::api::records
