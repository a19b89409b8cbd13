#pragma once

// An .xls workbook read through libfreexl: sheet names and each sheet's used
// range as rows of typed cells. The library reports numbers, texts and dates;
// boolean and error values, which it reports as the integers 0 and 1, and
// the cached results of formulas, which it leaves empty, are taken from the
// sheets' own records.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

namespace kelvanor::telemetry {

struct WorkbookCell {
    enum class Kind : std::uint8_t { Empty, Int, Float, Text, DateTime, Bool, Error };
    Kind kind = Kind::Empty;
    std::int64_t int_value = 0;
    double float_value = 0.0;
    std::string text;  // Text and DateTime
    bool bool_value = false;
    std::uint8_t error_code = 0;  // as the sheet stores it: 0x07 is #DIV/0!

    bool is_number() const { return kind == Kind::Int || kind == Kind::Float; }
    double number() const {
        return kind == Kind::Int ? static_cast<double>(int_value) : float_value;
    }
    // The cell as text: numbers in plain decimal form, empty cells empty,
    // TRUE or FALSE, errors as a spreadsheet shows them (#DIV/0!).
    std::string as_text() const;
    // Its kind and value: Empty, Int(5), Float(1.5), String("abc"),
    // DateTime("..."), Bool(true), Error(#DIV/0!).
    std::string diagnostic() const;
};

using WorkbookRows = std::vector<std::vector<WorkbookCell>>;

// A cell whose kind and value come from its sheet's records.
struct XlsRecordCell {
    std::uint32_t row = 0;
    std::uint16_t column = 0;
    WorkbookCell cell;
};

// A sheet's used range: from its first used row and column to its last, so
// a sheet whose cells begin below the first row or right of the first column
// reads as one that begins at its first cell.
struct WorkbookRange {
    std::uint32_t first_row = 0;  // the sheet row index of the first row, from 0
    WorkbookRows rows;            // of equal length; none for an empty sheet
};

class XlsWorkbook {
  public:
    // Failures carry a text that says what went wrong.
    static std::expected<XlsWorkbook, std::string> open(const std::string& path);

    XlsWorkbook(XlsWorkbook&& other) noexcept;
    XlsWorkbook& operator=(XlsWorkbook&&) = delete;
    ~XlsWorkbook();

    const std::vector<std::string>& sheet_names() const { return names_; }
    std::expected<WorkbookRange, std::string> read_sheet(std::size_t index) const;

  private:
    XlsWorkbook() = default;
    const void* handle_ = nullptr;
    std::vector<std::string> names_;
    // By sheet name, the cells taken from the sheets' records.
    std::map<std::string, std::vector<XlsRecordCell>> record_cells_;
};

// The text of a libfreexl result code.
std::string freexl_error_text(int code);

}  // namespace kelvanor::telemetry
