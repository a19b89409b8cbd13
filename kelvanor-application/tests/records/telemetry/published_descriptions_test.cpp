// The member descriptions an assistant reads in the published schemas: the
// exact texts, line breaks included, since clients show them verbatim.

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-application/records/context_links/context_link_records.hpp"
#include "kelvanor-application/records/imports/import_records.hpp"
#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/aggregation_arguments.hpp"
#include "kelvanor-application/records/telemetry/batch_arguments.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "kelvanor-application/records/telemetry/math_definition.hpp"
#include "kelvanor-application/records/telemetry/source_arguments.hpp"
#include "kelvanor-application/records/track_library/track_library_records.hpp"

namespace kelvanor::application::records {
namespace {

// One expected text and where to find it: a schema document, and the member in it that carries the
// description.
struct DescriptionCase {
    // Only labels a failure; the lookup goes through `schema` and `member`, so a wrong name here
    // would mislead but not fail.
    const char* record;
    // A callable gives rows for different record types one common type, so that they fit in a
    // single array.
    std::function<Json()> schema;
    const char* member;  // empty: the record's own description
    // Compared for equality, so spaces, punctuation and line breaks all count.
    const char* text;
};

// Returns a callable without building anything; the document for `K` is made when the loop calls
// it. `K` is the wrapped type, such as `Record<...>` or `UntaggedEnum<...>`, not the bare
// structure.
template <typename K>
std::function<Json()> schema_of() {
    return [] { return root_schema_document<K>(); };
}

// The `...` is part of the published text. The batch's `math` row cannot use this constant: it
// speaks of every query of the batch and has a line break before the example.
constexpr const char* math_of_request =
    "Math channels defined for this request, selected as {\"system\":\"math\",\"name\":...}.";
// Shared by the referenced export and the referenced query, whose math channels belong to the
// target and not to the request as a whole.
constexpr const char* math_of_target =
    "Math channels of the target, selected as {\"system\":\"math\",\"name\":...}.";

// A description changed in a record has to be changed here in the same way. Adjacent literals join
// without a break, so a new line exists only where `\n` is written: the `aggregations` text is
// split over three literals but breaks once, before "for an aggregation script".
TEST(PublishedDescriptions, MembersCarryTheirExactTexts) {
    const DescriptionCase cases[] = {
        {"BatchArguments", schema_of<Record<telemetry::BatchArguments>>(), "queries",
         "Ordered read-only queries. Repeated outings share a captured snapshot."},
        {"BatchArguments", schema_of<Record<telemetry::BatchArguments>>(), "math",
         "Math channels defined for every query of this batch, selected as\n"
         "{\"system\":\"math\",\"name\":...}."},
        {"AggregateArguments", schema_of<Record<telemetry::AggregateArguments>>(), "math",
         math_of_request},
        {"AggregateArguments", schema_of<Record<telemetry::AggregateArguments>>(), "aggregations",
         "Built-in names, or `{\"script\": \"<library path>\", \"script_revision\"?, "
         "\"arguments\"?: {name: number}}`\nfor an aggregation script."},
        {"ReferencedExportArguments", schema_of<Record<telemetry::ReferencedExportArguments>>(),
         "destination", "Absolute path for a new CSV/JSON ZIP; existing files are preserved."},
        {"ReferencedExportArguments", schema_of<Record<telemetry::ReferencedExportArguments>>(),
         "selection", "Only the channels selection is supported for this export."},
        {"ReferencedExportArguments", schema_of<Record<telemetry::ReferencedExportArguments>>(),
         "math", math_of_target},
        {"ScriptAggregationArgument", schema_of<Record<telemetry::ScriptAggregationArgument>>(),
         "script_revision",
         "Optional exact source revision from scripts.list/read; a mismatch is a conflict."},
        {"AggregationArgument", schema_of<UntaggedEnum<telemetry::AggregationArgument>>(), "",
         "A built-in aggregation name, or an aggregation script from the library."},
        {"MathDefinition", schema_of<Record<telemetry::math::MathDefinition>>(), "",
         "A math channel for one request, named independently of its script."},
        {"MathDefinition", schema_of<Record<telemetry::math::MathDefinition>>(), "name",
         "Channel name in this request: select `{\"system\":\"math\",\"name\":<name>}`.\n"
         "Takes precedence over a library script of the same name."},
        {"MathArgument", schema_of<UntaggedEnum<telemetry::math::MathArgument>>(), "",
         "A number in canonical units (m/s, bar, 0–1 for percentages), a predefined\n"
         "channel such as `{\"predefined\":\"throttle\"}`, or a recorded channel\n"
         "`{\"system\":\"Logger\",\"channel\":\"Brake Front\"}`."},
        {"OptimalSamples", schema_of<Record<lap_queries::OptimalSamples>>(), "reference",
         "Optional sealed reference among the selected source laps."},
        {"ReferencedQuery", schema_of<Record<lap_queries::ReferencedQuery>>(), "math",
         math_of_target},
        {"context_links::Create", schema_of<Record<context_links::Create>>(), "sources",
         "Required source identities; empty makes a layout-only link. Source IDs\n"
         "are session scoped, whereas persisted page/item IDs survive restart."},
        {"track_library::InspectFile", schema_of<Record<track_library::InspectFile>>(), "path",
         "Absolute path to a .ktrck file; it need not be in the track library."},
        {"track_library::List", schema_of<Record<track_library::List>>(), "expected_revision",
         "Catalog revision returned on the first page. Required for later pages."},
        {"imports::InspectFile", schema_of<Record<imports::InspectFile>>(), "expected_revision",
         "SHA-256 from a previous page. Required when offset is nonzero."},
    };
    for (const DescriptionCase& c : cases) {
        // Held in a local because `described` refers into it; a reference into the temporary
        // document would dangle after this statement.
        const Json schema = c.schema();
        // An empty member selects the document itself. So the `AggregationArgument` row checks the
        // description at the root, while a `math` row checks the one under `properties` and
        // `math`.
        const Json& described =
            std::string_view(c.member).empty() ? schema : schema["properties"][c.member];
        // Fatal, so the next line never looks up a description that is not there. The rows after
        // it are then not checked in that run.
        ASSERT_TRUE(described.contains("description")) << c.record << "." << c.member;
        // Not fatal: a wrong text is reported with its record and member, and the loop goes on, so
        // one run shows all differing texts.
        EXPECT_EQ(described["description"], c.text) << c.record << "." << c.member;
    }
}

}  // namespace
}  // namespace kelvanor::application::records
