#pragma once
// The toolkit's own texts (stock buttons, standard dialogs) in the user's language.
#include <string>

namespace ui {

// Makes the message catalog `file` the source of the toolkit's texts for `locale` (a
// name such as "es-ES" or "es"). False, and the toolkit keeps its English texts, when
// the file is empty, missing or not a catalog.
bool UseToolkitCatalog(const std::wstring& file, const std::wstring& locale);

} // namespace ui
