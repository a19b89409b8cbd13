// Single-byte damage to a small kln file, in the file and in its inflated
// payload: every read must end with an error or a file, and the work it does
// must stay within what the file's bytes can describe. Counts read from the
// file that sized work or reservations without being checked against the
// bytes left kept reads busy for seconds; the measures here are the pages a
// read touches and the largest block it allocates, not its time.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "native_test_support.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry_files/small_files.hpp"

// The replacements below pair malloc with free, which the compiler cannot see
// through once they are inlined into this file's callers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::size_t> largest_allocation{0};

void note_allocation(std::size_t size) {
    std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
    }
}

}  // namespace

// Every plain allocation of this test program is noted, so that a read's
// largest one can be bounded.
void* operator new(std::size_t size) {
    note_allocation(size);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace kelvanor::telemetry {
namespace {

using native_test::Bytes;
using native_test::TempPath;

TelemetryFile small_file() {
    constexpr std::size_t n = 120;
    TelemetrySamples samples = native_test::samples_with(MandatoryChannelNames::for_system("gps"));
    samples.display_name = "Damaged run";
    samples.start_time = DateTime{2024, 5, 10, 3600, 0};
    samples.timestamps.resize(n);
    std::vector<double> speed(n), heading(n), lat(n), lon(n), distance(n);
    std::vector<std::optional<std::int64_t>> gears(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        samples.timestamps[i] = 0.1 * x;
        speed[i] = 30.0 + x;
        heading[i] = 90.0;
        lat[i] = 47.2 + 1e-5 * x;
        lon[i] = 14.7 + 1e-5 * x;
        distance[i] = 3.0 * x;
        if (i % 2 == 0) {
            gears[i] = static_cast<std::int64_t>(i % 6);
        }
    }
    samples.channels = {
        {ChannelValues::floats(std::move(speed)), {"gps", "speed"}, CanonicalUnit::Speed},
        {ChannelValues::floats(std::move(heading)), {"gps", "heading"}, CanonicalUnit::Angle},
        {ChannelValues::floats(std::move(lat)), {"gps", "latitude"}, CanonicalUnit::Angle},
        {ChannelValues::floats(std::move(lon)), {"gps", "longitude"}, CanonicalUnit::Angle},
        {ChannelValues::floats(std::move(distance)), {"gps", "distance"}, CanonicalUnit::Distance},
        {ChannelValues::from_optional_ints(gears), {"car", "gear"}, CanonicalUnit::Count}};
    samples.finish_point = Point{47.2, 14.7};
    samples.metadata = {{"a", "1"}};
    samples.source = TelemetrySource::Csv;
    auto file = TelemetryFile::from_samples(std::move(samples));
    EXPECT_TRUE(file.has_value());
    file->set_discontinuities_from_flags(telemetry::testing::cut_flags(file->sample_count(), {60}));
    (void)file->insert_events(
        {TelemetryEvent{"e1", 0.1, 0.3, "flag", std::string("yellow"), EventValue{2.5, "m"}}});
    return *file;
}

// The payload of the oldest files, one compact record: three rows, a float
// and an integer channel.
Bytes legacy_payload() {
    Bytes out;
    compact_binary::Writer w(out);
    w.optional_text(std::string("Legacy"));
    w.optional_tag(false);  // no start time
    w.length(3);            // positions
    for (int i = 0; i < 3; ++i) {
        w.optional_tag(true);
        w.f64(47.2);
        w.f64(14.7);
    }
    for (int column = 0; column < 2; ++column) {  // speed, heading
        w.length(3);
        for (int i = 0; i < 3; ++i) {
            w.optional_f64(3.0);
        }
    }
    w.length(3);  // times
    for (int i = 0; i < 3; ++i) {
        w.f64(0.1 * i);
    }
    w.length(3);  // distance
    for (int i = 0; i < 3; ++i) {
        w.optional_f64(2.0 * i);
    }
    w.length(2);
    w.text("rpm");
    w.optional_text(std::string("rpm"));
    w.variant(1);
    w.length(3);
    for (int i = 0; i < 3; ++i) {
        w.optional_f64(900.0);
    }
    w.text("gear");
    w.optional_text(std::nullopt);
    w.variant(0);
    w.length(3);
    for (int i = 0; i < 3; ++i) {
        w.optional_tag(true);
        w.i64(i);
    }
    w.optional_tag(false);  // finish point
    w.optional_tag(false);  // video times
    w.length(1);
    w.text("k");
    w.text("v");
    w.boolean(true);
    w.variant(4);
    return out;
}

std::uint64_t minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_minflt);
}

struct Work {
    std::uint64_t pages = 0;
    std::size_t largest_allocation = 0;
};

// Reads the file once; the read ends with an error or a file either way.
Work read_once(const TempPath& path) {
    largest_allocation = 0;
    const std::uint64_t before = minor_faults();
    auto read = read_native_file(path.path());
    (void)read;
    return Work{minor_faults() - before, largest_allocation.load()};
}

// One byte changed by a pattern that varies with its position, so that both
// high and low bits of every count and length are hit.
Bytes damaged(const Bytes& bytes, std::size_t position) {
    constexpr std::uint8_t patterns[] = {0xFF, 0x80, 0x01, 0x7F};
    Bytes out = bytes;
    out[position] ^= patterns[position % 4];
    return out;
}

TEST(KlnDamage, EverySingleByteDamageEndsWithBoundedWork) {
    TempPath path("damage.kln");
    ASSERT_TRUE(write_native_file(small_file(), path.path()).has_value());
    const Bytes written = path.read();
    auto inflated = kln::inflate_region(std::span(written).subspan(8), std::size_t{1} << 30);
    ASSERT_TRUE(inflated.has_value());
    const Bytes payload(inflated->bytes().begin(), inflated->bytes().end());

    // What an undamaged read takes, measured after a first read has made the
    // threads and heap that every read reuses.
    (void)read_once(path);
    const Work clean = read_once(path);
    // A read may take another path (a second inflate, a failed block), but
    // never work sized by a forged count: that is millions of pages.
    const std::uint64_t page_limit = 4 * clean.pages + 2048;
    const std::size_t allocation_limit = 16 * payload.size() + (std::size_t{1} << 20);

    const auto expect_bounded = [&](const char* form, std::size_t position) {
        const Work work = read_once(path);
        EXPECT_LE(work.pages, page_limit) << form << " damage at " << position;
        EXPECT_LE(work.largest_allocation, allocation_limit) << form << " damage at " << position;
    };
    for (std::size_t p = 0; p < written.size(); ++p) {
        path.write(damaged(written, p));
        expect_bounded("file", p);
    }
    // Every byte of the oldest payload form, which is decoded whole.
    const Bytes legacy = legacy_payload();
    path.write(native_test::kln_file_bytes(legacy));
    ASSERT_TRUE(read_native_file(path.path()).has_value());
    for (std::size_t p = 0; p < legacy.size(); ++p) {
        path.write(native_test::kln_file_bytes(damaged(legacy, p)));
        expect_bounded("legacy payload", p);
    }
    // A deterministic sample of the payload's bytes, written both as one
    // stream and in indexed blocks that are inflated as they are read.
    const std::size_t step = std::max<std::size_t>(1, payload.size() / 1000);
    for (std::size_t p = 0; p < payload.size(); p += step) {
        const Bytes bytes = damaged(payload, p);
        path.write(p / step % 2 == 0 ? native_test::kln_file_bytes(bytes)
                                     : native_test::indexed_kln_file_bytes(bytes, 1024));
        expect_bounded("payload", p);
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
