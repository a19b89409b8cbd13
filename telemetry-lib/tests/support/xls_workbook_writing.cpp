/*
 * Builds a small BIFF8 workbook in memory and writes it as an .xls file. Data passes through three
 * layers: write_cells and sheet_stream turn cells into records, workbook_stream joins the sheets
 * behind the globals, and compound_document wraps that stream in the sector container. The sheets
 * share one string list, which grows as they are built, so all of them must be encoded before the
 * globals that hold it.
 */
#include "xls_workbook_writing.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

namespace kelvanor::telemetry::testing {
namespace {

static_assert(std::endian::native == std::endian::little,
              "records are written as the host lays them");

using Bytes = std::vector<std::uint8_t>;

template <typename T>
void put(Bytes& out, T value) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), at, at + sizeof value);
}

// Overwrites bytes that already exist; the buffer must reach at least to offset plus the size of
// T.
template <typename T>
void put_at(Bytes& out, std::size_t offset, T value) {
    std::memcpy(out.data() + offset, &value, sizeof value);
}

// Appends a record: type, body length, body. The length field has 16 bits and BIFF8 itself allows
// 8224 bytes in a body. Nothing here splits a longer one into continuation records, so the shared
// strings of a fixture must stay within that.
void record(Bytes& stream, std::uint16_t type, const Bytes& body) {
    put<std::uint16_t>(stream, type);
    put<std::uint16_t>(stream, static_cast<std::uint16_t>(body.size()));
    stream.insert(stream.end(), body.begin(), body.end());
}

// Texts are stored with one byte per character (ASCII in the tests).
void put_text(Bytes& out, const std::string& text, bool wide_length) {
    if (wide_length) {
        put<std::uint16_t>(out, static_cast<std::uint16_t>(text.size()));
    } else {
        put<std::uint8_t>(out, static_cast<std::uint8_t>(text.size()));
    }
    // Zero flags: one byte per character, with no formatting runs.
    put<std::uint8_t>(out, 0);
    out.insert(out.end(), text.begin(), text.end());
}

// The body of the record that opens a substream; the argument tells the globals (0x0005) from a
// worksheet (0x0010).
Bytes beginning_of(std::uint16_t substream) {
    Bytes body;
    put<std::uint16_t>(body, 0x0600);  // BIFF8
    put<std::uint16_t>(body, substream);
    put<std::uint16_t>(body, 0x0DBB);  // build
    put<std::uint16_t>(body, 0x07CC);  // year
    put<std::uint32_t>(body, 0);
    put<std::uint32_t>(body, 0x0006);
    return body;
}

constexpr std::uint16_t bof = 0x0809;
constexpr std::uint16_t eof = 0x000A;
constexpr std::uint16_t extended_format = 0x00E0;

// The cell records of one sheet, texts indexed into the shared string table.
void write_cells(Bytes& stream, const XlsFixtureSheet& sheet, std::vector<std::string>& strings) {
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
            const XlsFixtureCell& cell = sheet.rows[r][c];
            Bytes body;
            put<std::uint16_t>(body, static_cast<std::uint16_t>(sheet.first_row + r));
            put<std::uint16_t>(body, static_cast<std::uint16_t>(sheet.first_column + c));
            put<std::uint16_t>(body, 15);  // the default cell format
            using Kind = XlsFixtureCell::Kind;
            switch (cell.kind) {
                case Kind::Empty:
                    // Continues the column loop: an empty cell leaves no record, yet the cells
                    // after it keep their column numbers.
                    continue;
                case Kind::Number:
                    put<double>(body, cell.number);
                    record(stream, 0x0203, body);
                    break;
                case Kind::Text:
                    // The index is the list's size before the text is added. Equal texts are not
                    // merged, and a second sheet goes on counting where the first stopped.
                    put<std::uint32_t>(body, static_cast<std::uint32_t>(strings.size()));
                    strings.push_back(cell.text);
                    record(stream, 0x00FD, body);
                    break;
                case Kind::Bool:
                case Kind::Error:
                    put<std::uint8_t>(body, cell.code);
                    put<std::uint8_t>(body, cell.kind == Kind::Error ? 1 : 0);
                    record(stream, 0x0205, body);
                    break;
                case Kind::FormulaNumber:
                case Kind::FormulaBool:
                // A formula cell stores its cached result in 8 bytes and then an expression, here
                // a single constant equal to that result.
                case Kind::FormulaError: {
                    Bytes expression;
                    if (cell.kind == Kind::FormulaNumber) {
                        put<double>(body, cell.number);
                        put<std::uint8_t>(expression, 0x1F);
                        put<double>(expression, cell.number);
                    } else {
                        const bool is_bool = cell.kind == Kind::FormulaBool;
                        // A result that is not a number fills the same 8 bytes: kind, zero, code,
                        // three zero bytes and 0xFFFF. Read as a double, that ending would be a
                        // NaN, which is how readers tell it from a number.
                        put<std::uint8_t>(body, is_bool ? 1 : 2);
                        put<std::uint8_t>(body, 0);
                        put<std::uint8_t>(body, cell.code);
                        put<std::uint8_t>(body, 0);
                        put<std::uint16_t>(body, 0);
                        put<std::uint16_t>(body, 0xFFFF);
                        put<std::uint8_t>(expression, is_bool ? 0x1D : 0x1C);
                        put<std::uint8_t>(expression, cell.code);
                    }
                    put<std::uint16_t>(body, 0);
                    put<std::uint32_t>(body, 0);
                    put<std::uint16_t>(body, static_cast<std::uint16_t>(expression.size()));
                    body.insert(body.end(), expression.begin(), expression.end());
                    record(stream, 0x0006, body);
                    break;
                }
            }
        }
    }
}

