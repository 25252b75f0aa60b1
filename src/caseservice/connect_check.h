#pragma once
// The connection check of the case-service connect dialog: resolve the server id to the
// service instance's name, then sign the user in, reporting each outcome in the
// dialog's texts. The password stays in the fields (the dialog's lifetime) and in the
// client after a successful sign-in; it is never logged.
#include <functional>
#include <string>

class CDossekCloud;

namespace CaseConnect {

struct ConnectFields {
    std::wstring serverId;
    std::wstring serverName; // the read-only box 6318 (the instance name, or a hint)
    std::wstring userId;
    std::wstring password;
    std::wstring status;     // the status line 6321
    bool connected = false;
};

// OK and "Verify Connection" are enabled with all three fields filled.
bool CanConnect(const ConnectFields& fields);
// Runs the check; repaint is called once the "Connecting..." text is set, before the
// blocking calls. The name is resolved again whenever the server id differs from the
// one the client resolved it for.
void VerifyConnection(CDossekCloud& cloud, ConnectFields& fields, const std::function<void()>& repaint = {});

} // namespace CaseConnect
