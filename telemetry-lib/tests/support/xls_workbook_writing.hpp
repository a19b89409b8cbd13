#pragma once

// Small .xls workbooks (BIFF8 in a compound document) written cell by cell,
// so that the tests can place cells anywhere on a sheet and give them kinds
// that spreadsheet programs write in their own ways: numbers, texts,
// booleans, error values and formulas with cached results.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::telemetry::testing {

struct XlsFixtureCell {
    enum class Kind : std::uint8_t {
        Empty,
        Number,
        Text,
        Bool,
        Error,          // the error code in `code`, such as 0x07 for #DIV/0!
        FormulaNumber,  // a formula whose cached result is `number`
        FormulaBool,
        FormulaError,
    };
    Kind kind = Kind::Empty;
    double number = 0.0;
    std::string text;
    std::uint8_t code = 0;  // Bool and FormulaBool: 0 or 1; Error and FormulaError: the error

    static XlsFixtureCell of(double value) { return with(Kind::Number, value, {}, 0); }
    static XlsFixtureCell of(std::string value) {
        return with(Kind::Text, 0.0, std::move(value), 0);
    }
    static XlsFixtureCell of(const char* value) { return of(std::string(value)); }
    static XlsFixtureCell boolean(bool value) { return with(Kind::Bool, 0.0, {}, value ? 1 : 0); }
    static XlsFixtureCell error(std::uint8_t code) { return with(Kind::Error, 0.0, {}, code); }
    static XlsFixtureCell formula_number(double value) {
        return with(Kind::FormulaNumber, value, {}, 0);
    }
    static XlsFixtureCell formula_bool(bool value) {
        return with(Kind::FormulaBool, 0.0, {}, value ? 1 : 0);
    }
    static XlsFixtureCell formula_error(std::uint8_t code) {
        return with(Kind::FormulaError, 0.0, {}, code);
    }

  private:
    static XlsFixtureCell with(Kind kind, double number, std::string text, std::uint8_t code) {
        XlsFixtureCell cell;
        cell.kind = kind;
        cell.number = number;
        cell.text = std::move(text);
        cell.code = code;
        return cell;
    }
};

struct XlsFixtureSheet {
    std::string name;
    std::uint16_t first_row = 0;  // where the first of `rows` lies on the sheet, from 0
    std::uint16_t first_column = 0;
    std::vector<std::vector<XlsFixtureCell>> rows;
};

// Writes the sheets, in order, as one workbook at `path`; returns the path.
std::string write_xls_workbook(const std::string& path, const std::vector<XlsFixtureSheet>& sheets);

}  // namespace kelvanor::telemetry::testing
