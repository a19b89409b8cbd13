/*
 * Resolves the math channels that telemetry queries select and attaches the script sources needed
 * to compute them. resolve_math_channels validates the request's definitions, traces each selected
 * name to a definition, a library script or recorded data, then loads the scripts and writes a
 * `math` list into the queries that need one. Names are merged per outing, so queries over the
 * same outing share one list. Recorded data takes part in each lookup, because a computed channel
 * may not hide a recorded one.
 */
#include "math_channels.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "query_scripts.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

constexpr std::size_t math_name_limit = 256;
constexpr std::size_t math_argument_limit = 64;
constexpr std::size_t available_names_listed = 32;

constexpr const char* live_outing =
    "Math channels are evaluated over a completed outing, and this live source is still "
    "receiving data. Query them once the outing has completed, or preview the script with "
    "preview_script for live coverage.";
constexpr const char* library_unpublished =
    "The script library has not been published yet. Retry after two seconds.";
constexpr const char* no_library = "The script library is unavailable to resolve math channels.";

ApplicationError invalid(const std::string& message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// The channels of a recorded header's `stream`, or of a stream header published on its own.
const Json* published_channels(const Json& metadata) {
    if (!metadata.is_object()) {
        return nullptr;
    }
    const Json* holder = &metadata;
    // Once a `stream` key exists it alone is searched: if it is not an object or has no channels,
    // the result is null, with no return to the outer object.
    if (const auto stream = metadata.find("stream"); stream != metadata.end()) {
        holder = &*stream;
    }
    if (!holder->is_object()) {
        return nullptr;
    }
    const auto channels = holder->find("channels");
    return channels == holder->end() ? nullptr : &*channels;
}

// Recorded channels nest their identity, as in {"name": {"system": "math", "name": "Slip"}},
// unlike the flat form in a query's selection. Entries of another shape are skipped, and missing
// channels give an empty set. `snapshot.metadata` must not be null.
std::set<std::string> recorded_math_names(const CatalogSnapshot& snapshot) {
    const Json* channels = published_channels(*snapshot.metadata);
    std::set<std::string> names;
    if (channels && channels->is_array()) {
        for (const Json& channel : *channels) {
            const Json name = channel.is_object() ? channel.value("name", Json()) : Json();
            if (name.is_object() && name.value("system", Json()) == "math" &&
                name.value("name", Json()).is_string()) {
                names.insert(name["name"].get<std::string>());
            }
        }
    }
    return names;
}

// Reads the flat form {"system": "math", "name": "Slip"} and adds to `names` without clearing it,
// so that several lists can be collected into one set.
void collect_math_selections(const Json& channels, std::set<std::string>& names) {
    if (!channels.is_array()) {
        return;
    }
    for (const Json& channel : channels) {
        if (channel.is_object() && channel.value("system", Json()) == "math" &&
            channel.value("name", Json()).is_string()) {
            names.insert(channel["name"].get<std::string>());
        }
    }
}

// Gathers names from both places a query can hold them, `channels` and `selection.channels`. A
// name present in both appears once. `query` must be a JSON object, since value() throws on other
// types.
std::set<std::string> selected_math_names(const Json& query) {
    std::set<std::string> names;
    collect_math_selections(query.value("channels", Json()), names);
    const Json selection = query.value("selection", Json());
    if (selection.is_object()) {
        collect_math_selections(selection.value("channels", Json()), names);
    }
    return names;
}

std::string with_path(const LibraryMathScript& script) {
    return script.name + " (" + script.path + ")";
}

// The script name, or "{name} ({path})" where another library script shares that name.
std::string math_channel_display_name(const std::vector<LibraryMathScript>& library,
                                      const LibraryMathScript& script) {
    // The script itself is part of the library, so a count of 1 means the name is unique. Two
    // scripts named "Slip" at a/slip and b/slip are shown as "Slip (a/slip)" and "Slip (b/slip)".
    const auto sharing = std::count_if(library.begin(), library.end(), [&](const auto& other) {
        return other.name == script.name;
    });
    return sharing > 1 ? with_path(script) : script.name;
}

// Describes a script without running it, hence the fixed `not_evaluated` coverage. `script.entry`
// must be non-null and hold a `meta` object, which library_math_scripts ensures for the entries it
// returns.
Json math_channel_catalog_entry(const std::vector<LibraryMathScript>& library,
                                const LibraryMathScript& script,
                                const std::set<std::string>& recorded) {
    const Json& meta = (*script.entry)["meta"];
    const std::string display = math_channel_display_name(library, script);
    Json entry = Json::object();
    entry["name"] = Json{{"system", "math"}, {"name", display}};
    entry["kind"] = "math";
    entry["path"] = script.path;
    entry["script_name"] = script.name;
    entry["revision"] = script.entry->value("revision", Json());
    entry["description"] = meta.value("description", Json());
    entry["canonical_unit"] = meta.value("canonical_unit", Json());
    entry["declared_unit"] = meta.value("unit", Json());
    entry["inputs"] = meta.value("inputs", Json());
    entry["requires"] = script.entry->value("requires", Json());
    entry["value"] = "computed_on_demand";
    entry["evaluation"] = "replayed_from_outing_start_with_declared_defaults";
    entry["sample_coverage"] = "not_evaluated";
    // The comparison uses the display name, not the bare script name. If "Slip" is recorded and
    // two scripts share that name, their longer display names do not conflict.
    entry["status"] = recorded.contains(display) ? "conflicts_with_recorded_channel" : "available";
    return entry;
}

// A math channel never stands in for recorded data of the same name.
ApplicationError shadowing(const std::string& name, bool by_library) {
    return invalid("This outing records a channel {\"system\":\"math\",\"name\":\"" + name +
                   "\"}, and " + (by_library ? "the script library" : "this request") +
                   " defines a math channel of that name. A math channel never replaces recorded "
                   "data: give the math channel another name with a request `math` definition" +
                   (by_library ? ", or rename the library script" : "") + ".");
}

// `matches` must not be empty, as its first path serves as the example in the message. The paths
// are also returned in `details`, so a caller can choose one without parsing the text.
ApplicationError ambiguous(const std::string& name,
                           const std::vector<const LibraryMathScript*>& matches) {
    std::string paths;
    Json candidates = Json::array();
    for (const auto* match : matches) {
        paths += (paths.empty() ? "" : ", ") + match->path;
        candidates.push_back(match->path);
    }
    const std::string& first = matches.front()->path;
    ApplicationError error = invalid("Math channel '" + name + "' is ambiguous: " + paths +
                                     " share that name. Select one by library path, e.g. "
                                     "{\"system\":\"math\",\"name\":\"" +
                                     first + "\"}, or as '" + name + " (" + first + ")'.");
    error.details["candidates"] = std::move(candidates);
    return error;
}

ApplicationError not_in_library(const std::string& name,
                                const std::vector<LibraryMathScript>& library) {
    Json available = Json::array();
    std::string listed;
    for (const auto& script : library) {
        // Stops when a script remains after 32 names were listed, and marks the cut with an
        // ellipsis in the text. A library of exactly 32 scripts is listed in full without that
        // mark.
        if (available.size() == available_names_listed) {
            listed += ", …";
            break;
        }
        const std::string display = math_channel_display_name(library, script);
        listed += (listed.empty() ? "" : ", ") + display;
        available.push_back(display);
    }
    const std::string offered =
        library.empty() ? "The library has no valid math scripts." : "Available: " + listed + ".";
    ApplicationError error = ApplicationError::make(
        ErrorCode::not_found, "No math channel '" + name + "' in the script library. " + offered +
                                  " Name a library math script by its name or path, or define it "
                                  "with the request's `math` array.");
    error.details["available"] = std::move(available);
    return error;
}

// The library script a selected name names: by path, then by script name (several are
// ambiguous), then as "{name} ({path})"; none when nothing matches.
std::expected<const LibraryMathScript*, ApplicationError> library_match(
    const std::vector<LibraryMathScript>& library, const std::string& name) {
    // Paths are tried first, so a path still selects its script when the script's name is shared.
    for (const auto& script : library) {
        if (script.path == name) {
            return &script;
        }
    }
    // All scripts are scanned rather than stopping at the first hit, because a second script of
    // the same name has to turn the result into an error.
    std::vector<const LibraryMathScript*> named;
    for (const auto& script : library) {
        if (script.name == name) {
            named.push_back(&script);
        }
    }
    if (named.size() > 1) {
        return std::unexpected(ambiguous(name, named));
    }
    if (named.size() == 1) {
        return named.front();
    }
    // Accepts the long display form from the catalog, so a listed name can be passed back. It also
    // works for a script whose name is unique.
    for (const auto& script : library) {
        if (with_path(script) == name) {
            return &script;
        }
    }
    return nullptr;
}

}  // namespace

