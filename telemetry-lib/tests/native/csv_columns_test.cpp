/*
 * Checks the CSV path from raw text to numeric channels: splitting into records, parsing header
 * cells and numbers, then building time and channel columns. The tokenizer, header and number
 * tests call one stage directly, while the column tests pass whole texts through read_csv_columns
 * and inspect either the columns or the exact error text. Two larger texts are generated in memory
 * so that row order, line counts and byte offsets are also checked when there are many rows. The
 * last test goes through a real file in the temporary directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>

#include <fstream>

#include "telemetry-lib/telemetry_files/csv/csv_header.hpp"
#include "telemetry_files/csv/csv_columns.hpp"
#include "telemetry_files/csv/csv_tokenizer.hpp"

namespace kelvanor::telemetry::csv {
namespace {

// Copies the fields of a record into owned strings before the next call refills the same fields
// vector. The records can then be compared as a whole once the loop ends.
std::vector<std::vector<std::string>> tokenize(std::string_view text) {
    CsvTokenizer tokenizer(text);
    std::vector<std::string_view> fields;
    std::vector<std::vector<std::string>> records;
    while (tokenizer.next(fields)) {
        records.emplace_back(fields.begin(), fields.end());
    }
    return records;
}

// Presence is a bitmap of 64 rows to a word, lowest bit first: row 70 is bit 6 of word 1. The row
// must lie within the column, as nothing here checks the index.
bool present(const CsvChannelColumn& column, std::uint64_t row) {
    return (column.presence[row / 64] >> (row % 64)) & 1;
}

TEST(CsvTokenizer, SplitsQuotedFieldsAndAllLineEnds) {
    using Records = std::vector<std::vector<std::string>>;
    // CRLF, LF and a lone CR each end a record, and the last record needs no line end at all.
    EXPECT_EQ(tokenize("a,b\r\n1,2\n3,4\r5,6"),
              (Records{{"a", "b"}, {"1", "2"}, {"3", "4"}, {"5", "6"}}));
    // Inside quotes a comma and a line break are plain text, and a doubled quote stands for one
    // quote character.
    EXPECT_EQ(tokenize("\"x,y\",\"he said \"\"hi\"\"\"\n\"multi\nline\",z\n"),
              (Records{{"x,y", "he said \"hi\""}, {"multi\nline", "z"}}));
    // Blank lines give no record, but a trailing comma still opens a last, empty field, so "c,"
    // has two fields.
    EXPECT_EQ(tokenize("\n\r\na,b\n\n\nc,\n"), (Records{{"a", "b"}, {"c", ""}}));
    // Text that follows a closing quote is joined to the field instead of being refused.
    EXPECT_EQ(tokenize("\"ab\"cd,e"), (Records{{"abcd", "e"}}));
    EXPECT_EQ(tokenize(""), Records{});
}

TEST(CsvTokenizer, ReportsRecordPositionsSkippingBlankLines) {
    CsvTokenizer tokenizer("h1,h2\n\n\"a\nb\",1\nc,2\n");
    std::vector<std::string_view> fields;
    ASSERT_TRUE(tokenizer.next(fields));
    ASSERT_TRUE(tokenizer.next(fields));
    EXPECT_EQ(tokenizer.record_position().record, 1u);
    EXPECT_EQ(tokenizer.record_position().line, 3u);
    EXPECT_EQ(tokenizer.record_position().byte, 7u);
    ASSERT_TRUE(tokenizer.next(fields));
    EXPECT_EQ(tokenizer.record_position().record, 2u);
    EXPECT_EQ(tokenizer.record_position().line, 5u);
}

TEST(CsvHeader, SplitsNameAndUnit) {
    struct Case {
        const char* cell;
        const char* name;
        std::optional<std::string> unit;
    };
    // A unit is taken from the last bracket pair, and just when that pair ends the cell. Empty
    // brackets are cut from the name yet give no unit, while brackets followed by more text stay
    // part of the name. A leading byte order mark is dropped, and trimming covers Unicode spaces
    // such as the no-break space as well as ASCII ones.
    const Case cases[] = {
        {"Speed [km/h]", "Speed", "km/h"},
        {"Speed []", "Speed", std::nullopt},
        {"Speed [km/h] avg", "Speed [km/h] avg", std::nullopt},
        {"[V]", "", "V"},
        {"  Time  [ ms ] ", "Time", "ms"},
        {"\xEF\xBB\xBFTime", "Time", std::nullopt},
        {"a [b] [c]", "a [b]", "c"},
        {"\xC2\xA0x\xE3\x80\x80", "x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_csv_header(c.cell), (CsvHeader{c.name, c.unit})) << c.cell;
    }
}

TEST(CsvNumbers, ParsesStandardNotationOnly) {
    EXPECT_EQ(parse_csv_number("1.5"), 1.5);
    EXPECT_EQ(parse_csv_number("+3"), 3.0);
    EXPECT_EQ(parse_csv_number("-2e3"), -2000.0);
    EXPECT_EQ(parse_csv_number(".5"), 0.5);
    // Numbers out of range still parse: too small becomes zero, too large becomes infinity. An
    // infinity is a parsed value here and is turned away later, when columns are chosen.
    EXPECT_EQ(parse_csv_number("1e-400"), 0.0);
    EXPECT_TRUE(std::isinf(*parse_csv_number("1e400")));
    EXPECT_TRUE(std::isinf(*parse_csv_number("Infinity")));
    EXPECT_TRUE(std::isnan(*parse_csv_number("NaN")));
    // The whole cell has to be a number: spaces, a decimal comma, hex digits, a second sign or
    // trailing text leave no value.
    for (const char* bad : {"", "abc", "1,5", "+-1", "0x10", "1.5x", " 1", "+"}) {
        EXPECT_FALSE(parse_csv_number(bad).has_value()) << bad;
    }
}

// Two headers qualify as time here. The leftmost one, Elapsed Time, becomes the time axis, and the
// later Time column stays as an ordinary channel.
TEST(CsvColumns, FindsLeftmostTimeColumnAndConvertsUnits) {
    const auto read = read_csv_columns(
        "Lap,Elapsed Time [ms],Time,Speed [km/h],Note,Volts [zorks]\n"
        "1,0,10,36,a,1\n"
        "1,500,11,72,b,2\n"
        "2,1000,12,,c,\n");
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(read->rows, 3u);
    // The header's [ms] scales the times to seconds, so 500 becomes 0.5.
    EXPECT_EQ(read->timestamps, (std::vector<double>{0.0, 0.5, 1.0}));
    ASSERT_EQ(read->channels.size(), 4u);
    EXPECT_EQ(read->channels[0].name, "Lap");
    EXPECT_EQ(read->channels[0].unit, CanonicalUnit::None);
    EXPECT_EQ(read->channels[1].name, "Time");
    EXPECT_EQ(read->channels[2].name, "Speed");
    EXPECT_EQ(read->channels[2].unit, CanonicalUnit::Speed);
    // 72 km/h divided by 3.6 is 20 m/s.
    EXPECT_NEAR(read->channels[2].values[1], 20.0, 1e-12);
    // An empty cell leaves the row absent without disqualifying the column.
    EXPECT_FALSE(present(read->channels[2], 2));
    EXPECT_TRUE(present(read->channels[2], 1));
    // Note holds text and is dropped, so Volts moves up to index 3. Its unknown unit is kept as
    // Custom rather than refused.
    EXPECT_EQ(read->channels[3].name, "Volts");
    EXPECT_EQ(read->channels[3].unit, CanonicalUnit::Custom);
}

TEST(CsvColumns, TimeColumnNames) {
    // Matching ignores letter case, accepts a space or an underscore between words, and looks at
    // the name after the unit is split off.
    for (const char* name : {"Time", "Time Stamp", "Elapsed Time", "session_time", "TIME [ms]"}) {
        const auto read = read_csv_columns(std::string(name) + ",v\n0,1\n");
        EXPECT_TRUE(read.has_value()) << name;
    }
    // The whole name must match, so "Lap Time" does not count. Parentheses are not unit brackets,
    // so "Time (s)" keeps them in its name and fails too.
    for (const char* name : {"Lap Time", "Time (s)"}) {
        const auto read = read_csv_columns(std::string(name) + ",v\n0,1\n");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, CsvError::Kind::NoTimeColumn) << name;
    }
}

TEST(CsvColumns, ErrorsInStepOrder) {
    struct Case {
        std::string text;
        std::string message;
    };
    // An empty message means the text must be read without error. Data rows in time errors count
    // the header as row 1, so the first data row is row 2. Parsing errors instead number records
    // from 0 at the header and give the byte where the record starts: "Time,v" and its line end
    // take 7 bytes, hence byte 7. Equal neighbouring times pass, a decrease does not, and of two
    // time faults the earlier row is reported. Duplicate names are refused even if one of the
    // columns holds text, and names differing in letter case are not duplicates.
    const Case cases[] = {
        {"", "CSV file has no header row"},
        {"\n\r\n\n", "CSV file has no header row"},
        {"Time,v\n", "CSV file has no rows"},
        {"a,b\n1,2\n",
         "CSV file requires a numeric time, timestamp, elapsed time, or session time column"},
        {"Time,v\n,1\n", "time value is missing or invalid at data row 2: "},
        {"Time,v\nNaN,1\n", "time value is missing or invalid at data row 2: NaN"},
        {"Time,v\n0,1\n0.1,1\n0.1,1\n0.2,1\n", ""},
        {"Time,v\n0,1\n0.2,1\n0.1,1\n", "time is not monotonically increasing at data row 4"},
        {"Time,v\n0,1\n-1,1\nx,1\n", "time is not monotonically increasing at data row 3"},
        {"Time,v\n0,1\nx,1\n-1,1\n", "time value is missing or invalid at data row 3: x"},
        {"Time,Speed,Speed\n0,1,x\n", "CSV contains duplicate channel name Speed"},
        {"Time,Speed,speed\n0,1,2\n", ""},
        {"Time\n0\n1\n", "CSV file has no numeric data channels"},
        {"Time,v\n0,1,2\n",
         "CSV parsing failed: CSV error: record 1 (line: 2, byte: 7): found record "
         "with 3 fields, but the previous record has 2 fields"},
        {"Time,v\n0,\xFF\n",
         "CSV parsing failed: CSV parse error: record 1 (line 2, field: 1, "
         "byte: 7): invalid utf-8: invalid UTF-8 in field 1 near byte index 0"},
        // Field-count faults anywhere win over time faults.
        {"Time,v\nx,1\n1,2,3\n",
         "CSV parsing failed: CSV error: record 2 (line: 3, byte: 11): found "
         "record with 3 fields, but the previous record has 2 fields"},
    };
    for (const Case& c : cases) {
        const auto read = read_csv_columns(c.text);
        if (c.message.empty()) {
            EXPECT_TRUE(read.has_value()) << c.text;
        } else {
            ASSERT_FALSE(read.has_value()) << c.text;
            EXPECT_EQ(read.error().text(), c.message);
        }
    }
}

// Column a has text, b has no value at all and c has an infinity, which leaves d alone.
TEST(CsvColumns, RejectsColumnsWithTextOrInfinityAndEmptyColumns) {
    const auto read = read_csv_columns("Time,a,b,c,d\n0,1,,1,1\n1,abc,,inf,2\n");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->channels.size(), 1u);
    EXPECT_EQ(read->channels[0].name, "d");
}

TEST(CsvColumns, ManyRowsAcrossParallelChunksStayInOrder) {
    std::string text = "Time,v,w\n";
    const int rows = 20'000;
    for (int i = 0; i < rows; ++i) {
        // Rows divisible by three have an empty v cell, so presence follows a pattern that shows
        // any shifted or swapped row.
        text += std::to_string(i) + "," + (i % 3 == 0 ? "" : std::to_string(i * 2)) + "," +
                std::to_string(-i) + "\n";
    }
    const auto good = read_csv_columns(text);
    ASSERT_TRUE(good.has_value());
    ASSERT_EQ(good->rows, static_cast<std::uint64_t>(rows));
    for (int i = 0; i < rows; ++i) {
        ASSERT_EQ(good->timestamps[i], i);
        ASSERT_EQ(present(good->channels[0], i), i % 3 != 0) << i;
        if (i % 3 != 0) {
            ASSERT_EQ(good->channels[0].values[i], i * 2.0);
        }
    }
    // The earliest bad time is reported even when later chunks fail too.
    std::string bad = text;
    // The leading newline ties the search to the start of a row, so "5000," cannot match inside
    // 15000 or another column. Row 5000 is reported as data row 5002, since counting starts at 1
    // with the header.
    bad.replace(bad.find("\n15000,"), 7, "\nx,");
    bad.replace(bad.find("\n5000,"), 6, "\ny,");
    const auto read = read_csv_columns(bad);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text(), "time value is missing or invalid at data row 5002: y");
}

// Text of several MiB is surveyed in stretches cut at line ends; blank lines
// and a fault far into the text keep their record, line and byte.
TEST(CsvColumns, LongTextSurveyedInStretchesKeepsRecordsLinesAndBytes) {
    std::string text = "\n\nTime,v,w\n";
    const int rows = 200'000;
    for (int i = 0; i < rows; ++i) {
        text += std::to_string(i) + "," + std::to_string(i % 977) + ".25,-" + std::to_string(i) +
                "\n" + (i % 1000 == 999 ? "\n" : "");
    }
    // Keeps the text above 3 MiB. If the rows were made shorter or fewer, the test could pass
    // without reaching the long-text case.
    ASSERT_GT(text.size(), std::size_t{3} << 20);
    const auto simple = read_csv_columns(text);
    // A quoted header cell sends the same rows the tokenized way.
    const auto tokenized = read_csv_columns("\n\n\"Time\"" + text.substr(6));
    // The substring dropped the first 6 characters, two line ends and the word Time, which the
    // quoted cell replaces. Both texts hold the same rows, so both readings must agree exactly.
    ASSERT_TRUE(simple.has_value());
    ASSERT_TRUE(tokenized.has_value());
    ASSERT_EQ(simple->rows, static_cast<std::uint64_t>(rows));
    EXPECT_EQ(simple->timestamps, tokenized->timestamps);
    ASSERT_EQ(simple->channels.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(simple->channels[c].values, tokenized->channels[c].values);
        EXPECT_EQ(simple->channels[c].presence, tokenized->channels[c].presence);
    }
    EXPECT_EQ(simple->channels[0].values[rows - 1], (rows - 1) % 977 + 0.25);

    // Row 150,000 (record 150,001) follows the header's line 3, 150,000 rows
    // and the 150 blank lines among them.
    const std::string row = "\n150000,";
    // Steps over the newline, so byte is the offset of the row's first character, the place the
    // error must name.
    const std::size_t byte = text.find(row) + 1;
    std::string bad = text;
    // Inserts just after the first comma, turning the row into four fields without moving its
    // start.
    bad.insert(byte + row.size() - 1, "1,");
    const auto read = read_csv_columns(bad);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text(), "CSV parsing failed: CSV error: record 150001 (line: " +
                                       std::to_string(3 + 150'000 + 150 + 1) +
                                       ", byte: " + std::to_string(byte) +
                                       "): found record with 4 fields, but the previous record "
                                       "has 3 fields");
}

TEST(CsvColumns, FileDisplayNameAndOpenFailure) {
    // The name loses its last extension and no more, and a leading dot does not begin an
    // extension.
    EXPECT_EQ(csv_display_name("/a/b/Outing.v2.csv"), "Outing.v2");
    EXPECT_EQ(csv_display_name("/a/.hidden"), ".hidden");
    // A file that cannot be opened is reported as a Parse error carrying the system's message, not
    // as a kind of its own.
    const auto missing = read_csv_columns_from_file("/nonexistent/file.csv");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, CsvError::Kind::Parse);
    EXPECT_NE(missing.error().text().find("No such file"), std::string::npos);

    // The process id keeps test processes running at the same time from sharing one file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("kelvanor-csv-name-" + std::to_string(::getpid()) + ".csv");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "Time,v\n0,1\n";
    const auto read = read_csv_columns_from_file(path);
    // Removed before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->display_name, "kelvanor-csv-name-" + std::to_string(::getpid()));
}

}  // namespace
}  // namespace kelvanor::telemetry::csv
