/*
 * Digs the workbook stream out of an .xls file held whole in memory. read_workbook_stream checks
 * the file's size, loads it and hands the bytes to a CompoundDocument, which reads the header, the
 * allocation table, the directory and at last the stream. The order matters: sector sizes from the
 * header drive all later offsets, and regular chains are followed through the allocation table.
 * Damage met on the way ends in an error text instead of a partial stream.
 */
#include "compound_document.hpp"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "telemetry-lib/util/little_endian.hpp"
#include "util/whole_file_read.hpp"

namespace kelvanor::telemetry {
namespace {

using little_endian::load_u16;
using little_endian::load_u32;
using little_endian::load_u64;

// More than this is no workbook a sheet's cell limits allow.
constexpr std::uint64_t max_file_bytes = std::uint64_t{1} << 30;
constexpr std::size_t header_bytes = 512;
constexpr std::size_t directory_entry_bytes = 128;
constexpr std::size_t header_allocation_sectors = 109;
// Higher values are markers such as end of chain, so a chain stops at the first value above this
// one.
constexpr std::uint32_t last_regular_sector = 0xFFFFFFFA;
constexpr std::uint8_t stream_entry = 2;
constexpr std::uint8_t root_entry = 5;
constexpr std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::string damaged_document() {
    return "the compound document is damaged";
}

class CompoundDocument {
  public:
    explicit CompoundDocument(std::string bytes) : bytes_(std::move(bytes)) {}

    std::expected<std::vector<std::uint8_t>, std::string> workbook_stream();

  private:
    const std::uint8_t* at(std::size_t offset) const {
        return reinterpret_cast<const std::uint8_t*>(bytes_.data()) + offset;
    }
    // Counts whole sectors after the header, which fills one itself. The file must hold at least
    // one sector or the subtraction wraps; read_header sees to that. With 512-byte sectors, 2000
    // bytes give (2000 - 512) / 512 = 2.
    std::size_t sector_count() const { return (bytes_.size() - sector_size_) / sector_size_; }
    // Sector 0 starts after the header's sector, hence the + 1: with 512-byte sectors, sector 2
    // starts at byte 1536. The index must be below sector_count().
    const std::uint8_t* sector(std::uint32_t index) const {
        return at((std::size_t{index} + 1) * sector_size_);
    }
    bool read_header();
    bool read_allocation_table();
    // The sectors of a chain, in order, or nothing when it leaves the file or loops.
    std::optional<std::vector<std::uint32_t>> chain(std::uint32_t first,
                                                    const std::vector<std::uint32_t>& table,
                                                    std::size_t limit) const;
    // A stream's bytes: `size` of them, or its whole chain when no size is given.
    std::optional<std::vector<std::uint8_t>> regular_stream(
        std::uint32_t first, std::optional<std::uint64_t> size) const;
    std::optional<std::vector<std::uint8_t>> mini_stream(const std::uint8_t* root,
                                                         std::uint32_t first,
                                                         std::uint64_t size) const;

