#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-script-modules/sip_hash.hpp"

namespace kelvanor::script_modules {

using SharedText = std::shared_ptr<const std::string>;
// Library path -> module source, ordered by the paths' bytes.
using ModuleSources = std::map<std::string, SharedText, std::less<>>;

// The library modules available to one script run. Immutable once built;
// copies share their parts and may be handed between threads.
class ScriptModules {
  public:
    ScriptModules() = default;
    // `main` is the library path of the running script; it is dropped when
    // there are no sources.
    ScriptModules(std::optional<std::string> main, ModuleSources sources);

    const SharedText& main() const { return main_; }
    const ModuleSources& sources() const;
    SharedText source(std::string_view path) const;
    bool contains(std::string_view path) const;
    // Sum of the module sources' byte lengths (the main script's own excluded).
    std::uint64_t total_source_len() const;

    // The bytes this value feeds into a hash: main flag and text, entry count,
    // then each path and source, each followed by 0xFF.
    void write_hash_form(SipHasher13& hasher) const;

    // The key under which a parsed script with these modules is cached; a
    // script without modules is keyed by its source alone.
    std::uint64_t cache_key(std::string_view source) const;

  private:
    SharedText main_;
    std::shared_ptr<const ModuleSources> sources_;
};

}  // namespace kelvanor::script_modules
