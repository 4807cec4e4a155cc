// The protected form of an encryption key kept in a message record file:
// only the user who wrote it can turn it back into the key, so a draft or a
// queued message left on a shared disk does not give the key away.
//
// The key is sealed with AES-256-GCM under a secret of the user's own: 32
// random bytes in RECORD.KEY beside the profile (mode 0600 in the 0700
// profile directory), made the first time a key is protected. The stored
// form is "~K1:" and the hexadecimal of nonce (12 bytes), sealed key and
// tag (16 bytes). A value without that mark is a key written as plain text
// and is taken as it stands.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dm {

// The stored form of key, or nullopt when the user's secret cannot be made.
std::optional<std::string> protect_key(std::string_view key);

enum class key_recovery { plain, recovered, lost };
// key receives the key; lost when the value is sealed but this user's
// secret does not open it (key is then empty).
key_recovery recover_key(std::string_view stored, std::string& key);

// Where the user's secret lives.
std::string record_secret_path();

}  // namespace dm