    std::string bytes_;
    std::size_t sector_size_ = 512;
    std::size_t mini_sector_size_ = 64;
    std::uint32_t directory_start_ = 0;
    std::uint32_t mini_cutoff_ = 4096;
    std::uint32_t mini_table_start_ = 0;
    // Entry i holds the number of the sector that follows sector i in its chain, or a marker.
    std::vector<std::uint32_t> table_;
};

bool CompoundDocument::read_header() {
    // The length test comes first, since the comparison and the fixed header offsets read later
    // need these 512 bytes.
    if (bytes_.size() < header_bytes || std::memcmp(at(0), signature, sizeof signature) != 0) {
        return false;
    }
    const unsigned shift = load_u16(at(30));
    const unsigned mini_shift = load_u16(at(32));
    // The shifts are powers of two: 9 gives 512-byte sectors, 12 gives 4096, and 6 gives mini
    // sectors of 64. The file must also hold one full sector for sector_count() to work.
    if ((shift != 9 && shift != 12) || mini_shift != 6 ||
        bytes_.size() < (std::size_t{1} << shift)) {
        return false;
    }
    sector_size_ = std::size_t{1} << shift;
    mini_sector_size_ = std::size_t{1} << mini_shift;
    directory_start_ = load_u32(at(48));
    mini_cutoff_ = load_u32(at(56));
    mini_table_start_ = load_u32(at(60));
    return read_allocation_table();
}

// The allocation table's sectors are listed in the header, then in a chain
// of list sectors, each ending with the next one's index.
bool CompoundDocument::read_allocation_table() {
    const std::uint32_t table_sectors = load_u32(at(44));
    // The table can't have more sectors than the file, so a wild count is refused before it drives
    // allocations.
    if (table_sectors > sector_count()) {
        return false;
    }
    std::vector<std::uint32_t> listed;
    for (std::size_t i = 0; i < header_allocation_sectors && listed.size() < table_sectors; ++i) {
        listed.push_back(load_u32(at(76 + 4 * i)));
    }
    // The last slot of a list sector links to the next one: 512 / 4 - 1 = 127 table sectors per
    // list sector.
    const std::size_t per_list = sector_size_ / 4 - 1;
    std::uint32_t next = load_u32(at(68));
    for (std::size_t hops = 0; listed.size() < table_sectors; ++hops) {
        // The link is checked before sector() follows it. An end marker fails here too, as the
        // header announced more table sectors than were found.
        if (next >= sector_count() || hops > sector_count()) {
            return false;
        }
        const std::uint8_t* list = sector(next);
        for (std::size_t i = 0; i < per_list && listed.size() < table_sectors; ++i) {
            listed.push_back(load_u32(list + 4 * i));
        }
        next = load_u32(list + 4 * per_list);
    }
    table_.reserve(listed.size() * sector_size_ / 4);
    // Order counts: with 512-byte sectors the first listed one fills entries 0 to 127 and the
    // second 128 to 255, so a swap would link the wrong sectors.
    for (std::uint32_t index : listed) {
        if (index >= sector_count()) {
            return false;
        }
        for (std::size_t i = 0; i < sector_size_ / 4; ++i) {
            table_.push_back(load_u32(sector(index) + 4 * i));
        }
    }
    return true;
}

// The walk stores each sector and moves on to its table entry. If table[3] is 4 and table[4] is a
// marker, a start of 3 gives {3, 4}; a start that is itself a marker gives an empty chain.
std::optional<std::vector<std::uint32_t>> CompoundDocument::chain(
    std::uint32_t first, const std::vector<std::uint32_t>& table, std::size_t limit) const {
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t next = first; next <= last_regular_sector; next = table[next]) {
        // Both range tests guard the lookup in table[next]. A chain without repeats can't hold
        // more than limit sectors, so reaching that length with another still to come proves a
        // loop.
        if (next >= limit || next >= table.size() || sectors.size() >= limit) {
            return std::nullopt;
        }
        sectors.push_back(next);
    }
    return sectors;
}

std::optional<std::vector<std::uint8_t>> CompoundDocument::regular_stream(
    std::uint32_t first, std::optional<std::uint64_t> size) const {
    auto sectors = chain(first, table_, sector_count());
    // Without a size this test passes for any chain. With one, a chain too short for it is refused
    // and a longer one is cut: 5000 bytes in ten 512-byte sectors are copied as 5120, then
    // trimmed.
    if (!sectors || size.value_or(0) > sectors->size() * sector_size_) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> stream(sectors->size() * sector_size_);
    for (std::size_t s = 0; s < sectors->size(); ++s) {
        std::memcpy(stream.data() + s * sector_size_, sector((*sectors)[s]), sector_size_);
    }
    if (size) {
        stream.resize(*size);
    }
    return stream;
}

// Small streams lie in the mini stream, the root entry's own stream, in
// sectors of 64 bytes chained through the mini allocation table.
std::optional<std::vector<std::uint8_t>> CompoundDocument::mini_stream(const std::uint8_t* root,
                                                                       std::uint32_t first,
                                                                       std::uint64_t size) const {
    if (root[66] != root_entry) {
        return std::nullopt;
    }
    // Takes the container's whole chain, as its stored size isn't read; mini sector numbers are
    // bounded by what that chain holds.
    auto container = regular_stream(load_u32(root + 116), std::nullopt);
    auto table_bytes = regular_stream(mini_table_start_, std::nullopt);
    if (!container || !table_bytes) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> table(table_bytes->size() / 4);
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = load_u32(table_bytes->data() + 4 * i);
    }
    auto sectors = chain(first, table, container->size() / mini_sector_size_);
    if (!sectors || size > sectors->size() * mini_sector_size_) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> stream;
    stream.reserve(sectors->size() * mini_sector_size_);
    for (std::uint32_t s : *sectors) {
        // No header precedes the mini sectors, so number 0 starts at byte 0 of the container.
        const std::uint8_t* from = container->data() + std::size_t{s} * mini_sector_size_;
        stream.insert(stream.end(), from, from + mini_sector_size_);
    }
    stream.resize(size);
    return stream;
}

