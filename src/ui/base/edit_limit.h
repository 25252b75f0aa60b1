#pragma once
// A character limit on an edit that holds back typing and pasting only.
#include <cstddef>

class wxString;
class wxTextCtrl;

namespace ui {

// Limits what typing and pasting insert into an edit to `limit` characters in all (0: no
// limit; a second call changes the limit); text already there is never cut.
void LimitEditInsertions(wxTextCtrl* edit, size_t limit);
// Sets the edit's text whole, past its insertion limit.
void ChangeValueWhole(wxTextCtrl* edit, const wxString& text);

} // namespace ui
