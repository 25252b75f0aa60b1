#pragma once
// The desktop's secret store (the Secret Service of the session, over libsecret):
// secrets of this program, each found by a key name. Every call is synchronous. Without
// a session bus or a Secret Service the calls answer NoService and change nothing.
#include <string>
#include <string_view>

namespace SecretStore {

enum class Status { Done, NotFound, NoService };

// The secret stored under key.
Status Lookup(std::wstring_view key, std::wstring& value);
// Stores value under key (replacing an earlier one) with label as its visible name.
Status Store(std::wstring_view key, std::wstring_view label, std::wstring_view value);
// Removes the secret of key.
Status Clear(std::wstring_view key);

} // namespace SecretStore
