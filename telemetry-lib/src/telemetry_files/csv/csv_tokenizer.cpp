#include "telemetry_files/csv/csv_tokenizer.hpp"

#include <cstring>

namespace kelvanor::telemetry::csv {

CsvTokenizer::CsvTokenizer(std::string_view text, CsvPosition start)
    : text_(text), at_(start.byte), line_(start.line), record_index_(start.record) {}

void CsvTokenizer::skip_line_ends() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c == '\n') {
            ++line_;
        } else if (c != '\r') {
            return;
        }
        ++at_;
    }
}

bool CsvTokenizer::next(std::vector<std::string_view>& fields) {
    skip_line_ends();
    fields.clear();
    if (at_ >= text_.size()) {
        return false;
    }
    record_ = {record_index_, line_, at_};
    scratch_.clear();
    quoted_.clear();
    while (true) {
        read_field(fields);
        if (at_ < text_.size() && text_[at_] == ',') {
            ++at_;  // a comma at the very end still opens one more (empty) field
            continue;
        }
        break;  // line end or end of text
    }
    // Consume one record terminator (CR, LF or CR LF).
    if (at_ < text_.size() && text_[at_] == '\r') {
        ++at_;
    }
    if (at_ < text_.size() && text_[at_] == '\n') {
        ++at_;
        ++line_;
    }
    // Quoted fields were unescaped into the scratch buffer, which may have
    // moved while it grew: their views are made only now.
    for (const ScratchField& field : quoted_) {
        fields[field.index] =
            std::string_view(scratch_).substr(field.begin, field.end - field.begin);
    }
    ++record_index_;
    return true;
}

void CsvTokenizer::read_field(std::vector<std::string_view>& fields) {
    const std::size_t size = text_.size();
    if (at_ >= size || text_[at_] != '"') {
        // Unquoted: up to the next comma or line end.
        const std::size_t begin = at_;
        while (at_ < size) {
            const char c = text_[at_];
            if (c == ',' || c == '\n' || c == '\r') {
                break;
            }
            ++at_;
        }
        fields.push_back(text_.substr(begin, at_ - begin));
        return;
    }
    // Quoted: unescape into the scratch buffer.
    ++at_;
    const std::size_t begin = scratch_.size();
    while (at_ < size) {
        const char c = text_[at_];
        if (c == '"') {
            if (at_ + 1 < size && text_[at_ + 1] == '"') {
                scratch_ += '"';
                at_ += 2;
                continue;
            }
            ++at_;
            break;
        }
        if (c == '\n') {
            ++line_;
        }
        scratch_ += c;
        ++at_;
    }
    // Anything after the closing quote belongs to the field up to the next comma.
    while (at_ < size) {
        const char c = text_[at_];
        if (c == ',' || c == '\n' || c == '\r') {
            break;
        }
        scratch_ += c;
        ++at_;
    }
    quoted_.push_back({fields.size(), begin, scratch_.size()});
    fields.emplace_back();
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        if (i + length > n || p[i + 1] < lo || p[i + 1] > hi) {
            return i;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return i;
            }
        }
        i += length;
    }
    return n;
}

}  // namespace kelvanor::telemetry::csv