// Returns nullopt when the area is not an array, meaning no library has been published, and an
// empty vector when it holds no usable math script; callers report the two differently. Each
// result keeps a pointer into `scripts_area`, which must therefore outlive the vector and stay
// unmodified.
std::optional<std::vector<LibraryMathScript>> library_math_scripts(const Json& scripts_area) {
    if (!scripts_area.is_array()) {
        return std::nullopt;
    }
    std::vector<LibraryMathScript> scripts;
    for (const Json& entry : scripts_area) {
        // Entries of another kind, with a load error or without a string path are left out
        // silently, so they can be neither listed nor matched by name.
        if (!entry.is_object() || entry.value("kind", Json()) != "math" ||
            (entry.contains("error") && !entry["error"].is_null()) ||
            !entry.value("path", Json()).is_string()) {
            continue;
        }
        const Json meta = entry.value("meta", Json());
        if (!meta.is_object() || !meta.value("name", Json()).is_string()) {
            continue;
        }
        scripts.push_back(
            {entry["path"].get<std::string>(), meta["name"].get<std::string>(), &entry});
    }
    return scripts;
}

// Decides where a selected name comes from. Request definitions come first, then the library, and
// recorded data is used only if neither defines the name. With "Slip" recorded, a definition or
// library script called "Slip" is an error instead of a silent choice between them.
std::expected<MathOrigin, ApplicationError> resolve_selected_math_channel(
    const Json& definitions, const std::optional<std::vector<LibraryMathScript>>& library,
    const std::set<std::string>& recorded, const std::string& name) {
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        if (definitions[i]["name"] == name) {
            if (recorded.contains(name)) {
                return std::unexpected(shadowing(name, false));
            }
            return FromDefinition{i};
        }
    }
    // Without a published library a recorded channel can still be read. A name that is not
    // recorded might belong to a script not yet listed, so it is reported as unavailable rather
    // than not found.
    if (!library) {
        if (recorded.contains(name)) {
            return ReadAsRecorded{};
        }
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, library_unpublished));
    }
    auto match = library_match(*library, name);
    if (!match) {
        return std::unexpected(std::move(match.error()));
    }
    // library_match returns null for no match, so a recorded name is read as recorded only after
    // the library has been searched.
    if (recorded.contains(name)) {
        if (*match == nullptr) {
            return ReadAsRecorded{};
        }
        return std::unexpected(shadowing(name, true));
    }
    if (*match != nullptr) {
        return FromLibrary{(*match)->path};
    }
    return std::unexpected(not_in_library(name, *library));
}