Bytes sheet_stream(const XlsFixtureSheet& sheet, std::vector<std::string>& strings) {
    Bytes stream;
    record(stream, bof, beginning_of(0x0010));
    std::size_t columns = 0;
    for (const auto& row : sheet.rows) {
        columns = std::max(columns, row.size());
    }
    // The used range, with ends one past the last row and column: three rows from row 2 give 2 and
    // 5. Rows may differ in length, so the widest one sets the column end.
    Bytes dimension;
    put<std::uint32_t>(dimension, sheet.first_row);
    put<std::uint32_t>(dimension, static_cast<std::uint32_t>(sheet.first_row + sheet.rows.size()));
    put<std::uint16_t>(dimension, sheet.first_column);
    put<std::uint16_t>(dimension, static_cast<std::uint16_t>(sheet.first_column + columns));
    put<std::uint16_t>(dimension, 0);
    record(stream, 0x0200, dimension);
    write_cells(stream, sheet, strings);
    record(stream, eof, {});
    return stream;
}

// The workbook stream: globals (code page, cell formats, sheet list, shared
// strings), then each sheet, the sheet list pointing at each sheet's start.
Bytes workbook_stream(const std::vector<XlsFixtureSheet>& sheets) {
    std::vector<std::string> strings;
    std::vector<Bytes> sheet_streams;
    for (const XlsFixtureSheet& sheet : sheets) {
        sheet_streams.push_back(sheet_stream(sheet, strings));
    }
    Bytes globals;
    record(globals, bof, beginning_of(0x0005));
    Bytes codepage;
    put<std::uint16_t>(codepage, 1200);
    record(globals, 0x0042, codepage);
    // Cells refer to format 15, so sixteen must exist: fifteen style formats, then the one cell
    // format.
    for (int f = 0; f < 16; ++f) {
        Bytes format(20, 0);
        put_at<std::uint16_t>(format, 4, f < 15 ? 0xFFF5 : 0x0001);  // style or cell format
        record(globals, extended_format, format);
    }
    std::vector<std::size_t> offset_fields;
    for (const XlsFixtureSheet& sheet : sheets) {
        Bytes entry;
        put<std::uint32_t>(entry, 0);
        put<std::uint16_t>(entry, 0);  // a visible worksheet
        put_text(entry, sheet.name, false);
        // Where the sheet's position will go: past the 4-byte header of the record about to be
        // added. It must be taken before that record is appended, and the zero written above holds
        // the place.
        offset_fields.push_back(globals.size() + 4);
        record(globals, 0x0085, entry);
    }
    Bytes table;
    // Total uses and distinct texts are separate counts in the format; they agree here because
    // every text cell adds its own entry.
    put<std::uint32_t>(table, static_cast<std::uint32_t>(strings.size()));
    put<std::uint32_t>(table, static_cast<std::uint32_t>(strings.size()));
    for (const std::string& text : strings) {
        put_text(table, text, true);
    }
    record(globals, 0x00FC, table);
    record(globals, eof, {});

    Bytes stream = globals;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        // The stream's current length is where this sheet will start, so the position is filled in
        // before the sheet is appended. The saved offsets still fit because the stream begins with
        // a copy of the globals.
        put_at<std::uint32_t>(stream, offset_fields[s], static_cast<std::uint32_t>(stream.size()));
        stream.insert(stream.end(), sheet_streams[s].begin(), sheet_streams[s].end());
    }
    return stream;
}

constexpr std::size_t sector_size = 512;
constexpr std::uint32_t free_sector = 0xFFFFFFFF;
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
constexpr std::uint32_t fat_sector = 0xFFFFFFFD;
// Smaller streams would go to the mini stream; the writer keeps to sectors.
constexpr std::size_t mini_stream_cutoff = 4096;