// The stored length counts bytes of UTF-16 with the closing zero, so "Workbook" needs 2 * 8 + 2 =
// 18.
bool is_workbook_name(const std::uint8_t* entry, std::string_view name) {
    const std::size_t length = load_u16(entry + 64);
    if (length != 2 * name.size() + 2) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Names compare without regard to ASCII case.
        const std::uint16_t unit = load_u16(entry + 2 * i) | 0x20;
        if (unit != static_cast<std::uint16_t>(name[i] | 0x20)) {
            return false;
        }
    }
    return true;
}

std::expected<std::vector<std::uint8_t>, std::string> CompoundDocument::workbook_stream() {
    if (!read_header()) {
        return std::unexpected(damaged_document());
    }
    auto directory = regular_stream(directory_start_, std::nullopt);
    if (!directory || directory->size() < directory_entry_bytes) {
        return std::unexpected(damaged_document());
    }
    // The outer loop is over the names, so a "Workbook" anywhere in the directory wins over a
    // "Book" before it.
    for (std::string_view name : {"Workbook", "Book"}) {
        for (std::size_t e = 0; e + directory_entry_bytes <= directory->size();
             e += directory_entry_bytes) {
            const std::uint8_t* entry = directory->data() + e;
            if (entry[66] != stream_entry || !is_workbook_name(entry, name)) {
                continue;
            }
            // Only the low half of the size counts in 512-byte sector files.
            std::uint64_t size = load_u64(entry + 120);
            if (sector_size_ == 512) {
                size &= 0xFFFFFFFF;
            }
            const std::uint32_t first = load_u32(entry + 116);
            // A stream of exactly the cutoff size is a regular one. mini_stream gets the start of
            // the directory because it expects the root entry there.
            auto stream = size < mini_cutoff_ ? mini_stream(directory->data(), first, size)
                                              : regular_stream(first, size);
            if (!stream) {
                return std::unexpected(damaged_document());
            }
            return std::move(*stream);
        }
    }
    return std::unexpected("the file holds no workbook");
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_workbook_stream(
    const std::string& path) {
    std::error_code error;
    // The size is checked before the file is loaded, so an oversized one is refused without being
    // read into memory.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return std::unexpected("the file does not exist or cannot be read");
    }
    if (size > max_file_bytes) {
        return std::unexpected("the file is too large");
    }
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return std::unexpected("the file could not be read");
    }
    return CompoundDocument(std::move(*bytes)).workbook_stream();
}

}  // namespace kelvanor::telemetry
