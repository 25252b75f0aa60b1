#pragma once
// The globals manager as form items see it: the user settings, localised strings,
// flag captions, form colours and the code tables of the case.
#include "forms/form_services.h"

class CAppCommon;

class CShellFormGlobals : public kFormGlobals {
public:
    explicit CShellFormGlobals(CAppCommon& app) : m_app(app) {}

    std::wstring GetProfileString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& def) override;
    void WriteProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override;
    std::wstring GetSystemFormLabel(const std::wstring& key) override;
    int32_t GetFormColor(kFormColor which) override;
    std::wstring GetLocalizedString(const std::wstring& section, const std::wstring& key,
                                    const std::wstring& def) override;
    std::wstring GetFlagCaption(int32_t captionId) override;
    const kEditTable* GetEditTableByName(const kParentResources* context, const std::wstring& name) override;

private:
    CAppCommon& m_app;
};

// The value text of the form item named item (without regard to case) on the form of
// that name near the context's scene, or on the context's scene when form is empty.
bool FormItemValueNear(const kParentResources& context, const std::wstring& form, const std::wstring& item,
                       std::wstring& value);