namespace {

// A recording always qualifies. A live source qualifies once its context document has `finished`
// set to true; a missing context or a missing flag counts as unfinished.
bool computable_over(const CatalogSnapshot& snapshot) {
    if (snapshot.recording) {
        return true;
    }
    return snapshot.context && snapshot.context->document.is_object() &&
           snapshot.context->document.value("finished", Json()) == true;
}

// The definition's script must be listed as a loadable math script when listed at all.
std::expected<void, ApplicationError> check_definition_script(const Json& scripts_area,
                                                              const std::string& name,
                                                              const std::string& path) {
    // An unpublished area or an unlisted path passes here, leaving the outcome to the later load.
    // This check adds a clearer message where the listing already shows a wrong kind or a load
    // error.
    if (!scripts_area.is_array()) {
        return {};
    }
    for (const Json& entry : scripts_area) {
        if (!entry.is_object() || entry.value("path", Json()) != path) {
            continue;
        }
        const Json kind = entry.value("kind", Json());
        if (kind != "math") {
            const std::string text = kind.is_string() ? kind.get<std::string>() : "non-math";
            return std::unexpected(invalid("Math definition '" + name + "' names " + path + ", a " +
                                           text + " script; select a kind = \"math\" script."));
        }
        const Json error = entry.value("error", Json());
        if (error.is_string()) {
            return std::unexpected(invalid("Math definition '" + name + "': " + path +
                                           " does not load: " + error.get<std::string>()));
        }
        return {};
    }
    return {};
}

using OutingMap = std::map<Uuid, std::map<std::string, MathOrigin>>;

// A definition binds its inputs as a bare number, {"predefined": p} or
// {"system": s, "channel": c}; the worker reads bindings as {"number": x},
// {"predefined": p} or {"channel": {"system": s, "name": c}}. The arguments were
// read as their record before, so every value has one of the three forms.
Json worker_bindings(const Json& arguments) {
    Json bindings = Json::object();
    for (const auto& [input, value] : arguments.items()) {
        // Numbers must be handled first, because contains() is false for them and indexing a
        // number by key would fail. get<double>() turns the integer 5 into 5.0.
        if (value.is_number()) {
            bindings[input] = Json{{"number", value.get<double>()}};
        } else if (value.contains("predefined")) {
            bindings[input] = Json{{"predefined", value["predefined"]}};
        } else {
            bindings[input] =
                Json{{"channel", Json{{"system", value["system"]}, {"name", value["channel"]}}}};
        }
    }
    return bindings;
}

}  // namespace