// Names are stored as UTF-16, here by leaving each high byte zero, and the length counts bytes
// with the terminator: "Workbook" gives 18. An empty name gives 0, which marks an unused entry.
// Both sibling links are set to none, so an entry can be reached only as a child.
void directory_entry(Bytes& out, const std::string& name, std::uint8_t type, std::uint32_t child,
                     std::uint32_t start, std::uint64_t size) {
    Bytes entry(128, 0);
    for (std::size_t i = 0; i < name.size(); ++i) {
        entry[2 * i] = static_cast<std::uint8_t>(name[i]);
    }
    put_at<std::uint16_t>(entry, 64,
                          static_cast<std::uint16_t>(name.empty() ? 0 : 2 * name.size() + 2));
    entry[66] = type;
    entry[67] = 1;  // black
    put_at<std::uint32_t>(entry, 68, free_sector);
    put_at<std::uint32_t>(entry, 72, free_sector);
    put_at<std::uint32_t>(entry, 76, child);
    put_at<std::uint32_t>(entry, 116, start);
    put_at<std::uint64_t>(entry, 120, size);
    out.insert(out.end(), entry.begin(), entry.end());
}

// A compound document of one FAT sector, one directory sector and the stream.
Bytes compound_document(Bytes stream) {
    // Padding to the cutoff keeps even a tiny workbook in ordinary sectors. The zeros follow the
    // last end record, and the directory gives the padded size.
    stream.resize(std::max(stream.size(), mini_stream_cutoff), 0);
    // Rounds up to whole sectors: 5000 bytes take 10 sectors and become 5120.
    const std::size_t stream_sectors = (stream.size() + sector_size - 1) / sector_size;
    stream.resize(stream_sectors * sector_size, 0);
    Bytes header(sector_size, 0);
    const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), signature, sizeof signature);
    put_at<std::uint16_t>(header, 24, 0x003E);
    put_at<std::uint16_t>(header, 26, 0x0003);
    put_at<std::uint16_t>(header, 28, 0xFFFE);
    // Sector sizes as powers of two: 512 bytes, and 64 for the mini stream.
    put_at<std::uint16_t>(header, 30, 9);
    put_at<std::uint16_t>(header, 32, 6);
    put_at<std::uint32_t>(header, 44, 1);  // FAT sectors
    put_at<std::uint32_t>(header, 48, 1);  // first directory sector
    put_at<std::uint32_t>(header, 56, mini_stream_cutoff);
    put_at<std::uint32_t>(header, 60, end_of_chain);
    put_at<std::uint32_t>(header, 68, end_of_chain);
    put_at<std::uint32_t>(header, 76, 0);  // the FAT is sector 0
    // The header has room for 109 FAT sector numbers, which fill it to byte 512; all but the first
    // are marked free.
    for (std::size_t i = 1; i < 109; ++i) {
        put_at<std::uint32_t>(header, 76 + 4 * i, free_sector);
    }
    Bytes fat;
    // One entry per sector: the FAT itself, the directory, then the stream from sector 2 on. Each
    // stream entry names the next sector, so with 8 sectors entry 2 holds 3 and entry 9 ends the
    // chain. The single FAT sector has 128 entries, which limits the stream to 126 sectors, or
    // 64512 bytes.
    put<std::uint32_t>(fat, fat_sector);
    put<std::uint32_t>(fat, end_of_chain);
    for (std::size_t s = 0; s < stream_sectors; ++s) {
        put<std::uint32_t>(
            fat, s + 1 < stream_sectors ? static_cast<std::uint32_t>(s + 3) : end_of_chain);
    }
    // Bytes of 0xFF read as free_sector in the entries left over.
    fat.resize(sector_size, 0xFF);
    Bytes directory;
    const std::uint64_t size = stream.size();
    // Four entries of 128 bytes fill the directory sector exactly. The root's child is entry 1,
    // the workbook, whose data starts at sector 2.
    directory_entry(directory, "Root Entry", 5, 1, end_of_chain, 0);
    directory_entry(directory, "Workbook", 2, free_sector, 2, size);
    directory_entry(directory, "", 0, free_sector, 0, 0);
    directory_entry(directory, "", 0, free_sector, 0, 0);
    // The order has to match the sector numbers used above; sector 0 is the one right after the
    // header.
    Bytes out = header;
    out.insert(out.end(), fat.begin(), fat.end());
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

}  // namespace

std::string write_xls_workbook(const std::string& path,
                               const std::vector<XlsFixtureSheet>& sheets) {
    const Bytes bytes = compound_document(workbook_stream(sheets));
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the path is returned, so a caller can open the result at once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace kelvanor::telemetry::testing
