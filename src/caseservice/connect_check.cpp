/*
 * Checks the dialog's fields in stages, each of which can end the check with its own text: server
 * id, instance name, user id and password, then sign-in. The name is resolved before the
 * credentials are looked at, so it can be shown even when they are missing.
 */
#include "caseservice/connect_check.h"

#include "caseservice/dossek_cloud.h"
#include "core/res_string.h"

namespace CaseConnect {

bool CanConnect(const ConnectFields& fields)
{
    return !fields.serverId.empty() && !fields.userId.empty() && !fields.password.empty();
}

void VerifyConnection(CDossekCloud& cloud, ConnectFields& fields, const std::function<void()>& repaint)
{
    // Cleared first, so every early return leaves the dialog unconnected, even after an earlier
    // success.
    fields.connected = false;
    if (fields.serverId.empty()) {
        fields.serverName = LoadResString(6329);
        return;
    }
    fields.status = LoadResString(6325);
    if (repaint)
        repaint();
    cloud.SetServerId(fields.serverId);
    // A name already held for this server id saves a request. This must come after SetServerId.
    if (cloud.GetServerName().empty())
        cloud.GetNameFromServer();
    fields.serverName = cloud.GetServerName();
    if (fields.serverName.empty()) {
        fields.status = LoadResString(6326);
        return;
    }
    if (fields.userId.empty() || fields.password.empty()) {
        fields.status = LoadResString(6328);
        return;
    }
    if (cloud.AuthenticateUser(fields.userId, fields.password)) {
        fields.status = LoadResString(6327);
        fields.connected = true;
    } else {
        fields.status = LoadResString(6332);
    }
}

} // namespace CaseConnect