Json math_catalog_entries(const Json& scripts_area, const std::set<std::string>& recorded) {
    Json list = Json::array();
    // An unpublished library is treated as an empty one, so the result is an array in either case.
    const auto library =
        library_math_scripts(scripts_area).value_or(std::vector<LibraryMathScript>{});
    for (const auto& script : library) {
        if (list.size() == inspect_math_list_limit) {
            break;
        }
        // Passes the whole library rather than the part listed so far, so a shared name gets its
        // path even when the other script falls beyond the list limit.
        list.push_back(math_channel_catalog_entry(library, script, recorded));
    }
    return list;
}

// Expects definitions already decoded from their record, each with a string `name`. A null value
// has size 0 and iterates over nothing, so a request without definitions passes.
std::expected<void, ApplicationError> validate_math_definitions(const Json& definitions) {
    if (definitions.size() > math_definition_limit) {
        return std::unexpected(invalid("Define at most 8 math channels per request."));
    }
    std::set<std::string> names;
    for (const Json& definition : definitions) {
        const std::string name = definition["name"].get<std::string>();
        // Nothing but white space, no-break and ideographic spaces included, is no name.
        if (telemetry::utf8::is_blank(name) || name.size() > math_name_limit) {
            return std::unexpected(invalid("Math channel names need 1–256 characters."));
        }
        // insert() reports whether the name was new, which finds duplicates in the same pass.
        // Names must be unique because a selection refers to a definition by name alone.
        if (!names.insert(name).second) {
            return std::unexpected(invalid("Math channel '" + name + "' is defined twice."));
        }
        const Json arguments = definition.value("arguments", Json::object());
        if (arguments.size() > math_argument_limit) {
            return std::unexpected(invalid("Math channel '" + name +
                                           "' binds more inputs than a script can declare."));
        }
        // Refuses inputs such as {"system": "math", "channel": "Slip"}. Math channels therefore
        // cannot depend on each other, and no evaluation order or cycle check is needed.
        for (const auto& [input, value] : arguments.items()) {
            if (value.is_object() && value.value("system", Json()) == "math") {
                return std::unexpected(invalid("Math channel '" + name +
                                               "' binds another math channel. Inputs bind "
                                               "recorded or predefined channels."));
            }
        }
    }
    return {};
}

