#include "telemetry-lib/util/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "telemetry-lib/util/json_value.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry::json {
namespace {

void append_integer(std::string& out, auto value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void append_json_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest digits that read back to the value, taken from the exponent
    // form ("1.25e-07") and laid out again.
    char buffer[32];
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    if (text.starts_with('-')) {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    const std::string_view fraction = mantissa.size() > 2 ? mantissa.substr(2) : "";
    const char* exponent_text = text.data() + e + (text[e + 1] == '+' ? 2 : 1);
    int exponent = 0;
    std::from_chars(exponent_text, end, exponent);
    if (exponent < -5 || exponent > 15) {
        // Far from one the digits keep their exponent, without a plus sign or
        // leading zeros: 1e16, 1.25e-7.
        out += mantissa;
        out += 'e';
        append_integer(out, exponent);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += mantissa.front();
        out += fraction;
    } else {
        // A whole value keeps ".0", so that it reads back as floating: 100000.0.
        const auto whole = static_cast<std::size_t>(exponent);
        out += mantissa.front();
        if (fraction.size() <= whole) {
            out += fraction;
            out.append(whole - fraction.size(), '0');
            out += ".0";
        } else {
            out += fraction.substr(0, whole);
            out += '.';
            out += fraction.substr(whole);
        }
    }
}

void append_json_string_verbatim(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(text.substr(run));
    out += '"';
}

void append_json_string(std::string& out, std::string_view text) {
    if (utf8::is_valid(text)) {
        append_json_string_verbatim(out, text);
    } else {
        append_json_string_verbatim(out, utf8::to_valid_lossy(text));
    }
}

namespace {

// The text a writer with a sink holds before it hands it on.
constexpr std::size_t sink_piece_bytes = 4096;

class Writer {
  public:
    Writer(std::string& out, const WriteOptions& options, const JsonSink* sink = nullptr)
        : out_(out), indent_(options.indent), stop_after_(options.stop_after_bytes), sink_(sink) {}

    // Hands what is left to the sink; whether it took the whole text.
    bool finish() {
        hand_on();
        return !refused_;
    }

    void write(const Json& value, int level) {
        switch (value.type()) {
            case Json::value_t::null:
            case Json::value_t::discarded:
                out_ += "null";
                break;
            case Json::value_t::boolean:
                out_ += value.get<bool>() ? "true" : "false";
                break;
            case Json::value_t::number_unsigned:
                append_integer(out_, value.get<std::uint64_t>());
                break;
            case Json::value_t::number_integer:
                append_integer(out_, value.get<std::int64_t>());
                break;
            case Json::value_t::number_float:
                append_json_number(out_, value.get<double>());
                break;
            case Json::value_t::string:
                write_string(value.get_ref<const std::string&>());
                break;
            case Json::value_t::binary:
                write_binary(value);
                break;
            case Json::value_t::array:
                write_array(value, level);
                break;
            case Json::value_t::object:
                write_object(value, level);
                break;
        }
    }

  private:
    // Checked between elements and members, where the text so far is handed
    // on once it fills a piece.
    bool past_stop() {
        if (sink_ && out_.size() >= sink_piece_bytes)
            hand_on();
        return refused_ || (stop_after_ && handed_on_ + out_.size() > *stop_after_);
    }

    // Whether a piece that takes at least `least_bytes` may still be written. One
    // that would pass the stop is not: the text is filled to one byte past it,
    // so the caller still sees a text over its limit, and the piece is never copied.
    bool room_for(std::size_t least_bytes) {
        if (!stop_after_)
            return true;
        const std::size_t written = handed_on_ + out_.size();
        if (written + least_bytes <= *stop_after_)
            return true;
        if (written <= *stop_after_)
            out_.append(*stop_after_ - written + 1, ' ');
        return false;
    }

    // Escapes and replacement characters only lengthen a string, so its bytes
    // and two quotes are the least it takes.
    bool write_string(std::string_view text) {
        if (!room_for(text.size() + 2))
            return false;
        append_json_string(out_, text);
        return true;
    }

    void write_binary(const Json& value) {
        if (const auto text = verbatim_text(value)) {
            if (room_for(text->size()))
                out_ += *text;
            return;
        }
        // At least a digit and a comma per byte, less one comma, plus two brackets.
        const auto& bytes = value.get_binary();
        if (room_for(2 * bytes.size() + 1))
            append_byte_array(out_, bytes);
    }

    void hand_on() {
        if (!sink_ || refused_ || out_.empty())
            return;
        refused_ = !(*sink_)(out_);
        handed_on_ += out_.size();
        out_.clear();
    }

    void new_line(int level) {
        if (indent_ <= 0)
            return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(indent_ * level), ' ');
    }

    void write_array(const Json& value, int level) {
        const auto& elements = value.get_ref<const Json::array_t&>();
        out_ += '[';
        bool first = true;
        for (const Json& element : elements) {
            if (past_stop())
                return;
            if (!first)
                out_ += ',';
            first = false;
            new_line(level + 1);
            write(element, level + 1);
        }
        if (!elements.empty())
            new_line(level);
        out_ += ']';
    }

    void write_object(const Json& value, int level) {
        const auto& members = value.get_ref<const Json::object_t&>();
        out_ += '{';
        bool first = true;
        for (const auto& [key, member] : members) {
            if (past_stop())
                return;
            if (!first)
                out_ += ',';
            first = false;
            new_line(level + 1);
            if (!write_string(key))
                return;
            out_ += indent_ > 0 ? ": " : ":";
            write(member, level + 1);
        }
        if (!members.empty())
            new_line(level);
        out_ += '}';
    }

    std::string& out_;
    int indent_;
    std::optional<std::size_t> stop_after_;
    const JsonSink* sink_;
    std::size_t handed_on_ = 0;
    bool refused_ = false;
};

}  // namespace

std::string write_json(const Json& value, const WriteOptions& options) {
    std::string out;
    append_json(out, value, options);
    return out;
}

void append_json(std::string& out, const Json& value, const WriteOptions& options) {
    Writer(out, options).write(value, 0);
}

bool write_json_to(const JsonSink& sink, const Json& value, const WriteOptions& options) {
    std::string piece;
    piece.reserve(sink_piece_bytes);
    Writer writer(piece, options, &sink);
    writer.write(value, 0);
    return writer.finish();
}

void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes) {
    out.reserve(out.size() + 2 + bytes.size() * 4);
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0)
            out += ',';
        append_integer(out, static_cast<unsigned>(bytes[i]));
    }
    out += ']';
}

}  // namespace kelvanor::telemetry::json
