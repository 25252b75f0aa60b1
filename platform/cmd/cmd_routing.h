#pragma once
// The standard routing chain: a view offers a command to itself, then its document;
// a document to itself, then its template; a frame to its active view, itself, then
// the application target. Classes override OnCmdMsg to put targets in front.
#include "platform/cmd/msg_target.h"

// The application's command target (last in every frame's chain), or null.
void SetAppCmdTarget(CCmdTarget* app);
CCmdTarget* GetAppCmdTarget();

class CDocCmdTarget : public CCmdTarget {
public:
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
    void SetTemplateTarget(CCmdTarget* t) { m_template = t; }

private:
    CCmdTarget* m_template = nullptr;
};

class CViewCmdTarget : public CMsgTarget {
public:
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
    virtual CCmdTarget* GetDocumentTarget() const { return m_document; }
    void SetDocumentTarget(CCmdTarget* d) { m_document = d; }

private:
    CCmdTarget* m_document = nullptr;
};

class CFrameCmdTarget : public CMsgTarget {
public:
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
    virtual CCmdTarget* GetActiveViewTarget() const { return m_activeView; }
    void SetActiveViewTarget(CCmdTarget* v) { m_activeView = v; }

    // Update pass for one element, with unhandled commands disabled.
    bool UpdateCmdUI(CCmdUI& ui) { return ui.DoUpdate(this, true); }

private:
    CCmdTarget* m_activeView = nullptr;
};

// Restores a value when the scope ends, also when a handler throws.
template <class T>
class ScopedValue {
public:
    ScopedValue(T& slot, T value) : m_slot(slot), m_old(slot) { m_slot = value; }
    ~ScopedValue() { m_slot = m_old; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_slot;
    T m_old;
};
