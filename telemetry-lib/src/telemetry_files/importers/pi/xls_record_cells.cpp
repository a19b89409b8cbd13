#include "xls_record_cells.hpp"

#include <optional>

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {
namespace {

using little_endian::load_f64;
using little_endian::load_u16;
using little_endian::load_u32;

constexpr std::uint16_t beginning_of_file = 0x0809;
constexpr std::uint16_t end_of_file = 0x000A;
constexpr std::uint16_t sheet_entry = 0x0085;
constexpr std::uint16_t encryption = 0x002F;
constexpr std::uint16_t bool_or_error = 0x0205;
constexpr std::uint16_t formula = 0x0006;
constexpr std::uint16_t biff8 = 0x0600;
// The sheet list's type of a worksheet; charts and code modules hold no cells.
constexpr std::uint8_t worksheet = 0x00;
// A formula result whose last two bytes are these is no number: its first
// byte tells what it is.
constexpr std::uint16_t not_a_number_result = 0xFFFF;
constexpr std::uint8_t bool_result = 1;
constexpr std::uint8_t error_result = 2;

std::string damaged_stream() {
    return "the workbook stream is damaged";
}

struct Record {
    std::uint16_t type = 0;
    std::span<const std::uint8_t> body;
};

// The records of a stream from an offset on, one at a time.
class Records {
  public:
    Records(std::span<const std::uint8_t> stream, std::size_t offset)
        : stream_(stream), offset_(offset) {}

    // The next record, nothing at the end, or an error when it runs past the end.
    std::expected<std::optional<Record>, std::string> next() {
        if (offset_ >= stream_.size()) {
            return std::nullopt;
        }
        if (stream_.size() - offset_ < 4) {
            return std::unexpected(damaged_stream());
        }
        const std::uint16_t type = load_u16(stream_.data() + offset_);
        const std::size_t length = load_u16(stream_.data() + offset_ + 2);
        if (stream_.size() - offset_ - 4 < length) {
            return std::unexpected(damaged_stream());
        }
        Record record{type, stream_.subspan(offset_ + 4, length)};
        offset_ += 4 + length;
        return record;
    }

  private:
    std::span<const std::uint8_t> stream_;
    std::size_t offset_ = 0;
};

struct SheetEntry {
    std::string name;
    std::size_t offset = 0;
};

// A sheet's name: in BIFF8 bytes or UTF-16 units as a flag says, in BIFF5
// single bytes (read as Latin-1).
std::string sheet_name(std::span<const std::uint8_t> body, bool is_biff8) {
    std::string name;
    if (body.size() < 7) {
        return name;
    }
    const std::size_t count = body[6];
    const bool wide = is_biff8 && body.size() > 7 && (body[7] & 1) != 0;
    std::size_t at = is_biff8 ? 8 : 7;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t width = wide ? 2 : 1;
        if (at + width > body.size()) {
            break;
        }
        char32_t unit = wide ? load_u16(body.data() + at) : body[at];
        at += width;
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 2 <= body.size()) {
            const char32_t low = load_u16(body.data() + at);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
                ++i;
            }
        }
        utf8::append_code_point(name, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
    }
    return name;
}

struct Globals {
    bool is_biff8 = true;
    bool encrypted = false;
    std::vector<SheetEntry> sheets;
};

std::expected<Globals, std::string> read_globals(std::span<const std::uint8_t> stream) {
    Records records(stream, 0);
    auto first = records.next();
    if (!first || !*first || (*first)->type != beginning_of_file || (*first)->body.size() < 2) {
        return std::unexpected(damaged_stream());
    }
    Globals globals;
    globals.is_biff8 = load_u16((*first)->body.data()) == biff8;
    while (true) {
        auto record = records.next();
        if (!record) {
            return std::unexpected(record.error());
        }
        if (!*record || (*record)->type == end_of_file) {
            return globals;
        }
        const Record& r = **record;
        if (r.type == encryption) {
            globals.encrypted = true;
        } else if (r.type == sheet_entry && r.body.size() >= 6 && r.body[5] == worksheet) {
            globals.sheets.push_back(
                SheetEntry{sheet_name(r.body, globals.is_biff8), load_u32(r.body.data())});
        }
    }
}

// The cell of a boolean or error record, or of a formula's cached result.
std::optional<XlsRecordCell> record_cell(const Record& record) {
    const std::span<const std::uint8_t> body = record.body;
    XlsRecordCell found;
    if (record.type == bool_or_error && body.size() >= 8) {
        const bool is_error = body[7] != 0;
        found.cell.kind = is_error ? WorkbookCell::Kind::Error : WorkbookCell::Kind::Bool;
        found.cell.bool_value = !is_error && body[6] != 0;
        found.cell.error_code = is_error ? body[6] : 0;
    } else if (record.type == formula && body.size() >= 14) {
        if (load_u16(body.data() + 12) != not_a_number_result) {
            found.cell.kind = WorkbookCell::Kind::Float;
            found.cell.float_value = load_f64(body.data() + 6);
        } else if (body[6] == bool_result) {
            found.cell.kind = WorkbookCell::Kind::Bool;
            found.cell.bool_value = body[8] != 0;
        } else if (body[6] == error_result) {
            found.cell.kind = WorkbookCell::Kind::Error;
            found.cell.error_code = body[8];
        } else {
            return std::nullopt;  // a text result, which the library does not give either
        }
    } else {
        return std::nullopt;
    }
    found.row = load_u16(body.data());
    found.column = load_u16(body.data() + 2);
    return found;
}

// The cells of one sheet's records, from its beginning to its end; the
// records of charts and other parts nested in it are passed over.
std::expected<std::vector<XlsRecordCell>, std::string> sheet_cells(
    std::span<const std::uint8_t> stream, std::size_t offset) {
    Records records(stream, offset);
    std::vector<XlsRecordCell> cells;
    int depth = 0;
    while (true) {
        auto record = records.next();
        if (!record) {
            return std::unexpected(record.error());
        }
        if (!*record) {
            return std::unexpected(damaged_stream());
        }
        const Record& r = **record;
        if (depth == 0 && r.type != beginning_of_file) {
            return std::unexpected(damaged_stream());
        }
        if (r.type == beginning_of_file) {
            ++depth;
        } else if (r.type == end_of_file) {
            if (--depth == 0) {
                return cells;
            }
        } else if (depth == 1) {
            if (auto cell = record_cell(r)) {
                cells.push_back(std::move(*cell));
            }
        }
    }
}

}  // namespace

std::expected<std::map<std::string, std::vector<XlsRecordCell>>, std::string> scan_xls_record_cells(
    std::span<const std::uint8_t> stream) {
    auto globals = read_globals(stream);
    if (!globals) {
        return std::unexpected(globals.error());
    }
    std::map<std::string, std::vector<XlsRecordCell>> cells;
    if (globals->encrypted) {
        return cells;
    }
    for (const SheetEntry& sheet : globals->sheets) {
        auto found = sheet_cells(stream, sheet.offset);
        if (!found) {
            return std::unexpected(found.error());
        }
        cells.try_emplace(sheet.name, std::move(*found));
    }
    return cells;
}

}  // namespace kelvanor::telemetry
