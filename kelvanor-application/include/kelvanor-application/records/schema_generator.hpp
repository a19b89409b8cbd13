#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

class SchemaGenerator;

// What a generator needs to know of a type whose schema it is asked for.
struct SchemaType {
    std::string schema_name;    // the title and the base of the definition name
    std::string identity;       // tells types apart; never written
    bool inline_schema = true;  // built-in forms are written in place, records and enums referenced
    Json (*build)(SchemaGenerator&) = nullptr;  // the type's own schema
};

// Builds the schemas of one document: named types become definitions under
// `$defs` reached by `$ref`, built once each, names made unique by a number;
// the document's own type refers to itself as "#". One generator per document.
class SchemaGenerator {
  public:
    // The schema to write wherever a value of the type occurs.
    Json request_subschema(const SchemaType& type);

    void push_root(std::string identity) { roots_.push_back(std::move(identity)); }
    // The definitions in the order their names were first reserved; leaves none behind.
    Json take_definitions();

  private:
    Json build_pending(const SchemaType& type);
    std::string definition_name(const SchemaType& type);

    Json definitions_ = Json::object();
    std::map<std::string, std::string, std::less<>> names_;  // identity -> definition name
    std::set<std::string, std::less<>> used_names_;
    std::vector<std::string> roots_;
    std::set<std::string, std::less<>> pending_;
};

// The schema that also admits null.
Json make_nullable(Json schema);

// A definition name escaped for use inside a reference.
std::string encode_reference_name(std::string_view name);

// The schema that accepts only null.
Json null_schema();

// The JSON Schema 2020-12 meta-schema identifier.
inline constexpr std::string_view schema_dialect_uri =
    "https://json-schema.org/draft/2020-12/schema";

// The same schema with its keywords in the published order: the leading ones ($id, $schema,
// title, description, type, format, properties), then the others as stored, then the
// definitions; nested schemas likewise. A schema written by hand is published through it too.
Json in_canonical_order(const Json& schema);

// The self-contained document of one type: its schema, `title`, `$schema`,
// then `$defs` when it refers to named types. A fresh generator each time.
Json root_schema_document(const SchemaType& type);

}  // namespace kelvanor::application
