#pragma once

// Reading a record's text as the cloud client does and writing it again, so
// every member read shows: the written text, or "error: " and the reader's
// message. Each text is read both ways a reply can be read, from the parsed
// text and by the fast road from the text itself, and the two must agree.

#include <gtest/gtest.h>

#include <string>

#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace orsolt::api::testing {

template <typename K>
std::string read_and_write(std::expected<typename K::Value, std::string> record) {
    if (!record) {
        return "error: " + record.error();
    }
    return kelvanor::telemetry::json::write_json(K::write(*record));
}

template <typename R>
std::string reread(const std::string& text) {
    using Kind = kelvanor::application::Record<R>;
    const std::string parsed =
        read_and_write<Kind>(kelvanor::application::read_text_value<Kind>(text));
    const std::string fast =
        read_and_write<Kind>(kelvanor::application::read_reply_text<Kind>(text));
    EXPECT_EQ(fast, parsed) << "the two roads differ on " << text;
    return fast;
}

}  // namespace orsolt::api::testing
