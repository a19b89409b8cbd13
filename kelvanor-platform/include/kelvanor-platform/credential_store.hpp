#pragma once

// The user's credential store: one secret per (service, account) entry, kept by the operating
// system for the user across runs (on Linux the Secret Service over the session bus). Every
// call blocks until the store answers, with no time limit of its own (the store may be waiting
// for the user to unlock it); run it off the UI thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::platform {

struct CredentialEntry {
    std::string service;
    std::string account;
};

struct CredentialStoreError {
    // unavailable: no credential store answers (no session bus, no secret service, a store that
    // stopped responding); invalid_argument: a value over the store's limits, refused before any
    // call; failed: the store answered with an error; ambiguous: several entries match ("Entry is
    // matched by 2 credentials: ..."); not_text: the stored secret is no UTF-8 text ("Data is not
    // UTF-8 encoded").
    enum class Kind { unavailable, invalid_argument, failed, ambiguous, not_text };
    Kind kind = Kind::failed;
    std::string text;
};

// The limits of a stored entry, checked before the store is called: the account (user name) at
// most 513 characters, the entry's name "{account}.{service}" not empty and below 32768
// characters, the label at most 256 characters, the secret at most 1280 UTF-16 code units. A
// refusal names the attribute and its limit ("Attribute 'secret' is longer than platform limit of
// 1280 chars").
std::expected<void, CredentialStoreError> check_credential_limits(const CredentialEntry& entry,
                                                                  std::string_view secret,
                                                                  std::string_view label);

// The stored secret, or none when the entry does not exist. Several matching entries, or a
// secret that is no text, are refused: none of them is taken for the token.
std::expected<std::optional<std::string>, CredentialStoreError> read_credential(
    const CredentialEntry& entry);
// Creates or replaces the entry. `label` is the informational text a user sees beside it.
std::expected<void, CredentialStoreError> store_credential(const CredentialEntry& entry,
                                                           std::string_view secret,
                                                           std::string_view label);
// Deletes the entry; an entry that does not exist is success.
std::expected<void, CredentialStoreError> remove_credential(const CredentialEntry& entry);

}  // namespace kelvanor::platform