// Runs in two stages: names are resolved and limits checked for all queries before any script is
// loaded. `context` and `definitions` are held by reference across suspension, so they must
// outlive the task, as must the requests and snapshots that `queries` points to.
Task<std::expected<void, ApplicationError>> resolve_math_channels(TelemetryJobContext& context,
                                                                  const Json& definitions,
                                                                  std::vector<MathQuery> queries) {
    using Result = std::expected<void, ApplicationError>;
    if (auto valid = validate_math_definitions(definitions); !valid) {
        co_return std::unexpected(valid.error());
    }
    const auto library = library_math_scripts(context.scripts_area);
    std::vector<bool> used(definitions.size(), false);
    OutingMap outings;
    std::vector<std::size_t> computing;
    for (std::size_t index = 0; index < queries.size(); ++index) {
        Json& query = *queries[index].request;
        const CatalogSnapshot& snapshot = *queries[index].snapshot;
        const Uuid outing = snapshot.boundary->source_id;
        const auto recorded = recorded_math_names(snapshot);
        // The listing is added for inspect queries once a library is published; before that the
        // key is not written, which differs from an empty list.
        if (query.value("query", Json()) == "inspect" && library) {
            query["math_channels"] = math_catalog_entries(context.scripts_area, recorded);
        }
        bool computes = false;
        for (const std::string& name : selected_math_names(query)) {
            auto origin = resolve_selected_math_channel(definitions, library, recorded, name);
            if (!origin) {
                co_return std::unexpected(origin.error());
            }
            if (std::holds_alternative<ReadAsRecorded>(*origin)) {
                continue;
            }
            // Must run before `origin` is moved into the map below.
            if (const auto* definition = std::get_if<FromDefinition>(&*origin)) {
                used[definition->index] = true;
            }
            // Queries over one outing merge here. If one selects A and B and another selects B and
            // C, the outing holds three names, and B is stored once.
            outings[outing].insert_or_assign(name, std::move(*origin));
            computes = true;
        }
        if (computes) {
            // Tested only when something has to be computed, so a query on a live source may still
            // read its recorded math channels.
            if (!computable_over(snapshot)) {
                co_return std::unexpected(
                    ApplicationError::make(ErrorCode::unavailable, live_outing));
            }
            computing.push_back(index);
        }
    }
    // Runs after the loop over the queries, since a definition may be selected by any of them,
    // including the last. One left unselected is an error rather than being ignored.
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        if (!used[i]) {
            const std::string name = definitions[i]["name"].get<std::string>();
            co_return std::unexpected(invalid("Math definition '" + name +
                                              "' is not selected by any channel. Select it as "
                                              "{\"system\":\"math\",\"name\":\"" +
                                              name + "\"}."));
        }
    }
    // The limit applies to the merged names of an outing, so splitting a selection over several
    // queries does not raise it.
    for (const auto& [outing, names] : outings) {
        if (names.size() > math_channels_per_outing) {
            co_return std::unexpected(
                invalid("Select at most 8 math channels per outing in one request."));
        }
    }
    // With nothing to compute, the function ends before it needs a library root or loads a script.
    if (outings.empty()) {
        co_return Result{};
    }
    std::map<std::string, LoadedScript> cache;  // by path and revision
    std::map<Uuid, Json> specs;
    for (const auto& [outing, names] : outings) {
        Json list = Json::array();
        // The map keeps names sorted, so the list follows name order and not the order of
        // selection.
        for (const auto& [name, origin] : names) {
            std::string path;
            Json revision = nullptr;
            Json overrides = Json::object();
            if (const auto* library_origin = std::get_if<FromLibrary>(&origin)) {
                path = library_origin->path;
            } else {
                // The stored index refers to `definitions`, so that array must not change between
                // the two stages.
                const Json& definition = definitions[std::get<FromDefinition>(origin).index];
                path = definition["script"].get<std::string>();
                revision = definition.value("script_revision", Json());
                overrides = worker_bindings(definition.value("arguments", Json::object()));
                const std::string defined = definition["name"].get<std::string>();
                if (auto checked = check_definition_script(context.scripts_area, defined, path);
                    !checked) {
                    co_return std::unexpected(checked.error());
                }
            }
            // A library origin has a null revision, giving the key a/slip, newline, null, while a
            // definition pinned to r1 ends in "r1" with quotes. The two are cached separately, so
            // an unpinned load cannot satisfy a pinned request. Outings that share a path and
            // revision load the script once.
            const std::string key = path + '\n' + revision.dump();
            if (!cache.contains(key)) {
                if (!context.library_root) {
                    co_return std::unexpected(
                        ApplicationError::make(ErrorCode::unavailable, no_library));
                }
                // Worked out before the co_await: GCC 12 evaluates both arms of a
                // conditional inside a co_await operand, and get<> throws on null.
                std::optional<std::string> expected_revision;
                if (revision.is_string()) {
                    expected_revision = revision.get<std::string>();
                }
                auto loaded =
                    co_await load_script_apart(context, path, std::move(expected_revision));
                if (!loaded) {
                    co_return std::unexpected(loaded.error());
                }
                // Counts the script together with its required modules, so moving code into a
                // module does not avoid the limit. A total exactly at the limit passes.
                const std::uint64_t total =
                    loaded->source.size() + loaded->modules.total_source_len();
                if (total > math_source_limit) {
                    co_return std::unexpected(ApplicationError::make(
                        ErrorCode::limit_exceeded,
                        "Math channel '" + name +
                            "' exceeds 128 KiB of script source including required modules."));
                }
                cache.emplace(key, std::move(*loaded));
            }
            const LoadedScript& script = cache.at(key);
            Json spec = Json::object();
            // This is the name as selected, not the script's own: a library script selected by its
            // path carries that path here as its name.
            spec["name"] = name;
            spec["path"] = path;
            spec["source"] = script.source;
            if (!script.modules.sources().empty()) {
                spec["modules"] = modules_json(script.modules);
            }
            // Empty for a library script, which therefore runs with its declared defaults; a
            // definition supplies its converted bindings.
            spec["overrides"] = overrides;
            list.push_back(std::move(spec));
        }
        specs.emplace(outing, std::move(list));
    }
    // Written last, so a failed check or load leaves no request with a `math` list. at() finds an
    // entry because a query is added to `computing` only after a name was stored for its outing.
    // Each such query receives the outing's whole list, including names selected by another query.
    for (std::size_t index : computing) {
        (*queries[index].request)["math"] = specs.at(queries[index].snapshot->boundary->source_id);
    }
    co_return Result{};
}

}  // namespace kelvanor::application
