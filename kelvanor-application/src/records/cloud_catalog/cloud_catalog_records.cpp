/*
 * Describes the argument records of the cloud catalog calls as data: each spec pairs wire keys
 * with C++ members and value kinds. A spec function builds its table in a function-local static on
 * the first call, and later calls return a reference to that same object, so no setup call is
 * needed. Specs nest by type: List takes in the Resource names and the Filters record, so a
 * listing is described by three tables together. No record here sets an unknown-key policy, so the
 * default of the declaration applies.
 */
#include "kelvanor-application/records/cloud_catalog/cloud_catalog_records.hpp"

namespace kelvanor::application::records::cloud_catalog {

// The parameter has no name because its value is not read. It selects this overload by enum type,
// so any Resource value yields the same spec.
const UnitEnumSpec& unit_enum_spec(Resource) {
    // A name is tied to an enumerator by nothing but its place in the list: "events" is at index 0
    // and "laps" at index 2. A new name has to go where its enumerator stands in Resource, since a
    // swapped pair would still compile.
    static const UnitEnumSpec spec{.name = "Resource",
                                   .identity = "kelvanor_application::cloud_catalog::Resource",
                                   .names = {"events", "outings", "laps", "track_definitions"}};
    return spec;
}

// The text members of the argument records carry plain string schemas, without descriptions.
const RecordSpec<Filters>& Filters::spec() {
    // All sixteen fields are marked defaulted. Fifteen are Optional, which keeps a missing value
    // apart from a real one such as limit 0 or include_archived false; tags is a plain list, where
    // the empty list plays that part. The values of from, to, updated_after, sort and order are
    // plain text, so this table puts no check on their form.
    static const auto spec = declare_record<Filters>(
        {.name = "Filters", .identity = "kelvanor_application::cloud_catalog::Filters"},
        {application::field<&Filters::cursor, kinds::Optional<kinds::Text>>("cursor",
                                                                            {.defaulted = true}),
         application::field<&Filters::limit, kinds::Optional<kinds::U32>>(
             "limit", {.defaulted = true, .description = "page size"}),
         application::field<&Filters::q, kinds::Optional<kinds::Text>>("q", {.defaulted = true}),
         application::field<&Filters::tags, kinds::List<kinds::Text>>(
             "tags", {.defaulted = true, .description = "tags that the items must carry"}),
         application::field<&Filters::track_id, kinds::Optional<kinds::Text>>("track_id",
                                                                              {.defaulted = true}),
         application::field<&Filters::event_id, kinds::Optional<kinds::Text>>("event_id",
                                                                              {.defaulted = true}),
         application::field<&Filters::session_id, kinds::Optional<kinds::Text>>(
             "session_id", {.defaulted = true}),
         application::field<&Filters::driver, kinds::Optional<kinds::Text>>("driver",
                                                                            {.defaulted = true}),
         application::field<&Filters::assignment, kinds::Optional<kinds::Text>>(
             "assignment", {.defaulted = true}),
         application::field<&Filters::organization_id, kinds::Optional<kinds::Text>>(
             "organization_id", {.defaulted = true}),
         application::field<&Filters::from, kinds::Optional<kinds::Text>>("from",
                                                                          {.defaulted = true}),
         application::field<&Filters::to, kinds::Optional<kinds::Text>>("to", {.defaulted = true}),
         application::field<&Filters::updated_after, kinds::Optional<kinds::Text>>(
             "updated_after", {.defaulted = true}),
         application::field<&Filters::include_archived, kinds::Optional<kinds::Bool>>(
             "include_archived",
             {.defaulted = true, .description = "whether archived items are included"}),
         application::field<&Filters::sort, kinds::Optional<kinds::Text>>("sort",
                                                                          {.defaulted = true}),
         application::field<&Filters::order, kinds::Optional<kinds::Text>>("order",
                                                                           {.defaulted = true})});
    return spec;
}

const RecordSpec<List>& List::spec() {
    // Only filters is marked defaulted; resource is not, so the collection has to be named. As the
    // fields of Filters are defaulted too, naming "laps" alone describes a complete listing.
    static const auto spec = declare_record<List>(
        {.name = "List", .identity = "kelvanor_application::cloud_catalog::List"},
        {application::field<&List::resource, UnitEnum<Resource>>(
             "resource",
             {.description =
                  "the collection to list: `events`, `outings`, `laps` or `track_definitions`"}),
         application::field<&List::filters, Record<Filters>>(
             "filters", {.defaulted = true, .description = "filters, sorting and pagination"})});
    return spec;
}

const RecordSpec<Detail>& Detail::spec() {
    // The id is plain text that does not say which collection it belongs to, so resource goes with
    // it and neither field is marked defaulted.
    static const auto spec = declare_record<Detail>(
        {.name = "Detail", .identity = "kelvanor_application::cloud_catalog::Detail"},
        {application::field<&Detail::resource, UnitEnum<Resource>>(
             "resource", {.description = "the kind of cloud resource"}),
         application::field<&Detail::id, kinds::Text>("id")});
    return spec;
}

const RecordSpec<Download>& Download::spec() {
    // Three values locate the artifact: resource and id give the owner, artifact_id the item
    // within it. The destination is declared as Text, not as the PathText kind, so the table
    // treats it like any other string.
    static const auto spec = declare_record<Download>(
        {.name = "Download", .identity = "kelvanor_application::cloud_catalog::Download"},
        {application::field<&Download::resource, UnitEnum<Resource>>(
             "resource", {.description = "the kind of the resource whose artifact is downloaded"}),
         application::field<&Download::id, kinds::Text>("id"),
         application::field<&Download::artifact_id, kinds::Text>("artifact_id"),
         application::field<&Download::destination, kinds::Text>("destination")});
    return spec;
}

const RecordSpec<Empty>& Empty::spec() {
    // The field list is empty, yet the spec exists, so a value without members is described by the
    // same RecordSpec type as the others.
    static const auto spec = declare_record<Empty>(
        {.name = "Empty", .identity = "kelvanor_application::cloud_catalog::Empty"}, {});
    return spec;
}

const RecordSpec<FilterOptions>& FilterOptions::spec() {
    // The organization_id is plain Text without a default here, whereas Filters has it as a
    // defaulted Optional. Code that moves a value from Filters must deal with the empty case
    // first.
    static const auto spec = declare_record<FilterOptions>(
        {.name = "FilterOptions", .identity = "kelvanor_application::cloud_catalog::FilterOptions"},
        {application::field<&FilterOptions::resource, UnitEnum<Resource>>(
             "resource", {.description = "the catalog collection: `events`, `outings`, `laps` or "
                                         "`track_definitions` (a unit enum, written as its name)"}),
         application::field<&FilterOptions::organization_id, kinds::Text>("organization_id")});
    return spec;
}

namespace live_devices {

const RecordSpec<ListLiveDevices>& ListLiveDevices::spec() {
    // The identity repeats the nested live_devices namespace, which sets it apart from the
    // identities of the records above.
    static const auto spec = declare_record<ListLiveDevices>(
        {.name = "ListLiveDevices",
         .identity = "kelvanor_application::cloud_catalog::live_devices::ListLiveDevices"},
        {application::field<&ListLiveDevices::organization_id, kinds::Text>(
            "organization_id", {.description = "Exact ID from cloud_catalog.organizations."})});
    return spec;
}

}  // namespace live_devices

}  // namespace kelvanor::application::records::cloud_catalog
