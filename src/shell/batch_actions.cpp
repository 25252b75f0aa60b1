// The batch actions of the command line: each loads or opens its input, works through
// the case document (and, where the action needs them, printing and the case XML
// interchange of shell/batch_services.h), and reports a failure with its own text and
// exit code. Loaded cases are released on every path.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/load_drawing_doc.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "print/print_context.h"
#include "shell/batch_services.h"
#include "shell/doc_template.h"
#include "shell/dossek_app.h"

// The actions' lines carry the application's source stem.
#define ACTION_LOG(severity, scope, text)                                                  \
    do {                                                                                   \
        if (Log::IsEnabled((severity), "DossekDesktop"))                                   \
            Log::Write((severity), (scope), "DossekDesktop", __LINE__, (text));            \
    } while (0)

namespace {

// These scopes are passed on to the log and to FailAction, so a failure line names the action it
// belongs to although it is written inside FailAction.
constexpr const char* kCreatePdfScope = "CDossekApp::ProcessCreatePdf";
constexpr const char* kExportXmlScope = "CDossekApp::ProcessExportDossekToXml";
constexpr const char* kExportImageScope = "CDossekApp::ProcessExportDrawingToImage";
constexpr const char* kConvertScope = "CDossekApp::ProcessConvertDossek";
constexpr const char* kConvertXmlScope = "CDossekApp::ProcessConvertDossekFromXml";
constexpr const char* kCreateXmlScope = "CDossekApp::ProcessCreateDossekFromXml";
constexpr const char* kCreateMobileScope = "CDossekApp::ProcessCreateDossekFromMobile";
constexpr const char* kSaveTemplateScope = "CDossekApp::ProcessSaveTemplateAsDossek";

// The two XML outputs of exportdossektoxml. With "allTypes" a file name holding a "."
// is cut at its last "." (a dot in a folder name never counts).
struct BatchXmlPaths {
    std::wstring implicitPath;
    std::wstring saveAsPath;
};

// Without allTypes both paths are the given one, since the action then writes at most one kind of
// output. With it, "out/case.v1.xml" has the stem "out/case.v1" and gives
// "out/case.v1_implicit.xml" and "out/case.v1_SaveAs.xml".
BatchXmlPaths XmlOutputPaths(const std::wstring& out, bool allTypes)
{
    BatchXmlPaths paths{out, out};
    if (!allTypes)
        return paths;
    const size_t nameStart = out.find_last_of(L"\\/");
    const size_t dot = out.rfind(L'.');
    // In "out.d/case" the last dot is at 3 and the last separator at 5, so the dot belongs to the
    // folder and the path must not be cut there.
    if (dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart))
        return paths;
    const std::wstring stem = out.substr(0, dot);
    paths.implicitPath = stem + L"_implicit.xml";
    paths.saveAsPath = stem + L"_SaveAs.xml";
    return paths;
}

// Makes a relative path absolute against the working folder and removes "." and ".." by text
// alone: "../img/case.png" in /home/work becomes "/home/img/case.png". An empty or absolute path
// comes back exactly as it was given, not in its normalized form.
std::wstring ImagePathInWorkingFolder(const std::wstring& path)
{
    const std::filesystem::path given(Unicode::ToUtf8(FileUtil::NormalizePath(path)));
    if (path.empty() || given.is_absolute())
        return path;
    // The error_code form reports a failure without throwing; the caller then gets the path it
    // passed in.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(given, ec);
    return ec ? path : Unicode::FromUtf8Escaped(full.lexically_normal().string());
}

