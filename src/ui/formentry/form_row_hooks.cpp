/*
 * Connects the form row commands to the windows through two static hooks, one finding the calling
 * frame and one confirming a row's deletion.
 */
#include "ui/formentry/form_row_hooks.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include "core/res_string.h"
#include "forms/cmd_recalc_form_rows.h"
#include "platform/cmd/cmd_routing.h"
#include "shapes/events.h"
#include "ui/base/ui_frame.h"
#include "ui/formentry/core/row_delete_question.h"
#include "ui/formentry/entry_constants.h"

namespace ui {

void InstallFormRowHooks(RowHookMessageBox box)
{
    if (!box) {
        FormRowCommands::SetFrameLookup({});
        FormRowCommands::SetDeleteConfirm({});
        return;
    }
    FormRowCommands::SetFrameLookup([](kToolContext* context) -> CMsgTarget* {
        wxWindow* window = context ? dynamic_cast<wxWindow*>(context->window) : nullptr;
        // No context at all gives the main frame; a context without a usable window gives null.
        if (!context)
            return CUiFrame::MainFrame();
        return window ? dynamic_cast<CUiFrame*>(wxGetTopLevelParent(window)) : nullptr;
    });
    // The box is captured by value because the hook outlives this call. Any answer other than yes
    // counts as a refusal.
    FormRowCommands::SetDeleteConfirm([box](const std::wstring& rowName, const std::vector<std::wstring>& diagrams) {
        const std::wstring text = RowDeleteQuestion::Text(LoadResString(entry::kStrRowNotEmpty), rowName, diagrams);
        return box(text, entry::kBoxYesNoQuestion) == entry::kAnswerYes;
    });
}

} // namespace ui
