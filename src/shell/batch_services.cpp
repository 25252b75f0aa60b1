/*
 * Adapts the batch actions to the interchange functions in the global namespace and to the
 * document's own export. The wrappers pass their arguments on, fix the options a batch run does
 * not choose, and turn an int or kResult into what a script can test. The leading :: picks the
 * global function instead of the wrapper of the same name.
 */
#include "shell/batch_services.h"

#include "document/dossek_doc.h"
#include "interchange/case_conversions.h"
#include "interchange/case_xml.h"

namespace BatchInterchange {

kResult StoreToXml(CDossekDoc& doc, std::wstring& xml)
{
    xml.clear();
    return doc.StoreToXml(xml, L"");
}

bool DossekStoreToImplicitXml(CDossekDoc& doc, const std::wstring& path, const std::wstring& attachmentFilter,
                              std::wstring& errorText)
{
    // The export reads the filter from the application (form globals), as set from the
    // command line; the argument documents what the caller expects.
    (void)attachmentFilter;
    // errorText is written only on failure; after a success it still holds whatever the caller had
    // in it.
    const kResult written = ::DossekStoreToImplicitXml(doc, path, std::wstring(), false);
    if (written.Succeeded())
        return true;
    errorText = written.GetMessageText();
    return false;
}

int EvaluateDossekXml(const std::wstring& xmlPath, std::wstring& formsetPath, bool& mobile, std::wstring& transformPath,
                      std::wstring& message)
{
    // The global function reports the flag as an int, so a local takes it and any nonzero value
    // becomes true. The status is passed on unchanged because callers tell its codes apart.
    int fromMobile = 0;
    const int status = ::EvaluateDossekXml(xmlPath, formsetPath, fromMobile, transformPath, message);
    mobile = fromMobile != 0;
    return status;
}

bool DossekLoadFromImplicitXml(const std::wstring& xmlPath, const std::wstring& outPath,
                               const std::wstring& formsetPath, std::wstring& errorText, bool mobile)
{
    // Only a result of exactly 1 counts as success; 0 or any other code gives false.
    return ::DossekLoadFromImplicitXml(xmlPath, outPath, formsetPath, errorText, 0, mobile ? 1 : 0) == 1;
}

bool Exec_ConvertDossek(CDossekDoc& doc, const std::wstring& outPath, const std::wstring& formsetPath,
                        const std::wstring& xsdLinkPath, std::wstring& errorText)
{
    return ::Exec_ConvertDossek(doc, outPath, formsetPath, xsdLinkPath, 0, errorText) == 1;
}

bool Exec_ConvertDossekFromXml(const std::wstring& xmlPath, const std::wstring& outPath,
                               const std::wstring& formsetPath, const std::wstring& xsdLinkPath,
                               std::wstring& errorText)
{
    return ::Exec_ConvertDossekFromXml(xmlPath, outPath, formsetPath, xsdLinkPath, 0, errorText) == 1;
}

bool ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& outPath,
                                   std::wstring& errorText)
{
    return ::ProcessCreateDossekFromMobile(mobilePath, outPath, errorText) == 1;
}

} // namespace BatchInterchange
