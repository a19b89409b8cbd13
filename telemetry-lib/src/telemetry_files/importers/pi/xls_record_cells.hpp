#pragma once

// The cells of an .xls workbook stream (BIFF5 or BIFF8) whose kind the
// spreadsheet library does not keep: boolean and error values, and the
// cached results of formulas (numbers, booleans and errors).

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "xls_workbook.hpp"

namespace kelvanor::telemetry {

// By sheet name, those cells of every sheet. An encrypted workbook gives
// none: its cell records cannot be read. A stream whose records run past
// its end, or whose sheet list points outside it, is refused.
std::expected<std::map<std::string, std::vector<XlsRecordCell>>, std::string> scan_xls_record_cells(
    std::span<const std::uint8_t> stream);

}  // namespace kelvanor::telemetry
