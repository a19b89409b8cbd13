/*
 * Stores a test entry directly through libsecret in the session collection, found by its service
 * and account attributes, and turns a GError into the message and false result the caller sees.
 */
#include "support/session_credentials.hpp"

#include <libsecret/secret.h>

namespace kelvanor::platform::testing {

bool add_session_credential(const CredentialEntry& entry, std::string_view secret,
                            const char* content_type, std::string& why) {
    // The schema the store files its entries under.
    static const SecretSchema schema = [] {
        // Zero-initialising leaves the attribute slots after the second without a name, which is
        // how libsecret finds the end of the list.
        SecretSchema made{};
        made.name = "com.orsolt-telemetry.kelvanor.Credential";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    // The explicit length lets a secret contain zero bytes; our reference is dropped after the
    // store call.
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), content_type);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        &schema, SECRET_COLLECTION_SESSION, "a second test entry", value, nullptr, &error,
        "service", entry.service.c_str(), "account", entry.account.c_str(), nullptr);
    secret_value_unref(value);
    if (error) {
        why = error->message;
        g_error_free(error);
    }
    return stored;
}

}  // namespace kelvanor::platform::testing
