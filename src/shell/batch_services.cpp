#include "shell/batch_services.h"

#include "core/log.h"
#include "document/dossek_doc.h"

namespace {

// The subsystem is not part of this build: logged once per call, returned as the
// action's error text.
std::wstring MissingSubsystem(const char* scope, const std::wstring& what)
{
    const std::wstring text = what + L" is not part of this build.";
    LOG_SCOPE(Log::ERR, scope, text);
    return text;
}

constexpr const wchar_t* kNoPrinting = L"Printing to PDF";
constexpr const wchar_t* kNoInterchange = L"Case XML interchange";

} // namespace

namespace BatchPrint {

kResult BuildPrintBook(CDossekDoc& doc, kWrkBk& workbook)
{
    (void)doc;
    (void)workbook;
    return KRESULT(0).AddMessageText(MissingSubsystem("BatchPrint::BuildPrintBook", kNoPrinting));
}

bool PrintToPdf(CDossekDoc& doc, kWrkBk& workbook, const std::wstring& path, std::wstring& errorText)
{
    (void)doc;
    (void)workbook;
    (void)path;
    errorText = MissingSubsystem("BatchPrint::PrintToPdf", kNoPrinting);
    return false;
}

} // namespace BatchPrint

namespace BatchInterchange {

kResult StoreToXml(CDossekDoc& doc, std::wstring& xml)
{
    xml.clear();
    return doc.StoreToXml(xml, L"");
}

bool DossekStoreToImplicitXml(CDossekDoc& doc, const std::wstring& path, const std::wstring& attachmentFilter,
                              std::wstring& errorText)
{
    (void)doc;
    (void)path;
    (void)attachmentFilter;
    errorText = MissingSubsystem("BatchInterchange::DossekStoreToImplicitXml", kNoInterchange);
    return false;
}

int EvaluateDossekXml(const std::wstring& xmlPath, std::wstring& formsetPath, bool& mobile, std::wstring& transformPath,
                      std::wstring& message)
{
    (void)xmlPath;
    formsetPath.clear();
    transformPath.clear();
    mobile = false;
    message = MissingSubsystem("BatchInterchange::EvaluateDossekXml", kNoInterchange);
    return -1;
}

bool DossekLoadFromImplicitXml(const std::wstring& xmlPath, const std::wstring& outPath,
                               const std::wstring& formsetPath, std::wstring& errorText, bool mobile)
{
    (void)xmlPath;
    (void)outPath;
    (void)formsetPath;
    (void)mobile;
    errorText = MissingSubsystem("BatchInterchange::DossekLoadFromImplicitXml", kNoInterchange);
    return false;
}

bool Exec_ConvertDossek(CDossekDoc& doc, const std::wstring& outPath, const std::wstring& formsetPath,
                        const std::wstring& xsdLinkPath, std::wstring& errorText)
{
    (void)doc;
    (void)outPath;
    (void)formsetPath;
    (void)xsdLinkPath;
    errorText = MissingSubsystem("BatchInterchange::Exec_ConvertDossek", kNoInterchange);
    return false;
}

bool Exec_ConvertDossekFromXml(const std::wstring& xmlPath, const std::wstring& outPath,
                               const std::wstring& formsetPath, const std::wstring& xsdLinkPath,
                               std::wstring& errorText)
{
    (void)xmlPath;
    (void)outPath;
    (void)formsetPath;
    (void)xsdLinkPath;
    errorText = MissingSubsystem("BatchInterchange::Exec_ConvertDossekFromXml", kNoInterchange);
    return false;
}

bool ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& outPath,
                                   std::wstring& errorText)
{
    (void)mobilePath;
    (void)outPath;
    errorText = MissingSubsystem("BatchInterchange::ProcessCreateDossekFromMobile", kNoInterchange);
    return false;
}

} // namespace BatchInterchange
