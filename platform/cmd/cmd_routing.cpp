/*
 * Implements the fallback order of document, view and frame targets, where the first target that
 * takes a command ends the search.
 */
#include "platform/cmd/cmd_routing.h"

namespace {
CCmdTarget* g_app = nullptr;
}

void SetAppCmdTarget(CCmdTarget* app) { g_app = app; }
CCmdTarget* GetAppCmdTarget() { return g_app; }

bool CDocCmdTarget::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (CCmdTarget::OnCmdMsg(id, code, extra, info))
        return true;
    return m_template && m_template->OnCmdMsg(id, code, extra, info);
}

bool CViewCmdTarget::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (CCmdTarget::OnCmdMsg(id, code, extra, info))
        return true;
    CCmdTarget* doc = GetDocumentTarget();
    return doc && doc->OnCmdMsg(id, code, extra, info);
}

bool CFrameCmdTarget::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // The view comes first, so it and its document can take a command before the frame does.
    if (CCmdTarget* view = GetActiveViewTarget(); view && view->OnCmdMsg(id, code, extra, info))
        return true;
    if (CCmdTarget::OnCmdMsg(id, code, extra, info))
        return true;
    CCmdTarget* app = GetAppCmdTarget();
    // Without the app != this test, a frame installed as application target would call itself
    // endlessly.
    return app && app != this && app->OnCmdMsg(id, code, extra, info);
}
