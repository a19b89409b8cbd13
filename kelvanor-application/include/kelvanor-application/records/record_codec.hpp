#pragma once

// Reading and writing whole records of any declared kind, and their documents.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application {

// Reads a value of kind K; the failure is the reader's message.
template <typename K>
std::expected<typename K::Value, std::string> read_value(const Json& value) {
    typename K::Value out{};
    if (auto read = K::read(value, out, ReadContext{}); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return out;
}

// The registry's decoding of an argument record: a read failure becomes
// `invalid_arguments` with the reader's message unchanged, and the partly read
// record is dropped.
template <typename K>
std::expected<typename K::Value, ApplicationError> decode_operation_arguments(const Json& value) {
    return decoded(read_value<K>(value));
}

template <typename K>
Json write_value(const typename K::Value& value) {
    return K::write(value);
}

template <typename K>
Json root_schema_document() {
    return root_schema_document(K::schema_type());
}

}  // namespace kelvanor::application
