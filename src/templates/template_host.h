#pragma once
// Interfaces that later layers install for the template library: the application host
// (message boxes, the user-interface thread, marquee ticks), the converter of legacy
// templates (the rendering library) and the template properties dialog (the windowing
// layer). Without an installed host, messages are logged and nothing is shown.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class XmlCursor;

// Message box type flags used here.
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconExclamation = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;

class ITemplateHost {
public:
    virtual ~ITemplateHost() = default;
    // Interactive run (not batch mode).
    virtual bool IsInteractive() = 0;
    // The calling thread is the user-interface thread.
    virtual bool IsUiThread() = 0;
    // Runs task on the user-interface thread later.
    virtual void PostToUiThread(std::function<void()> task) = 0;
    virtual void DisplayMessageById(uint32_t stringId, uint32_t type) = 0;
    virtual intptr_t DisplayMessageText(const std::wstring& text, uint32_t type) = 0;
    virtual intptr_t DisplayEnhancedMessageBox(const std::wstring& content, const std::wstring& mainInstruction,
                                               const std::wstring& expandedInformation, uint32_t type) = 0;
    // Advances the marquee of the busy dialog when one is showing (user-interface thread).
    virtual void MarqueeTick() = 0;
};

class ILegacyTemplateConverter {
public:
    virtual ~ILegacyTemplateConverter() = default;
    // Writes the legacy template or diagram at legacyPath as an SVG template at svgPath
    // (group as its sgroup when not empty); 0 when the file was written.
    virtual int ConverLegacyTemplateToSvgTemplate(const std::wstring& legacyPath, const std::wstring& svgPath,
                                                  const std::wstring& group) = 0;
};

class ITemplatePropertiesDialog {
public:
    virtual ~ITemplatePropertiesDialog() = default;
    // Modal run over doc; true (OK) when doc holds the new metadata (WriteTemplateMetadata)
    // and name and keywords the edited values.
    virtual bool ShowModal(XmlCursor& doc, std::wstring& name, const std::set<std::string>& groups,
                           std::wstring& description, std::wstring& keywords, std::wstring& group) = 0;
};

// Process-wide installation (thread-safe); null removes.
void SetTemplateHost(std::shared_ptr<ITemplateHost> host);
std::shared_ptr<ITemplateHost> GetTemplateHost();
void SetLegacyTemplateConverter(std::shared_ptr<ILegacyTemplateConverter> converter);
std::shared_ptr<ILegacyTemplateConverter> GetLegacyTemplateConverter();
void SetTemplatePropertiesDialog(std::shared_ptr<ITemplatePropertiesDialog> dialog);
std::shared_ptr<ITemplatePropertiesDialog> GetTemplatePropertiesDialog();

// Text of a string-table entry of the template library (empty when the loaded table has
// none).
std::wstring TemplateString(uint32_t id);
