#pragma once

// The workbook stream of an .xls file: the compound document container
// (sectors chained through an allocation table, small streams in a mini
// stream of their own) opened far enough to give the stream's bytes.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kelvanor::telemetry {

// The bytes of the stream named "Workbook" (or, in older workbooks, "Book")
// in the file at `path`. Files larger than a gigabyte, and containers whose
// chains leave the file, loop, or hold less than the stream's size, are
// refused with a text that says so.
std::expected<std::vector<std::uint8_t>, std::string> read_workbook_stream(const std::string& path);

}  // namespace kelvanor::telemetry
