/*
 * Expands identity placeholders in table text, moves JSON between text and value, and compares a
 * batch of schema verdicts with what the record reader is expected to do. Verdicts are matched to
 * probes and cases by index, so both sides must keep the same order.
 */
#include "records/record_table.hpp"

#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application::testing {
namespace {

// The quotes are part of each entry, so a placeholder stands for a whole JSON string, as in
// {"id":$1}.
constexpr std::string_view ids[] = {"\"6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f\"",
                                    "\"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\"",
                                    "\"f0e1d2c3-b4a5-4968-8776-655443322110\""};
constexpr std::string_view upper_id = "\"6F1C2A4E-8B3D-4F5A-9C7E-1D2B3C4D5E6F\"";

}  // namespace

std::string with_ids(std::string text) {
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
        const char which = at + 1 < text.size() ? text[at + 1] : ' ';
        std::string_view replacement;
        if (which >= '1' && which <= '3') {
            replacement = ids[which - '1'];
        } else if (which == 'U') {
            replacement = upper_id;
        } else {
            ++at;
            continue;
        }
        text.replace(at, 2, replacement);
        // Resuming after the inserted text keeps it from being searched again.
        at += replacement.size();
    }
    return text;
}

Json parse_input(const std::string& text) {
    auto value = telemetry::json::read_json(text);
    EXPECT_TRUE(value.has_value()) << text;
    // A failed parse is recorded but does not stop the test; the caller goes on with a default
    // Json.
    return value ? *value : Json();
}

std::string written_text(const Json& value) {
    return telemetry::json::write_json(value);
}

void expect_schema_verdicts(const std::vector<SchemaProbe>& probes) {
    std::vector<SchemaCase> cases;
    for (const auto& p : probes) {
        SchemaCase c{p.document, {}};
        for (const auto& record_case : p.cases) {
            c.values.push_back(parse_input(record_case.input));
        }
        cases.push_back(std::move(c));
    }
    const auto verdicts = check_with_validator(cases);
    // An ASSERT leaves this function, which keeps the indexing below within the result.
    ASSERT_EQ(verdicts.size(), probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_TRUE(verdicts[i].schema_valid) << probes[i].type << ": " << verdicts[i].errors;
        ASSERT_EQ(verdicts[i].accepted.size(), probes[i].cases.size()) << probes[i].type;
        for (std::size_t v = 0; v < probes[i].cases.size(); ++v) {
            const auto& c = probes[i].cases[v];
            bool schema_expected = c.reads;
            // An input such as `[1]` that reads is expected to be refused by the schema, while a
            // named difference flips the reader's verdict. Leading white space would keep an array
            // from counting as positional.
            if (c.schema_differs == nullptr && c.reads && probes[i].arrays_are_positional &&
                !c.input.empty() && c.input[0] == '[') {
                schema_expected = false;  // positional form
            } else if (c.schema_differs != nullptr) {
                schema_expected = !c.reads;
            }
            EXPECT_EQ(verdicts[i].accepted[v], schema_expected)
                << probes[i].type << ": " << c.input
                << (c.schema_differs ? std::string(" (differs: ") + c.schema_differs + ")" : "");
        }
    }
}

}  // namespace kelvanor::application::testing
