#include "kelvanor-platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kelvanor::platform {
namespace {

using Outcome = std::expected<std::optional<std::string>, CredentialStoreError>;

const SecretSchema* credential_schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "com.orsolt-telemetry.kelvanor.Credential";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

CredentialStoreError unavailable(std::string text) {
    return {CredentialStoreError::Kind::unavailable, std::move(text)};
}

// Without a session bus GLib would try to start one itself; there is then simply no store.
bool session_bus_known() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// A bus or service that does not answer is no store; the store's own refusals are failures.
CredentialStoreError from_gerror(GError* error) {
    const bool no_store = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
    CredentialStoreError result{
        no_store ? CredentialStoreError::Kind::unavailable : CredentialStoreError::Kind::failed,
        error->message && *error->message ? error->message
                                          : "the credential store refused the call"};
    g_error_free(error);
    return result;
}

// Runs one store call on the calling thread and waits for its outcome however long it takes:
// the store may be waiting for the user to unlock the keyring, and a call cut short there would
// leave the token unread or unwritten for the rest of the run.
Outcome store_call(const std::function<Outcome()>& body) {
    if (!session_bus_known()) {
        return std::unexpected(unavailable("no session bus is running"));
    }
    return body();
}

std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;  // a four-byte sequence is a surrogate pair
        }
    }
    return units;
}

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char byte : text) {
        count += (byte & 0xC0) != 0x80;
    }
    return count;
}

// The store's limits: the entry's name "{account}.{service}" below 32768 characters, the account
// (user name) and the label (comment) as the platform keeps them, the secret in UTF-16 units.
constexpr std::size_t max_target_name_characters = 32767;
constexpr std::size_t max_user_name_characters = 513;
constexpr std::size_t max_comment_characters = 256;
constexpr std::size_t max_secret_utf16_units = 1280;

CredentialStoreError attribute_too_long(std::string_view name, std::size_t limit) {
    return {CredentialStoreError::Kind::invalid_argument,
            "Attribute '" + std::string(name) + "' is longer than platform limit of " +
                std::to_string(limit) + " chars"};
}

CredentialStoreError invalid_attribute(std::string_view name, std::string_view reason) {
    return {CredentialStoreError::Kind::invalid_argument,
            "Attribute " + std::string(name) + " is invalid: " + std::string(reason)};
}

void free_items(GList* items) {
    g_list_free_full(items, g_object_unref);
}
using Items = std::unique_ptr<GList, decltype(&free_items)>;

// An entry as the store shows it: its label, and where the store keeps it.
std::string entry_description(gpointer item) {
    gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(item));
    std::string text = "\"" + std::string(label ? label : "") + "\"";
    g_free(label);
    if (G_IS_DBUS_PROXY(item)) {
        text += std::string(" (") + g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)) + ")";
    }
    return text;
}

// Another program, or a copy in another collection, may have left a second entry of the same
// service and account: which one holds the token cannot be told, so none is taken.
CredentialStoreError ambiguous(GList* items) {
    std::string list;
    for (GList* item = items; item != nullptr; item = item->next) {
        list += (list.empty() ? "" : ", ") + entry_description(item->data);
    }
    return {
        CredentialStoreError::Kind::ambiguous,
        "Entry is matched by " + std::to_string(g_list_length(items)) + " credentials: " + list};
}

// The entry's secret as text; bytes that are no UTF-8 text are refused, not taken for none.
Outcome secret_text(gpointer item) {
    GError* error = nullptr;
    SecretValue* value =
        secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(item), nullptr, &error);
    if (error) {
        return std::unexpected(from_gerror(error));
    }
    if (!value) {
        return std::optional<std::string>{};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string text = bytes ? std::string(bytes, length) : std::string();
    secret_value_unref(value);
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        return std::unexpected(CredentialStoreError{CredentialStoreError::Kind::not_text,
                                                    "Data is not UTF-8 encoded"});
    }
    return std::optional<std::string>(std::move(text));
}

}  // namespace

std::expected<void, CredentialStoreError> check_credential_limits(const CredentialEntry& entry,
                                                                  std::string_view secret,
                                                                  std::string_view label) {
    const std::size_t name_length = characters(entry.account) + 1 + characters(entry.service);
    if (entry.account.empty() || entry.service.empty()) {
        return std::unexpected(
            invalid_attribute("target name", "the account and the service cannot be empty"));
    }
    if (name_length > max_target_name_characters) {
        return std::unexpected(attribute_too_long("target name", max_target_name_characters));
    }
    if (characters(entry.account) > max_user_name_characters) {
        return std::unexpected(attribute_too_long("user name", max_user_name_characters));
    }
    if (characters(label) > max_comment_characters) {
        return std::unexpected(attribute_too_long("comment", max_comment_characters));
    }
    if (utf16_units(secret) > max_secret_utf16_units) {
        return std::unexpected(attribute_too_long("secret", max_secret_utf16_units));
    }
    return {};
}

std::expected<std::optional<std::string>, CredentialStoreError> read_credential(
    const CredentialEntry& entry) {
    if (auto checked = check_credential_limits(entry, {}, {}); !checked) {
        return std::unexpected(checked.error());
    }
    return store_call([&]() -> Outcome {
        GError* error = nullptr;
        const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                          SECRET_SEARCH_LOAD_SECRETS);
        Items items(secret_password_search_sync(credential_schema(), flags, nullptr, &error,
                                                "service", entry.service.c_str(), "account",
                                                entry.account.c_str(), nullptr),
                    free_items);
        if (error) {
            return std::unexpected(from_gerror(error));
        }
        if (!items) {
            return std::optional<std::string>{};
        }
        if (items->next != nullptr) {
            return std::unexpected(ambiguous(items.get()));
        }
        return secret_text(items->data);
    });
}

std::expected<void, CredentialStoreError> store_credential(const CredentialEntry& entry,
                                                           std::string_view secret,
                                                           std::string_view label) {
    if (auto checked = check_credential_limits(entry, secret, label); !checked) {
        return checked;
    }
    auto outcome = store_call([&]() -> Outcome {
        GError* error = nullptr;
        secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT,
                                   std::string(label).c_str(), std::string(secret).c_str(), nullptr,
                                   &error, "service", entry.service.c_str(), "account",
                                   entry.account.c_str(), nullptr);
        if (error) {
            return std::unexpected(from_gerror(error));
        }
        return std::optional<std::string>{};
    });
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    return {};
}

std::expected<void, CredentialStoreError> remove_credential(const CredentialEntry& entry) {
    if (auto checked = check_credential_limits(entry, {}, {}); !checked) {
        return checked;
    }
    auto outcome = store_call([&]() -> Outcome {
        GError* error = nullptr;
        // False with no error: there was no such entry, which is what removal wants.
        secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
                                   entry.service.c_str(), "account", entry.account.c_str(),
                                   nullptr);
        if (error) {
            return std::unexpected(from_gerror(error));
        }
        return std::optional<std::string>{};
    });
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    return {};
}

}  // namespace kelvanor::platform
