#pragma once

// Little-endian loads and stores of fixed-width unsigned integers and IEEE-754
// doubles: the byte order of every binary format that this system reads or
// writes (logger files, native files and their block index, live stream frames,
// track files, transfers, the compact encoding, IPC frames). The alignment of
// the bytes never matters; on a little-endian host the common widths are one
// unaligned copy (a byte loop is not reliably merged into a single move, and
// these run once per value of bulk columns), elsewhere they go byte by byte.
// Callers check that the bytes are there first.

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace kelvanor::telemetry::little_endian {

template <typename T>
inline std::uint64_t load_native(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
inline void store_native(std::uint8_t* at, std::uint64_t value) {
    const T narrow = static_cast<T>(value);
    std::memcpy(at, &narrow, sizeof narrow);
}

inline std::uint64_t load_bytes(const std::uint8_t* at, std::size_t width) {
    if constexpr (std::endian::native == std::endian::little) {
        switch (width) {
            case 2:
                return load_native<std::uint16_t>(at);
            case 4:
                return load_native<std::uint32_t>(at);
            case 8:
                return load_native<std::uint64_t>(at);
            default:
                break;
        }
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    }
    return value;
}

inline std::uint16_t load_u16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(load_bytes(at, 2));
}

inline std::uint32_t load_u32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(load_bytes(at, 4));
}

inline std::uint64_t load_u64(const std::uint8_t* at) {
    return load_bytes(at, 8);
}

inline double load_f64(const std::uint8_t* at) {
    return std::bit_cast<double>(load_u64(at));
}

inline void store_bytes(std::uint8_t* at, std::uint64_t value, std::size_t width) {
    if constexpr (std::endian::native == std::endian::little) {
        switch (width) {
            case 2:
                return store_native<std::uint16_t>(at, value);
            case 4:
                return store_native<std::uint32_t>(at, value);
            case 8:
                return store_native<std::uint64_t>(at, value);
            default:
                break;
        }
    }
    for (std::size_t i = 0; i < width; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The bytes of a value, for headers assembled from fixed pieces.
inline std::array<std::uint8_t, 2> u16_bytes(std::uint16_t value) {
    std::array<std::uint8_t, 2> bytes{};
    store_bytes(bytes.data(), value, bytes.size());
    return bytes;
}

inline std::array<std::uint8_t, 4> u32_bytes(std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    store_bytes(bytes.data(), value, bytes.size());
    return bytes;
}

inline std::array<std::uint8_t, 8> u64_bytes(std::uint64_t value) {
    std::array<std::uint8_t, 8> bytes{};
    store_bytes(bytes.data(), value, bytes.size());
    return bytes;
}

inline std::array<std::uint8_t, 8> f64_bytes(double value) {
    return u64_bytes(std::bit_cast<std::uint64_t>(value));
}

// Bulk columns are copied as they lie in a file, with no swap per value: the
// stored order is little-endian and so is every machine this system is built
// for. A big-endian build stops here rather than read swapped values; it
// would need a swapping copy in place of these two.
inline constexpr bool host_is_little_endian = std::endian::native == std::endian::little;

// `count` values of T, stored little-endian at `from`, copied to `to`.
template <typename T>
inline void copy_stored_values(T* to, const std::uint8_t* from, std::size_t count) {
    static_assert(host_is_little_endian, "stored little-endian values are copied unswapped");
    if (count > 0) {
        std::memcpy(to, from, count * sizeof(T));
    }
}

// One value of T stored little-endian at `at`.
template <typename T>
inline T load_stored_value(const std::uint8_t* at) {
    T value;
    copy_stored_values(&value, at, 1);
    return value;
}

// Walks values of T stored little-endian one after another. A vector built
// from a range of these is written once, where sizing it first would zero its
// fresh pages and then copy over them.
template <typename T>
class StoredValueIterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    StoredValueIterator() = default;
    explicit StoredValueIterator(const std::uint8_t* at) : at_(at) {}

    T operator*() const { return load_stored_value<T>(at_); }
    T operator[](difference_type n) const { return *(*this + n); }
    StoredValueIterator& operator++() { return *this += 1; }
    StoredValueIterator operator++(int) {
        StoredValueIterator old = *this;
        ++*this;
        return old;
    }
    StoredValueIterator& operator--() { return *this -= 1; }
    StoredValueIterator operator--(int) {
        StoredValueIterator old = *this;
        --*this;
        return old;
    }
    StoredValueIterator& operator+=(difference_type n) {
        at_ += n * static_cast<difference_type>(sizeof(T));
        return *this;
    }
    StoredValueIterator& operator-=(difference_type n) { return *this += -n; }
    friend StoredValueIterator operator+(StoredValueIterator it, difference_type n) {
        return it += n;
    }
    friend StoredValueIterator operator+(difference_type n, StoredValueIterator it) {
        return it += n;
    }
    friend StoredValueIterator operator-(StoredValueIterator it, difference_type n) {
        return it -= n;
    }
    friend difference_type operator-(StoredValueIterator a, StoredValueIterator b) {
        return (a.at_ - b.at_) / static_cast<difference_type>(sizeof(T));
    }
    friend bool operator==(StoredValueIterator a, StoredValueIterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(StoredValueIterator a, StoredValueIterator b) {
        return a.at_ <=> b.at_;
    }

  private:
    const std::uint8_t* at_ = nullptr;
};

// `count` values of T stored little-endian at `from`, as a vector.
template <typename T>
inline std::vector<T> stored_values(const std::uint8_t* from, std::size_t count) {
    return std::vector<T>(StoredValueIterator<T>(from),
                          StoredValueIterator<T>(from + count * sizeof(T)));
}

// Appends a value's bytes to a growing buffer.
inline void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    const auto bytes = u16_bytes(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const auto bytes = u32_bytes(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void append_u64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    const auto bytes = u64_bytes(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void append_f64(std::vector<std::uint8_t>& out, double value) {
    append_u64(out, std::bit_cast<std::uint64_t>(value));
}

}  // namespace kelvanor::telemetry::little_endian
