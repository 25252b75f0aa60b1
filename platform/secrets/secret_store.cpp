/*
 * Keeps secrets as UTF-8 passwords in the session's Secret Service through libsecret's blocking
 * calls. Each of the three operations checks for a session bus, converts the key and passes the
 * same schema with the application and key attributes. Those attributes are what an item is found
 * by, so a change to them in one call must be made in all three, and items stored earlier would no
 * longer match.
 */
#include "platform/secrets/secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>

#include "platform/win32/unicode.h"

namespace {

const SecretSchema* VistrelSecretSchema()
{
    // Static because the returned pointer outlives the call. The entry with the null name ends the
    // attribute list.
    static const SecretSchema schema = {
        "org.vistrel.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

constexpr const char* kSecretApplication = "Vistrel";

// libsecret would try to start a bus of its own without one; a process without a session
// bus has no store.
bool HasSessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty variable counts as no bus, just like an unset one.
    return address && *address;
}

// Takes ownership of the error and frees it, so the caller must not use it afterwards. The code
// and message are dropped.
SecretStore::Status SecretStatusOf(GError* error)
{
    g_error_free(error);
    return SecretStore::Status::NoService;
}

} // namespace

namespace SecretStore {

Status Lookup(std::wstring_view key, std::wstring& value)
{
    // Cleared first, so that value is empty after NoService and NotFound.
    value.clear();
    if (!HasSessionBus())
        return Status::NoService;
    const std::string name = Unicode::ToUtf8(key);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(VistrelSecretSchema(), nullptr, &error, "application",
                                               kSecretApplication, "key", name.c_str(), nullptr);
    if (error)
        return SecretStatusOf(error);
    // Null without an error is libsecret's answer for no match.
    if (!found)
        return Status::NotFound;
    value = Unicode::FromUtf8(found);
    secret_password_free(found);
    return Status::Done;
}

Status Store(std::wstring_view key, std::wstring_view label, std::wstring_view value)
{
    if (!HasSessionBus())
        return Status::NoService;
    const std::string name = Unicode::ToUtf8(key);
    const std::string title = Unicode::ToUtf8(label);
    std::string secret = Unicode::ToUtf8(value);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(VistrelSecretSchema(), SECRET_COLLECTION_DEFAULT, title.c_str(),
                                                       secret.c_str(), nullptr, &error, "application",
                                                       kSecretApplication, "key", name.c_str(), nullptr);
    std::fill(secret.begin(), secret.end(), '\0');
    if (error)
        return SecretStatusOf(error);
    return stored ? Status::Done : Status::NoService;
}

Status Clear(std::wstring_view key)
{
    if (!HasSessionBus())
        return Status::NoService;
    const std::string name = Unicode::ToUtf8(key);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(VistrelSecretSchema(), nullptr, &error, "application",
                                                        kSecretApplication, "key", name.c_str(), nullptr);
    if (error)
        return SecretStatusOf(error);
    // False without an error means that nothing matched, so clearing an absent key gives NotFound.
    return removed ? Status::Done : Status::NotFound;
}

} // namespace SecretStore
