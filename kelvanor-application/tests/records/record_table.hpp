#pragma once

// Tables of JSON inputs for declared records: what each reads as (the record
// written back) or the reader's message, and whether the record's published
// schema gives the same verdict, checked with the 2020-12 validator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvanor-application/records/record_codec.hpp"
#include "records/schema_check.hpp"

namespace kelvanor::application::testing {

struct RecordCase {
    std::string input;
    std::string expected;  // the record written back when it reads, else the message
    bool reads = false;
    // Why the schema's verdict differs from the reader's, when it does.
    const char* schema_differs = nullptr;
};

// Inputs write identities as $1, $2, $3 and $U (an upper-case spelling of $1).
std::string with_ids(std::string text);

inline RecordCase reads(std::string input, std::string written, const char* differs = nullptr) {
    return {with_ids(std::move(input)), with_ids(std::move(written)), true, differs};
}
inline RecordCase fails(std::string input, std::string message, const char* differs = nullptr) {
    return {with_ids(std::move(input)), with_ids(std::move(message)), false, differs};
}

Json parse_input(const std::string& text);
std::string written_text(const Json& value);

// Reasons the published schema's verdict differs from the reader's.
inline constexpr const char* positional_form = "the schema describes the keyed form only";
inline constexpr const char* uuid_text =
    "format words are annotations; the schema accepts any text";
inline constexpr const char* integer_width = "the schema bounds integers below only";
inline constexpr const char* whole_float = "JSON Schema counts 100.0 as an integer";
inline constexpr const char* unit_object_form =
    "the schema lists a unit variant's name, not {name: null}";
inline constexpr const char* held_member_form =
    "the schema lists the keyed forms; a member read from its held value also takes these";
inline constexpr const char* listed_required =
    "the schema lists the member as required; the reader takes its absence as null";
inline constexpr const char* older_spelling =
    "an older spelling still reads but the schema offers only the current names";
inline constexpr const char* single_filter_form =
    "the schema lists filters as an array; the saved form of one filter alone still reads";

template <typename K>
void expect_record_cases(const std::vector<RecordCase>& cases) {
    for (const auto& c : cases) {
        const auto read = read_value<K>(parse_input(c.input));
        if (c.reads) {
            ASSERT_TRUE(read.has_value()) << c.input << ": " << read.error();
            EXPECT_EQ(written_text(write_value<K>(*read)), c.expected) << c.input;
            // What is written reads back as the same record.
            const auto again = read_value<K>(write_value<K>(*read));
            ASSERT_TRUE(again.has_value()) << c.input << ": " << again.error();
            EXPECT_EQ(written_text(write_value<K>(*again)), c.expected) << c.input;
        } else {
            ASSERT_FALSE(read.has_value()) << c.input;
            EXPECT_EQ(read.error(), c.expected) << c.input;
        }
    }
}

struct SchemaProbe {
    std::string type;
    Json document;
    std::vector<RecordCase> cases;
    // Arrays are a record's positional form, which the schema does not describe;
    // false for a list, whose schema describes arrays.
    bool arrays_are_positional = true;
};

template <typename K>
SchemaProbe probe(std::vector<RecordCase> cases, bool arrays_are_positional = true) {
    return {K::schema_type().schema_name, root_schema_document<K>(), std::move(cases),
            arrays_are_positional};
}

// Every document is valid 2020-12 and accepts exactly what the reader accepts,
// but for the cases that name why not.
void expect_schema_verdicts(const std::vector<SchemaProbe>& probes);

}  // namespace kelvanor::application::testing
