#pragma once
// The desktop program's store of small persisted values (window positions, panel layouts, the
// application settings, the math channel list, shortcuts, last used folders ...): every value
// is one compact JSON file `<key>.json` in the persistence folder. All files are read once at
// launch into a snapshot that later reads are served from; writes go to the preferences writer.
//
// A file that is not one valid JSON value (damaged, or cut short) is refused with a logged
// reason and set aside as `<key>.json.damaged`, so the user's bytes are kept and the next write
// of the key cannot silently replace them; the key is then absent and its owner uses the
// defaults. A value that parses but does not decode as its type is treated the same way when it
// is read. Files of the installed copy's folder that an isolated instance reads are never
// touched.
//
// The store is an app-wide global used on the UI thread only.

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct PersistenceFolders {
    std::filesystem::path own{};
    // The installed copy's folder, read first by an isolated instance (its own files win).
    std::optional<std::filesystem::path> installed{};
};

class PersistentStorage {
  public:
    // The process's folders and writer (persistence_dir, PreferencesWriter::shared).
    static PersistentStorage load();
    static PersistentStorage load_from(const PersistenceFolders& folders,
                                       PreferencesWriter& writer);

    // Chooses the persistence folder for this executable and instance, once, before the UI
    // starts (configure_persistence_root); later calls change nothing.
    static void configure_root(const std::filesystem::path& executable,
                               std::string_view instance_identity) {
        configure_persistence_root(executable, instance_identity);
    }

    // The JSON value of the key as read at launch; writes during the run never change it.
    const Json* launch_value(std::string_view key) const;
    // Refuses the key's launch value (logged with the reason) and sets its file aside, for an
    // owner that finds the value unusable after reading it.
    void refuse_value(std::string_view key, const std::string& error);
    // Whether the key's stored value was there at launch but could not be used (damaged, too
    // large, unreadable, or refused by its owner), so that the key starts from its defaults.
    bool launch_value_refused(std::string_view key) const {
        return refused_keys_.find(key) != refused_keys_.end();
    }
    // The keys of the entities registered in this run.
    const std::set<std::string, std::less<>>& registered_keys() const { return registered_keys_; }

    // The launch value decoded as T; nothing when absent (silently) or undecodable (logged and
    // set aside).
    template <class T, class Form = PersistedForm<T>>
    std::optional<T> read_value(std::string_view key);
    // read_value, or T's default with the warning "No persistent value found for entity {key},
    // using default".
    template <class T, class Form = PersistedForm<T>>
    T read_or_default(std::string_view key);

    // Serializes now and queues the write.
    template <class T, class Form = PersistedForm<T>>
    void write_value(std::string_view key, const T& value) {
        queue_encoded(writer_, std::string(key), Form::encode(value));
    }
    // Queues a copy that the writer serializes.
    template <class T, class Form = PersistedForm<T>>
    void write_value_deferred(std::string_view key, T copy) {
        queue_deferred<T, Form>(writer_, std::string(key), std::move(copy));
    }

    // Creates the persisted entity of the key from its launch value (or T's default) and keeps
    // it saved on T's trigger for the entity's life. Only a key with no value warns "No
    // persistent value found ..."; a value that does not read is refused on its own record.
    // A key registered twice stops the program.
    template <class T, class Form = PersistedForm<T>>
    kui::Entity<T> register_entity(std::string_view key, kui::App& app);

    bool flush_with_deadline(std::chrono::milliseconds deadline) {
        return writer_->flush_with_deadline(deadline);
    }
    const std::filesystem::path& own_folder() const { return own_folder_; }

    static void queue_encoded(PreferencesWriter* writer, std::string key, const Json& value);
    template <class T, class Form>
    static void queue_deferred(PreferencesWriter* writer, std::string key, T copy) {
        writer->write(std::move(key),
                      [copy = std::move(copy)]() mutable { return serialize(Form::encode(copy)); });
    }

  private:
    struct LaunchValue {
        Json value;
        std::filesystem::path file;
        bool from_own_folder = true;
        bool set_aside = false;
    };

    explicit PersistentStorage(PreferencesWriter& writer) : writer_(&writer) {}
    void read_folder(const std::filesystem::path& folder, bool own);
    void read_file(const std::filesystem::path& path, bool own);
    void claim_key(std::string_view key);
    static void set_aside(const std::filesystem::path& file);
    static std::expected<std::string, std::string> serialize(const Json& value);
    static spdlog::logger& log();

    std::map<std::string, LaunchValue, std::less<>> launch_values_{};
    std::set<std::string, std::less<>> registered_keys_{};
    // Keys whose value in the last folder read, or as their owner read it, was refused.
    std::set<std::string, std::less<>> refused_keys_{};
    PreferencesWriter* writer_;
    std::filesystem::path own_folder_{};
};

// ---------------------------------------------------------------- templates

template <class T, class Form>
std::optional<T> PersistentStorage::read_value(std::string_view key) {
    const Json* value = launch_value(key);
    if (value == nullptr)
        return std::nullopt;
    auto decoded = Form::decode(*value);
    if (!decoded) {
        refuse_value(key, decoded.error());
        return std::nullopt;
    }
    return std::move(*decoded);
}

template <class T, class Form>
T PersistentStorage::read_or_default(std::string_view key) {
    if (auto value = read_value<T, Form>(key))
        return std::move(*value);
    log().warn("No persistent value found for entity {}, using default", key);
    return T{};
}

template <class T, class Form>
kui::Entity<T> PersistentStorage::register_entity(std::string_view key, kui::App& app) {
    claim_key(key);
    std::optional<T> restored = read_value<T, Form>(key);
    if (!restored && launch_value(key) == nullptr)
        log().warn("No persistent value found for entity {}, using default", key);
    auto entity = app.new_entity_with<T>(restored ? std::move(*restored) : T{});
    PreferencesWriter* writer = writer_;
    std::string name(key);
    if constexpr (save_trigger_of<T>() == SaveTrigger::on_notify) {
        app.observe(entity,
                    [writer, name](const kui::Entity<T>& saved, kui::App& app) {
                        log().info("Saving value for entity {}", name);
                        queue_encoded(writer, name, Form::encode(saved.read(app)));
                    })
            .detach();
    } else {
        app.subscribe<SavedValueChanged>(
               entity,
               [writer, name](const kui::Entity<T>& saved, const SavedValueChanged&,
                              kui::App& app) {
                   if constexpr (serialization_of<T>() == Serialization::deferred) {
                       queue_deferred<T, Form>(writer, name, saved.read(app));
                   } else {
                       log().info("Saving value for entity {}", name);
                       queue_encoded(writer, name, Form::encode(saved.read(app)));
                   }
               })
            .detach();
    }
    return entity;
}

}  // namespace kelvanor::desk
