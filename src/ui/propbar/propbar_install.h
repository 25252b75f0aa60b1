#pragma once
// Installs the attribute panels into the properties pane of every case frame.
#include <functional>
#include <string>

namespace ui {

// `definition` answers the localised property bar definition text, `metric` the
// measurement system. Empty functions uninstall.
void InstallPropertyPanels(std::function<std::wstring()> definition, std::function<bool()> metric);

} // namespace ui
