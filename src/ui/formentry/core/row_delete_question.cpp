/*
 * Joins question, row name and diagrams into one text; an empty name or an empty list leaves out
 * its blank line as well.
 */
#include "ui/formentry/core/row_delete_question.h"

namespace RowDeleteQuestion {

std::wstring Text(const std::wstring& question, const std::wstring& rowName, const std::vector<std::wstring>& diagrams)
{
    std::wstring text = question;
    if (!rowName.empty())
        text += L"\n\n" + rowName;
    if (!diagrams.empty()) {
        text += L"\n";
        for (const std::wstring& d : diagrams)
            text += L"\n    " + d;
    }
    return text;
}

} // namespace RowDeleteQuestion
