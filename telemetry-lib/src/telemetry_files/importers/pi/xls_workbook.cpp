/*
 * Opens an .xls file through libfreexl and turns a chosen sheet into typed cells cropped to its
 * used range. XlsWorkbook::open gathers the sheet names and, from a second reading of the same
 * path, the cells that scan_xls_record_cells finds. read_sheet then lays out the library's values,
 * puts the record cells over them and trims the empty edges, in that order. Both steps share one
 * library handle, which the workbook owns and closes. Failures travel up as texts, those of the
 * library through freexl_error_text.
 */
#include "xls_workbook.hpp"

#include <freexl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "compound_document.hpp"
#include "telemetry_files/importers/importer_text.hpp"
#include "xls_record_cells.hpp"

namespace kelvanor::telemetry {
namespace {

// More cells than this in one sheet are refused before they are read.
constexpr std::uint64_t max_cells = std::uint64_t{1} << 27;

// Quotes and backslashes inside the text get a backslash, so the closing quote in a diagnostic
// cannot be confused with one from the cell.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Goes by the kind alone: a Text cell holding an empty string still counts as used.
bool row_is_empty(const std::vector<WorkbookCell>& row) {
    return std::ranges::all_of(
        row, [](const WorkbookCell& cell) { return cell.kind == WorkbookCell::Kind::Empty; });
}

// Indexes each row without a check, so column must be below the length of every row in the grid.
bool column_is_empty(const WorkbookRows& grid, std::size_t column) {
    return std::ranges::all_of(grid, [&](const std::vector<WorkbookCell>& row) {
        return row[column].kind == WorkbookCell::Kind::Empty;
    });
}

// The part of a grid read from the sheet's first cell that holds its used
// cells: empty rows and columns around them are no part of the range.
WorkbookRange used_range(WorkbookRows grid) {
    // In a grid of 10 rows and 6 columns with used cells in rows 2 to 4 and columns 1 to 3,
    // first_row becomes 2 and end_row 5, then first_column 1 and end_column 4, which leaves 3 rows
    // of 3 cells. The end indexes are one past the last used row or column.
    WorkbookRange range;
    std::size_t first_row = 0;
    std::size_t end_row = grid.size();
    while (first_row < end_row && row_is_empty(grid[first_row])) {
        ++first_row;
    }
    while (end_row > first_row && row_is_empty(grid[end_row - 1])) {
        --end_row;
    }
    if (first_row == end_row) {
        return range;
    }
    // The tail goes first, because erasing the front would shift the rows that end_row counts.
    grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(end_row), grid.end());
    grid.erase(grid.begin(), grid.begin() + static_cast<std::ptrdiff_t>(first_row));
    std::size_t first_column = 0;
    std::size_t end_column = grid.front().size();
    // Neither column loop needs a bound: the first remaining row holds a used cell, which stops
    // both. The early return for a grid without used rows is what guarantees this.
    while (column_is_empty(grid, first_column)) {
        ++first_column;
    }
    while (column_is_empty(grid, end_column - 1)) {
        --end_column;
    }
    for (std::vector<WorkbookCell>& row : grid) {
        row.erase(row.begin() + static_cast<std::ptrdiff_t>(end_column), row.end());
        row.erase(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(first_column));
    }
    // Only the row offset is kept, so callers can name rows as the sheet numbers them; the number
    // of columns cut off on the left is lost.
    range.first_row = static_cast<std::uint32_t>(first_row);
    range.rows = std::move(grid);
    return range;
}

// The texts of the error values a sheet stores, by their codes.
std::string error_text(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        default:
            // The code is written as a decimal number: 0x2B gives #ERROR43!.
            return fmt::format("#ERROR{}!", code);
    }
}

}  // namespace

std::string freexl_error_text(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return "the file does not exist or cannot be read";
        case FREEXL_INSUFFICIENT_MEMORY:
            return "out of memory";
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
            return "not a compound document (.xls) file";
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR:
            return "the file could not be read";
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
            return "the compound document is damaged";
        case FREEXL_BIFF_INVALID_BOF:
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_ILLEGAL_SST_INDEX:
            return "the workbook stream is damaged";
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return "the file holds no workbook";
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET:
            return "the workbook uses an unsupported character set";
        case FREEXL_ILLEGAL_RK_VALUE:
            return "the workbook holds an invalid number";
        case FREEXL_CRAFTED_FILE:
            return "the workbook is severely corrupted";
        default:
            // The number stays in the text so that codes without a wording of their own can still
            // be told apart.
            return fmt::format("spreadsheet reader error {}", code);
    }
}

std::string WorkbookCell::as_text() const {
    switch (kind) {
        case Kind::Empty:
            return {};
        case Kind::Int:
            return std::to_string(int_value);
        case Kind::Float:
            return plain_number_text(float_value);
        case Kind::Text:
        case Kind::DateTime:
            return text;
        case Kind::Bool:
            return bool_value ? "TRUE" : "FALSE";
        case Kind::Error:
            return error_text(error_code);
    }
    // Reached only if kind holds none of its enumerators; a new kind needs its own case above.
    return {};
}

