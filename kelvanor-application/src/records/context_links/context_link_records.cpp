/*
 * Declares the argument record for creating a context link from a page, an optional target and a
 * list of sources.
 */
#include "kelvanor-application/records/context_links/context_link_records.hpp"

namespace kelvanor::application::records::context_links {

// `target` may hold no value, and `sources` may be an empty list, but neither is marked defaulted.
// The revision is a plain number, not an optional one, so the caller has to state which revision
// it worked from.
const RecordSpec<Create>& Create::spec() {
    static const auto spec = declare_record<Create>(
        {.name = "Create", .identity = "kelvanor_application::context_links::Create"},
        // Only the sources are described in the published schema.
        {application::field<&Create::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Create::page, kinds::UuidText>("page"),
         application::field<&Create::target, kinds::Optional<kinds::UuidText>>("target"),
         application::field<&Create::sources, kinds::List<kinds::UuidText>>(
             "sources",
             {.description =
                  "Required source identities; empty makes a layout-only link. Source IDs\n"
                  "are session scoped, whereas persisted page/item IDs survive restart."})});
    return spec;
}

}  // namespace kelvanor::application::records::context_links
