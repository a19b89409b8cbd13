#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor::telemetry::scripting::luau {

// Writes Lua text that keeps every piece on the source line it came from:
// before a piece of line N the emitter adds newlines until it stands on line N,
// and it never writes a newline of its own otherwise. Pieces are separated by a
// blank so that two tokens never fuse ("- -" stays two minus signs).
class LuaEmitter {
  public:
    void at(std::uint32_t line) {
        while (line_ < line) {
            out_ += '\n';
            ++line_;
        }
    }

    void put(std::string_view piece) {
        if (!out_.empty() && out_.back() != '\n')
            out_ += ' ';
        out_ += piece;
    }

    void put_at(std::uint32_t line, std::string_view piece) {
        at(line);
        put(piece);
    }

    std::uint32_t line() const { return line_; }
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
    std::uint32_t line_ = 1;
};

}  // namespace kelvanor::telemetry::scripting::luau