// Unlike as_text, this keeps kinds apart: the integer 5 and the text 5 both read as 5 there, but
// as Int(5) and String("5") here.
std::string WorkbookCell::diagnostic() const {
    switch (kind) {
        case Kind::Empty:
            return "Empty";
        case Kind::Int:
            return fmt::format("Int({})", int_value);
        case Kind::Float:
            return fmt::format("Float({})", plain_number_text(float_value));
        case Kind::Text:
            return fmt::format("String({})", quoted(text));
        case Kind::DateTime:
            return fmt::format("DateTime({})", quoted(text));
        case Kind::Bool:
            return bool_value ? "Bool(true)" : "Bool(false)";
        case Kind::Error:
            return fmt::format("Error({})", error_text(error_code));
    }
    return {};
}

std::expected<XlsWorkbook, std::string> XlsWorkbook::open(const std::string& path) {
    XlsWorkbook workbook;
    int code = freexl_open(path.c_str(), &workbook.handle_);
    if (code != FREEXL_OK) {
        return std::unexpected(freexl_error_text(code));
    }
    // From here on an early return also closes the handle, through the destructor of the local
    // workbook.
    unsigned int count = 0;
    code = freexl_get_info(workbook.handle_, FREEXL_BIFF_SHEET_COUNT, &count);
    if (code != FREEXL_OK) {
        return std::unexpected(freexl_error_text(code));
    }
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        code = freexl_get_worksheet_name(workbook.handle_, static_cast<unsigned short>(i), &name);
        if (code != FREEXL_OK) {
            return std::unexpected(freexl_error_text(code));
        }
        // A missing name is stored as an empty one, so that positions in names_ stay equal to the
        // library's sheet indexes.
        workbook.names_.emplace_back(name != nullptr ? name : "");
    }
    auto stream = read_workbook_stream(path);
    if (!stream) {
        return std::unexpected(stream.error());
    }
    // A stream that the scan refuses fails the whole open, even though the library has accepted
    // the file. An encrypted workbook gives an empty map instead of an error.
    auto record_cells = scan_xls_record_cells(*stream);
    if (!record_cells) {
        return std::unexpected(record_cells.error());
    }
    workbook.record_cells_ = std::move(*record_cells);
    return workbook;
}

// The source's handle is set to null, so that only one of the two objects closes it.
XlsWorkbook::XlsWorkbook(XlsWorkbook&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      names_(std::move(other.names_)),
      record_cells_(std::move(other.record_cells_)) {}

XlsWorkbook::~XlsWorkbook() {
    if (handle_ != nullptr) {
        freexl_close(handle_);
    }
}

// Selecting a sheet changes the state behind the shared handle although the method is const, so
// calls on one workbook must not overlap.
std::expected<WorkbookRange, std::string> XlsWorkbook::read_sheet(std::size_t index) const {
    int code = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index));
    if (code != FREEXL_OK) {
        return std::unexpected(freexl_error_text(code));
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    code = freexl_worksheet_dimensions(handle_, &rows, &columns);
    if (code != FREEXL_OK) {
        return std::unexpected(freexl_error_text(code));
    }
    if (rows == 0 || columns == 0) {
        return WorkbookRange{};
    }
    // Widened before multiplying, since 70000 rows of 65535 columns would overflow 32 bits. The
    // check precedes the grid's allocation; 65536 rows of 256 columns, or 2^24 cells, pass the
    // limit of 2^27.
    if (static_cast<std::uint64_t>(rows) * columns > max_cells) {
        return std::unexpected("the sheet is too large");
    }
    // The library lays every sheet out from its first cell, A1.
    WorkbookRows grid(rows, std::vector<WorkbookCell>(columns));
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            code = freexl_get_cell_value(handle_, r, c, &value);
            if (code != FREEXL_OK) {
                return std::unexpected(freexl_error_text(code));
            }
            WorkbookCell& cell = grid[r][c];
            switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.kind = WorkbookCell::Kind::Int;
                    cell.int_value = value.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = WorkbookCell::Kind::Float;
                    cell.float_value = value.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.kind = WorkbookCell::Kind::Text;
                    cell.text = value.value.text_value != nullptr ? value.value.text_value : "";
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.kind = WorkbookCell::Kind::DateTime;
                    cell.text = value.value.text_value != nullptr ? value.value.text_value : "";
                    break;
                // Other types leave the cell Empty, as it was constructed; a formula's result may
                // still be filled in below.
                default:
                    break;
            }
        }
    }
    // Must come before used_range: the records count rows and columns from the sheet's first cell,
    // as the uncropped grid does, and a formula result that the library left empty would otherwise
    // be trimmed away at the edges.
    if (auto found = record_cells_.find(names_.at(index)); found != record_cells_.end()) {
        for (const XlsRecordCell& cell : found->second) {
            // Record positions come from the file itself, so those outside the library's
            // dimensions are skipped instead of indexing past the grid.
            if (cell.row < rows && cell.column < columns) {
                grid[cell.row][cell.column] = cell.cell;
            }
        }
    }
    return used_range(std::move(grid));
}

}  // namespace kelvanor::telemetry