// The regular files of a folder in name order (subfolders, pipes and devices skipped).
std::vector<std::filesystem::path> TemplateFilesOf(const std::wstring& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list. An error while stepping ends the loop
    // and keeps the files found so far, so the caller receives no sign of either.
    for (std::filesystem::directory_iterator it(Unicode::ToUtf8(FileUtil::NormalizePath(folder)), ec), end;
         !ec && it != end; it.increment(ec)) {
        // The file check has its own error variable. Sharing ec would let one entry that cannot be
        // examined end the whole listing, because the loop condition tests ec.
        std::error_code statError;
        if (it->is_regular_file(statError))
            files.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes the templates get processed in the
    // same order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// [PrivTemplates] OpenTemplatesAsDossek set to 1 while the object lives; the earlier
// value is written back on every path.
class OpenTemplatesAsDossekScope {
public:
    // The earlier value is read in the initializer list, before the body overwrites it. A missing
    // entry reads as 0 and is therefore written back as 0.
    explicit OpenTemplatesAsDossekScope(CSettingsMgr& settings)
        : m_settings(settings), m_saved(settings.GetProfileIntW(kSection, kKey, 0))
    {
        m_settings.WriteProfileInt(kSection, kKey, 1);
    }
    ~OpenTemplatesAsDossekScope() { m_settings.WriteProfileInt(kSection, kKey, m_saved); }
    // A copy would write the saved value back a second time, possibly while the original still
    // needs the setting to be 1.
    OpenTemplatesAsDossekScope(const OpenTemplatesAsDossekScope&) = delete;
    OpenTemplatesAsDossekScope& operator=(const OpenTemplatesAsDossekScope&) = delete;

private:
    static constexpr const wchar_t* kSection = L"PrivTemplates";
    static constexpr const wchar_t* kKey = L"OpenTemplatesAsDossek";
    // Held by reference, so the settings manager must outlive this object: the destructor still
    // writes to it.
    CSettingsMgr& m_settings;
    int m_saved;
};

} // namespace

// The common end of a failed action. The text passes through Masked once, and that same result
// goes to the log and to the message list. The function only records: the caller must still return
// false. Each call overwrites the exit code, so the last failure of a run decides it, while the
// messages add up.
void CDossekApp::FailAction(const char* scope, const std::wstring& text, int32_t code)
{
    const std::wstring masked = Masked(text);
    ACTION_LOG(Log::FTL, scope, masked);
    m_cmdLineMessages.push_back(masked);
    m_globals.exitCode = code;
}

// Loads the case, then lets the output's extension choose between the PDF and an ordinary save.
// The case is owned by the unique_ptr, so each return releases it.
bool CDossekApp::ProcessCreatePdf()
{
    ACTION_LOG(Log::INF, kCreatePdfScope,
              Masked(L"Attempting to create PDF: " + pdfFilepathOut + L" from dossek: " + dossekFilepathIn));
    std::unique_ptr<CDossekDoc> doc = LoadDrawingDocFromFile(dossekFilepathIn, false);
    if (!doc) {
        FailAction(kCreatePdfScope, L"Failed to load document for PDF creation: " + dossekFilepathIn,
                   kExitCreatePdfFailed);
        return false;
    }
    // The comparison ignores case: "report.PDF" takes the PDF route below, while "report.xml" is
    // handled by OnSaveDocument.
    if (!GlobalUtil::EndsWithNoCase(pdfFilepathOut, L".pdf")) {
        // Any other output is the case saved there (".xml": the XML export).
        if (!doc->OnSaveDocument(pdfFilepathOut)) {
            FailAction(kCreatePdfScope,
                       L"Failure occurred saving document (" + pdfFilepathOut + L") error is: " + doc->ErrorText(),
                       kExitCreatePdfFailed);
            return false;
        }
        return true;
    }
    // The print book and the PDF; the failure text names the step that failed.
    const kResult written = WriteCasePdf(*doc, pdfFilepathOut, dossekFilepathIn);
    if (!written.Succeeded()) {
        FailAction(kCreatePdfScope, written.GetMessageText(), kExitCreatePdfFailed);
        return false;
    }
    ACTION_LOG(Log::INF, kCreatePdfScope, L"PDF creation completed successfully");
    return true;
}

// Writes one or both XML forms of a loaded case. Save-as comes first and implicit second, and a
// failure of the first does not stop the second.
bool CDossekApp::ProcessExportDossekToXml()
{
    ACTION_LOG(Log::INF, kExportXmlScope,
              Masked(L"Attempting to create XML: " + xmlFilepathOut + L" from dossek: " + dossekFilepathIn));
    std::unique_ptr<CDossekDoc> doc = LoadDrawingDocFromFile(dossekFilepathIn, false);
    if (!doc) {
        FailAction(kExportXmlScope, L"Failed to load document for XML creation: " + dossekFilepathIn,
                   kExitExportXmlFailed);
        return false;
    }
    // The type is compared without regard to case. "allTypes" turns on both outputs, "saveAsXml"
    // only the first, and an empty type counts as "implicit".
    const bool allTypes = GlobalUtil::EqualsNoCase(m_xmlOutputType, L"allTypes");
    const bool saveAs = allTypes || GlobalUtil::EqualsNoCase(m_xmlOutputType, L"saveAsXml");
    const bool implicit = allTypes || m_xmlOutputType.empty() || GlobalUtil::EqualsNoCase(m_xmlOutputType, L"implicit");
    const BatchXmlPaths paths = XmlOutputPaths(xmlFilepathOut, allTypes);
    // Starts as true and is only ever lowered, so one failed output makes the action fail even
    // when the other was written.
    bool result = true;

    if (saveAs) {
        std::wstring xml;
        kResult produced = BatchInterchange::StoreToXml(*doc, xml);
        XmlCursor markup;
        // The produced text is loaded into a cursor before anything is saved. Text that SetDoc
        // refuses is reported as not created and never reaches Save, so the output path is not
        // touched for it.
        if (!produced.Succeeded() || !markup.SetDoc(xml)) {
            FailAction(kExportXmlScope, L"Failed to create xml file: " + paths.saveAsPath, kExitExportXmlFailed);
            result = false;
        } else if (!markup.Save(paths.saveAsPath)) {
            FailAction(kExportXmlScope, L"Failed to save xml file: " + paths.saveAsPath, kExitExportXmlFailed);
            result = false;
        }
    }
    if (implicit) {
        std::wstring error;
        // A file that was not written is a failure of the action, never a success.
        if (!BatchInterchange::DossekStoreToImplicitXml(*doc, paths.implicitPath, m_attachmentFilterType, error)) {
            // The first message names the file; the detail from the interchange follows as a
            // message of its own, and only if there is one.
            FailAction(kExportXmlScope, L"Failed to create xml file: " + paths.implicitPath, kExitExportXmlFailed);
            if (!error.empty())
                FailAction(kExportXmlScope, error, kExitExportXmlFailed);
            result = false;
        } else {
            ACTION_LOG(Log::INF, kExportXmlScope, L"XML file created successfully");
        }
    }
    return result;
}

bool CDossekApp::ProcessExportDrawingToImage()
{
    ACTION_LOG(Log::INF, kExportImageScope,
              Masked(L"Attempting to create image: " + imageFilepathOut + L" from dossek: " + dossekFilepathIn));
    // Declared outside the block below because the workbook outlives its case: DetachWorkbook
    // hands it over, this pointer takes ownership, and the case document is destroyed at the end
    // of the block, before the images are made.
    std::unique_ptr<kWrkBk> workbook;
    std::wstring error;
    {
        auto doc = std::make_unique<CDossekDoc>();
        if (!FileUtil::IsFile(FileUtil::NormalizePath(dossekFilepathIn)))
            error = L"The case file is not a regular file: " + dossekFilepathIn;
        else if (doc->LoadFromFile(dossekFilepathIn, error))
            workbook.reset(doc->DetachWorkbook());
    }
    if (!workbook) {
        // Two messages are recorded: this one names the file, the next one carries the reason that
        // the block above left in error.
        FailAction(kExportImageScope, L"Failed to load workbook from file: " + dossekFilepathIn,
                   kExitExportImageFailed);
        FailAction(kExportImageScope, error, kExitExportImageFailed);
        return false;
    }
    // The export names its images after a full path: a relative one (a script's
    // "case.png") is taken in the working folder.
    const std::wstring imagePath = ImagePathInWorkingFolder(imageFilepathOut);
    // The folder is derived from the resolved path, so it is a full path as well. The failure text
    // further down quotes the path as the user gave it.
    const std::wstring folder = FileUtil::GetParentPath(imagePath);
    if (!GetDossekDocHost().ExportDiagramsToImages(imagePath, workbook.get(), folder)) {
        FailAction(kExportImageScope, L"Failed to export the diagrams of " + dossekFilepathIn + L" as images: " +
                                          imageFilepathOut,
                   kExitExportImageFailed);
        return false;
    }
    return true;
}

bool CDossekApp::ProcessConvertDossek()
{
    ACTION_LOG(Log::INF, kConvertScope,
              Masked(L"Attempting to convert Xml file: " + xsdLinkFilepathIn + L" to dossek file: " +
                     dossekFilepathOut + L" using XSD: " + xsdLinkFilepathIn + L" and formset: " + formsetFilepathIn));
    // The case is opened through the template and not loaded into a local object, so the pointer
    // obtained here is not owned by this function and must not be deleted. A path that is not a
    // file is never handed to OpenDocumentFile.
    CDossekDocTemplate* documents = GetDossekDocTemplate();
    // The case stays open until the dispatcher closes all documents.
    CDossekDoc* doc = documents && FileUtil::IsFile(FileUtil::NormalizePath(dossekFilepathIn))
                          ? documents->OpenDocumentFile(dossekFilepathIn, false)
                          : nullptr;
    if (!doc)
        return false;
    std::wstring error;
    // The converter works on the open case itself and gets only the output, formset and XSD as
    // paths. Its error text is appended to the failure message.
    if (!BatchInterchange::Exec_ConvertDossek(*doc, dossekFilepathOut, formsetFilepathIn, xsdLinkFilepathIn, error)) {
        FailAction(kConvertScope, L"Failure occurred during dossek conversion - error is: " + error, kExitConvertFailed);
        return false;
    }
    ACTION_LOG(Log::INF, kConvertScope, L"Dossek was converted successfully");
    return true;
}

// The interchange does all the work from file paths, so no case is opened here and none has to be
// released. It shares kExitConvertFailed with ProcessConvertDossek: the exit code alone does not
// tell the two apart, the message scope in the log does.
bool CDossekApp::ProcessConvertDossekFromXml()
{
    ACTION_LOG(Log::INF, kConvertXmlScope,
              Masked(L"Attempting to convert dossek xml file: " + xmlFilepathIn + L" to dossek file: " +
                     dossekFilepathOut + L" using XSD: " + xsdLinkFilepathIn + L" and formset: " + formsetFilepathIn));
    std::wstring error;
    if (!BatchInterchange::Exec_ConvertDossekFromXml(xmlFilepathIn, dossekFilepathOut, formsetFilepathIn,
                                                     xsdLinkFilepathIn, error)) {
        FailAction(kConvertXmlScope, L"Failure occurred during dossek conversion - error is: " + error,
                   kExitConvertFailed);
        return false;
    }
    ACTION_LOG(Log::INF, kConvertXmlScope, L"dossek was converted successfully");
    return true;
}

// Settles which formset to use, then builds the case from the XML with it. The formset may come
// from the command line or from an evaluation of the XML itself.
bool CDossekApp::ProcessCreateDossekFromXml()
{
    ACTION_LOG(Log::INF, kCreateXmlScope,
              Masked(L"Attempting to load an xml file: " + xmlFilepathIn + L" and create dossek: " + dossekFilepathOut));
    std::wstring error;
    bool mobile = false;
    // The XML is evaluated when mobile is "yes" or no formset was given. If neither holds, the
    // given formset is used and mobile stays false.
    if (GlobalUtil::EqualsNoCase(m_mobile, L"yes") || formsetFilepathIn.empty()) {
        std::wstring formset, transform;
        const int status = BatchInterchange::EvaluateDossekXml(xmlFilepathIn, formset, mobile, transform, error);
        // With status 0 or 1 the formset found in the XML replaces the given one. Any other status
        // keeps what was given, so an action started with its own formset can still go on.
        if (status == 0 || status == 1)
            formsetFilepathIn = formset;
    }
    // Without a formset no attempt is made to create the case, and control falls through to the
    // failure report.
    if (!formsetFilepathIn.empty()) {
        std::wstring createError;
        if (BatchInterchange::DossekLoadFromImplicitXml(xmlFilepathIn, dossekFilepathOut, formsetFilepathIn,
                                                        createError, mobile)) {
            ACTION_LOG(Log::INF, kCreateXmlScope, L"Dossek was converted successfully");
            return true;
        }
        // An error from the evaluation does not prevent the attempt, so two texts may exist by
        // now. They are joined with the evaluation's first, since it happened first. When the
        // attempt succeeds, the evaluation's text is not reported.
        if (!createError.empty())
            error = error.empty() ? createError : error + L"\n" + createError;
    }
    FailAction(kCreateXmlScope, error.empty() ? L"Failed to create dossek from XML file: " + xmlFilepathIn : error,
               kExitCreateFromXmlFailed);
    return false;
}

// Hands the whole job to the interchange by path and opens no case here. A failure uses the same
// exit code as ProcessCreateDossekFromXml.
bool CDossekApp::ProcessCreateDossekFromMobile()
{
    ACTION_LOG(Log::INF, kCreateMobileScope,
              Masked(L"Attempting to load a mobile file: " + mobileFilepathIn + L" and create dossek: " +
                     dossekFilepathOut));
    std::wstring error;
    if (!BatchInterchange::ProcessCreateDossekFromMobile(mobileFilepathIn, dossekFilepathOut, error)) {
        FailAction(kCreateMobileScope, L"Failed to create dossek from mobile file: " + mobileFilepathIn,
                   kExitCreateFromXmlFailed);
        return false;
    }
    ACTION_LOG(Log::INF, kCreateMobileScope, L"Dossek was converted successfully");
    return true;
}

// Opens one template as a case, saves it to outPath and closes it again, so that a folder run does
// not collect open documents. A null result from opening is a failure of this template only.
bool CDossekApp::SaveOneTemplateAsDossek(const std::wstring& templatePath, const std::wstring& outPath)
{
    CDossekDocTemplate* documents = GetDossekDocTemplate();
    CDossekDoc* doc = documents ? documents->OpenDocumentFile(templatePath, false) : nullptr;
    if (!doc) {
        FailAction(kSaveTemplateScope, L"Unable to save template as dossek: " + templatePath, kExitSaveTemplateFailed);
        return false;
    }
    std::wstring error;
    // From here on the error text alone decides the outcome. A save that fails without a text gets
    // the document's own text or a fixed sentence, because an empty error would count as success
    // below.
    if (!doc->OnSaveDocToStg_FirstSave(outPath, error) && error.empty())
        error = doc->ErrorText().empty() ? L"The case was not saved." : doc->ErrorText();
    // Closed as the framework closes it, without a quit request: the run's code stands.
    doc->AutoDelete = false;
    // With AutoDelete off the object is still there after closing, and DestroyDocument can be
    // given it. Both run before the error is examined, so a failed save closes the document too.
    // The document must not be used after them, which is why its error text was copied earlier.
    doc->OnCloseDocument();
    documents->DestroyDocument(*doc);
    if (!error.empty()) {
        FailAction(kSaveTemplateScope, L"Unable to save template as dossek: " + templatePath + L"\nError: " + error,
                   kExitSaveTemplateFailed);
        return false;
    }
    return true;
}

// Accepts a folder of templates or a single one and passes each to SaveOneTemplateAsDossek.
bool CDossekApp::ProcessSaveTemplateAsDossek()
{
    // Must be a named object: the setting has to stay 1 during all the openings below, and a
    // temporary would write the old value back at the end of this statement.
    OpenTemplatesAsDossekScope asCases(m_userSettings);
    // Counts the templates saved. A failed one adds 0 and does not stop the others, but its
    // FailAction has already recorded a message and the exit code.
    int saved = 0;
    const std::wstring input = FileUtil::NormalizePath(dossekFilepathIn);
    if (FileUtil::IsDir(input)) {
        if (!FileUtil::EnsureDir(FileUtil::NormalizePath(dossekFilepathOut)))
            return false;
        for (const std::filesystem::path& file : TemplateFilesOf(dossekFilepathIn)) {
            // For a folder, the output name is the file's stem with a new extension: "Report
            // A.zkvt" is saved as "Report A.vqs" in the output folder.
            const std::wstring name = Unicode::FromUtf8Escaped(file.stem().string());
            const std::wstring out = FileUtil::JoinPath(dossekFilepathOut, name + L".vqs");
            saved += SaveOneTemplateAsDossek(Unicode::FromUtf8Escaped(file.string()), out) ? 1 : 0;
        }
    } else if (FileUtil::IsFile(input)) {
        // For a single template the output path is the file to write, whereas above it is a
        // folder.
        saved += SaveOneTemplateAsDossek(dossekFilepathIn, dossekFilepathOut) ? 1 : 0;
    } else {
        FailAction(kSaveTemplateScope, L"Unable to save template as dossek: " + dossekFilepathIn,
                   kExitSaveTemplateFailed);
    }
    // One saved template is enough for true. An empty folder saves none and gives false.
    return saved > 0;
}
