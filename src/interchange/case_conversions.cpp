/*
 * Turns XML exports, mobile archives and diagram workbooks into case files or into the contents of
 * an open document. Conversions work through temporary files: a document is stored as XML or an
 * XML file is taken as it is, a transform may rewrite it, and a loader combines the result with a
 * formset into a case file. That case is then opened in the caller's document, or its workbook is
 * moved there. Most paths load through DossekLoadFromImplicitXml, while Exec_ConvertDossekFromXml
 * builds its case with LoadConvertedCaseXml. Callers must test the returned code as well as the
 * error text, because a successful load can leave a warning in that text.
 */
#include "interchange/case_conversions.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/load_drawing_doc.h"
#include "document/marquee_scope.h"
#include "drawing/workbook.h"
#include "interchange/case_xml.h"
#include "interchange/diagram_workbook_xml.h"
#include "interchange/formset_transforms.h"
#include "interchange/mobile_archive.h"
#include "interchange/xml_reader_writer.h"
#include "interchange/xml_transform.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

// Suffix of case files (what the temporary case of an import is named with).
constexpr wchar_t kConvertedCaseSuffix[] = L"vqs";

// The fallback serves twice: as the default handed to the settings lookup, and as the result when
// the host has no user settings at all.
int64_t ConversionTempLifetime(const wchar_t* key, int64_t fallback)
{
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    return settings ? settings->GetProfileTimeSpan(L"TempFiles", key, fallback) : fallback;
}

// The mobile-compatible versions of property 39: trimmed, empty entries dropped.
std::set<std::wstring> MobileCompatibleVersions(const std::wstring& list)
{
    std::set<std::wstring> versions;
    size_t start = 0;
    // The bound includes size() so that the last entry, which no comma ends, is read too. For
    // "1.0, 1.1," the passes start at 0, 4 and 9 and yield "1.0", "1.1" after trimming, and an
    // empty piece that is dropped; start then becomes 10 and the loop ends. An empty list makes
    // one pass and gives an empty set.
    while (start <= list.size()) {
        size_t comma = list.find(L',', start);
        if (comma == std::wstring::npos)
            comma = list.size();
        std::wstring entry = GlobalUtil::Trim(std::wstring_view(list).substr(start, comma - start));
        if (!entry.empty())
            versions.insert(std::move(entry));
        start = comma + 1;
    }
    return versions;
}

// Gives empty text both for metadata that does not parse and for an absent element, so a caller
// cannot tell the two apart.
std::wstring MetadataText(const std::wstring& metadata, const wchar_t* path)
{
    XmlCursor xml;
    if (!xml.SetDoc(metadata) || !xml.FindElem(path))
        return {};
    return xml.GetData();
}

// The formset file a conversion reads: a name of the formsets folder, or a full path
// that the user gave on the command line.
std::wstring ConversionFormsetPath(const std::wstring& formsetName)
{
    // An empty name is not taken for a path and goes to the folder lookup like any relative name.
    if (!formsetName.empty() && std::filesystem::path(Unicode::ToUtf8(formsetName)).is_absolute())
        return formsetName;
    return ResolveInstalledFile(GetDossekDocHost().GetFormsetsFolder(), formsetName);
}

} // namespace

// An empty result has two meanings: errorText is set when the file could not be opened and is left
// untouched when the element is merely absent. EvaluateDossekXml relies on this difference.
std::wstring GetXmlSubDocument(const std::wstring& path, const std::wstring& elementPath, std::wstring& errorText)
{
    CXmlReader reader;
    if (!reader.Open(path)) {
        errorText = reader.GetError();
        return {};
    }
    XmlCursor& xml = reader.Doc();
    xml.ResetPos();
    if (!xml.FindElem(elementPath))
        return {};
    return xml.GetSubDoc();
}

// The checks run in a fixed order and the first that applies decides the code. formsetPath and
// fromMobile are written only once the formset has been found, and transformPath only together
// with TransformApplies. The message is filled for NoMetadata, FormsetMissing and VersionDiffers.
int EvaluateDossekXml(const std::wstring& xmlPath, std::wstring& formsetPath, int& fromMobile,
                      std::wstring& transformPath, std::wstring& message)
{
    std::wstring errorText;
    if (!GetXmlSubDocument(xmlPath, L"/Workbook/diagramList", errorText).empty())
        return XmlEvaluation::DiagramWorkbook;
    std::wstring metadata = GetXmlSubDocument(xmlPath, L"/CASE/Metadata", errorText);
    // The older check for the other root comes first; this one is tried only while errorText is
    // empty, since a file that could not be opened has no second root to offer.
    if (metadata.empty() && errorText.empty())
        metadata = GetXmlSubDocument(xmlPath, L"/DOSSEK/Metadata", errorText);
    std::wstring version, name, product;
    if (!metadata.empty() && XmlCursor(metadata).IsWellFormed()) {
        version = MetadataText(metadata, L"/Metadata/FormsetVersion");
        name = MetadataText(metadata, L"/Metadata/FormsetName");
        product = MetadataText(metadata, L"/Metadata/CreatedByProduct");
    }
    if (version.empty() || name.empty()) {
        message = GlobalUtil::FormatPlaceholders(LoadResString(5153), {std::wstring()});
        LOG_ERR(message + L" " + errorText);
        return XmlEvaluation::NoMetadata;
    }
    DossekDocHost& host = GetDossekDocHost();
    const std::optional<std::wstring> description = host.GetInstalledFormsetProperty(name, 2);
    const std::wstring candidate = ResolveInstalledFile(host.GetFormsetsFolder(), name);
    // The formset must be known to the host and also be present on disk; either one missing ends
    // the evaluation.
    if (!description || !FileUtil::FileExists(candidate)) {
        message = GlobalUtil::FormatPlaceholders(LoadResString(136), {candidate});
        LOG_ERR(message);
        return XmlEvaluation::FormsetMissing;
    }
    // A case-insensitive substring test: a product text such as "Dossek Mobile 4" gives 1, and a
    // text without "mobile" gives 0.
    fromMobile = GlobalUtil::ToLower(product).find(L"mobile") != std::wstring::npos ? 1 : 0;
    formsetPath = candidate;
    std::wstring convertTo, transform;
    // Comes before the version comparisons, so a matching transform wins even when the file's
    // version would otherwise count as Ready. A failed lookup is treated like no transform, and
    // the comparison below decides.
    if (FindFormsetTransform(name, version, convertTo, transform, fromMobile != 0).Succeeded() && !transform.empty()) {
        transformPath = transform;
        return XmlEvaluation::TransformApplies;
    }
    if (fromMobile) {
        const std::wstring compatible = host.GetInstalledFormsetProperty(name, 39).value_or(L"");
        // A mobile version has to equal one entry of the list exactly. With the list "5.1, 5.2",
        // version 5.2 is Ready and 5.3 is VersionDiffers. Desktop files are instead compared with
        // the single installed version, ignoring letter case.
        if (MobileCompatibleVersions(compatible).contains(version))
            return XmlEvaluation::Ready;
        message = GlobalUtil::FormatPlaceholders(LoadResString(144), {*description, host.GetProductName()});
        LOG_WRN(L"Mobile XML file " + xmlPath + L" is based on " + name + L" version " + version +
                L". Mobile formset versions compatible with the desktop formset are: " + compatible);
        return XmlEvaluation::VersionDiffers;
    }
    const std::wstring installed = host.GetInstalledFormsetProperty(name, 3).value_or(L"");
    if (GlobalUtil::EqualsNoCase(version, installed))
        return XmlEvaluation::Ready;
    message = GlobalUtil::FormatPlaceholders(LoadResString(40959), {*description, installed, version});
    LOG_WRN(L"Dossek XML file " + xmlPath + L" is based on " + name + L" version " + version +
            L". The version of the installed formset is: " + installed);
    return XmlEvaluation::VersionDiffers;
}

int ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& targetPath,
                                  std::wstring& errorText)
{
    std::wstring xmlPath;
    ExtractArchiveExportXml(mobilePath, xmlPath, errorText);
    // Extraction is judged by errorText rather than by a return value, so text present here skips
    // the evaluation. After it, only Ready leads on to the load; the other codes end in 0.
    if (errorText.empty()) {
        std::wstring formsetPath, transformPath;
        int fromMobile = 0;
        const int code = EvaluateDossekXml(xmlPath, formsetPath, fromMobile, transformPath, errorText);
        if (code == XmlEvaluation::Ready)
            return DossekLoadFromImplicitXml(xmlPath, targetPath, formsetPath, errorText, 0, fromMobile);
    }
    if (!errorText.empty())
        LOG_ERR(errorText);
    return 0;
}

int ProcessCreateDossekFromMobile(const std::wstring& mobilePath, const std::wstring& targetPath)
{
    std::wstring errorText;
    return ProcessCreateDossekFromMobile(mobilePath, targetPath, errorText);
}

bool Exec_ConvertXMLFileToDossek(CDossekDoc& doc, const std::wstring& xmlPath, const std::wstring& formsetPath,
                                 int fromMobile)
{
    LOG_INF(L"Xml filepath: " + xmlPath);
    DossekDocHost& host = GetDossekDocHost();
    std::wstring errorText, casePath;
    // Kept from before the open, which works on a temporary file, and put back once the path is
    // cleared, so that a title set during opening does not stay.
    const std::wstring title = doc.GetTitle();
    // Each step needs the one before it: the path is made, the loader fills that file, and the
    // document opens it. The first failure skips the rest and falls through to the error box
    // below.
    if (kAppdataPath::MakeTempFilePath(casePath, kConvertedCaseSuffix, ConversionTempLifetime(L"LifetimeHours", 14400),
                                       errorText) &&
        DossekLoadFromImplicitXml(xmlPath, casePath, formsetPath, errorText, 1, fromMobile) == 1 &&
        doc.OnOpenDocument(casePath)) {
        // Untitled: the next save asks for a name.
        doc.CDocument::SetPathName(L"", false);
        doc.SetTitle(title);
        doc.FromMobileXml = fromMobile != 0;
        // Text left over after a successful load is a warning: it is shown, but the import still
        // counts as done.
        if (!errorText.empty())
            host.DisplayWarningBox(errorText);
        return true;
    }
    if (!errorText.empty())
        host.DisplayErrorBox(errorText);
    LOG_ERR(L"Exec_ConvertXMLFileToDossek: " + errorText);
    return false;
}

int ImportXmlWithTransform(CDossekDoc& doc, const std::wstring& xmlPath, const std::wstring& formsetName,
                           const std::wstring& transformPath, int, std::wstring& errorText)
{
    std::wstring outPath;
    // The transform runs only when a path for its output exists, and the import below reads that
    // output, not the original file.
    if (!kAppdataPath::MakeTempFilePath(outPath, L"out.xml", ConversionTempLifetime(L"LifetimeMinutes", 300),
                                        errorText) ||
        !TransformXml(xmlPath, outPath, transformPath, errorText))
        return 0;
    const std::wstring formsetPath = ConversionFormsetPath(formsetName);
    return Exec_ConvertXMLFileToDossek(doc, outPath, formsetPath, 0) ? 1 : 0;
}

// Data passes from doc to "in.xml", through the transform to "out.xml", and from there into the
// case file targetPath. The document itself is only the source; callers pick up the new case from
// targetPath when the result is 1.
int Exec_ConvertDossek(CDossekDoc& doc, const std::wstring& targetPath, const std::wstring& formsetName,
                       const std::wstring& transformPath, int, std::wstring& errorText)
{
    LOG_INF(L"Target filepath: " + targetPath);
    std::wstring inPath, outPath;
    const int64_t lifetime = ConversionTempLifetime(L"LifetimeMinutes", 300);
    if (!kAppdataPath::MakeTempFilePath(inPath, L"in.xml", lifetime, errorText) ||
        !kAppdataPath::MakeTempFilePath(outPath, L"out.xml", lifetime, errorText))
        return 0;
    kWrkBk* workbook = doc.GetWorkbook();
    // A document with forms is stored as case XML, and a failure there ends the conversion with
    // the message of the result. A missing workbook takes the diagram branch as well.
    if (workbook && workbook->CountForms() > 0) {
        const kResult stored = DossekStoreToImplicitXml(doc, inPath, L"", true);
        if (stored.Failed()) {
            errorText = stored.GetMessageText();
            return 0;
        }
    } else {
        // Diagrams only: the workbook transform turns their XML into case XML.
        StoreDiagramWorkbookXml(doc, inPath, L"");
    }
    // The loader reads whichever file came last: "in.xml" when no transform is named, otherwise
    // "out.xml".
    std::wstring source = inPath;
    if (!transformPath.empty()) {
        if (!TransformXml(inPath, outPath, transformPath, errorText))
            return 0;
        source = outPath;
    }
    const std::wstring formsetPath = ConversionFormsetPath(formsetName);
    return DossekLoadFromImplicitXml(source, targetPath, formsetPath, errorText, 1, 0);
}

bool Exec_ConvertDiagramWorkbookXml(CDossekDoc& doc, const std::wstring& xmlPath, const std::wstring& formsetName,
                                    const std::wstring& transformPath, int, std::wstring& message)
{
    std::wstring outPath;
    if (!kAppdataPath::MakeTempFilePath(outPath, L"out.xml", ConversionTempLifetime(L"LifetimeMinutes", 300),
                                        message) ||
        !TransformXml(xmlPath, outPath, transformPath, message)) {
        LOG_ERR(L"The diagram workbook " + xmlPath + L" was not transformed: " + message);
        return false;
    }
    // The 0 says that the data is not from a mobile file, so the import clears FromMobileXml on
    // the document.
    return Exec_ConvertXMLFileToDossek(doc, outPath, ConversionFormsetPath(formsetName), 0);
}

bool Exec_ImportWorkbook(CDossekDoc& doc, const std::wstring& workbookPath, const std::wstring& formsetName,
                         const std::wstring& transformPath, const std::wstring& title, int, std::wstring& errorText)
{
    LOG_INF(L"BEGIN");
    // The drawing gets a document of its own. The caller's doc is not touched until its workbook
    // is replaced further down, so every failure before that leaves it as it was.
    std::unique_ptr<CDossekDoc> drawing = LoadDrawingDocFromFile(workbookPath, false, &errorText);
    if (!drawing)
        return false;
    std::wstring convertedPath;
    std::unique_ptr<kWrkBk> workbook;
    if (kAppdataPath::MakeTempFilePath(convertedPath, kConvertedCaseSuffix,
                                       ConversionTempLifetime(L"LifetimeHours", 14400), errorText) &&
        Exec_ConvertDossek(*drawing, convertedPath, formsetName, transformPath, 0, errorText) == 1)
        workbook = StgUtil::LoadWorkbookFromDossek(convertedPath, errorText);
    // One test covers three failures: no temporary path, a conversion that did not return 1, and a
    // converted case whose workbook did not load. The step that failed has left its reason in
    // errorText.
    if (!workbook) {
        LOG_ERR(L"Exec_ImportWorkbook of file " + workbookPath + L" failed with error: " + errorText);
        return false;
    }
    doc.ReplaceWorkbook(std::move(workbook));
    if (!title.empty())
        doc.SetTitle(title);
    // The name is recorded as it was passed in; a full path stays a full path.
    doc.SetDocProperty(DocPropertyId::FormsetFileName, formsetName);
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    return true;
}

bool Exec_ConvertDiagramWorkbookToDossek(
    CDossekDoc& doc,
    const std::function<bool(std::wstring& formset, std::wstring& transform, std::wstring& errorText)>& pickFormset,
    std::wstring& errorText)
{
    LOG_INF(L"Converting");
    // Guarantees a workbook for the calls below, which dereference it without a check.
    if (!doc.GetWorkbook())
        doc.ReplaceWorkbook(std::make_unique<kWrkBk>());
    // A document with forms needs no conversion, and pickFormset is not called for it.
    if (doc.GetWorkbook()->CountForms() > 0)
        return true;
    std::wstring formset, transform;
    if (!pickFormset(formset, transform, errorText))
        return false;
    std::wstring convertedPath;
    std::unique_ptr<kWrkBk> workbook;
    if (kAppdataPath::MakeTempFilePath(convertedPath, kConvertedCaseSuffix,
                                       ConversionTempLifetime(L"LifetimeHours", 14400), errorText) &&
        Exec_ConvertDossek(doc, convertedPath, formset, transform, 0, errorText) == 1)
        workbook = StgUtil::LoadWorkbookFromDossek(convertedPath, errorText);
    if (!workbook) {
        LOG_ERR(L"Exec_ConvertDiagramWorkbookToDossek failed with error: " + errorText);
        return false;
    }
    // Read before the workbook is replaced, so it describes the document as it was before the
    // conversion.
    const std::wstring templateMetadata = doc.GetSourceName();
    doc.ReplaceWorkbook(std::move(workbook));
    // The reference has to be taken after the replacement, because one to the former workbook
    // would no longer be the document's.
    kWrkBk& converted = *doc.GetWorkbook();
    CDossekDoc::ConvertLegacyToSVGDrawings(converted, templateMetadata);
    doc.SetDocProperty(DocPropertyId::FormsetFileName, formset);
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    // The new workbook is brought up to date in steps: form rows, scene labels, the recalculation
    // broadcast, and then the diagrams that depend on the forms. The first-use broadcast goes
    // last, so its receivers meet recalculated values.
    GetDossekDocHost().PrepareFormRows(doc);
    converted.RefreshSceneLabels(&doc);
    kBroadcastResources record;
    record.document = &doc;
    converted.Ntfy_Broadcast(L"RECALC", L"", record);
    converted.RefreshDiagramDependents();
    converted.Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"", record);
    return true;
}

// Works on a scratch document, not on the one the user will see. convertedPath leaves non-empty
// only after a successful conversion: it is cleared on entry and again when making the path or
// converting fails. readOnly is first written once the file has loaded and opened, so earlier
// failures leave the caller's value in place.
kResult Exec_AnalyzeDossekUpgrade(const std::wstring& path, std::wstring& convertedPath, bool& readOnly)
{
    DossekDocHost& host = GetDossekDocHost();
    convertedPath.clear();
    CDossekDoc scratch;
    kMarqueeScope busy(kCaptionOpeningDossek);
    auto showUnreadable = [&] {
        host.DisplayErrorBox(GlobalUtil::FormatPlaceholders(LoadResString(5883), {host.GetProductName(), path}));
    };
    kResult loaded = StgUtil::LoadDossekDocFromDocFile(scratch, path);
    if (loaded.Failed()) {
        loaded.Log(Log::ERR);
        showUnreadable();
        return loaded;
    }
    std::wstring errorText;
    if (!scratch.SavedDocfileOpen(path, errorText)) {
        kResult failed = KRESULT(0);
        failed.AddMessageText(errorText);
        failed.Log(Log::ERR);
        showUnreadable();
        return failed;
    }
    readOnly = scratch.QueryReadOnly();
    std::wstring convertTo, transformPath;
    const kResult lookup = FindFormsetTransformForCase(scratch, convertTo, transformPath);
    // A failed transform lookup does not stop the case from opening. It is marked read-only and a
    // fresh result is returned instead of the failed one, which is only logged. In reader mode the
    // warning box is left out.
    if (lookup.Failed()) {
        readOnly = true;
        if (!host.IsReaderMode())
            host.DisplayWarningBox(LoadResString(838));
        lookup.Log(Log::ERR);
        return kResult();
    }
    // Leaves before the attachments are loaded, so a case that needs no upgrade does not pay for
    // that step.
    if (!scratch.DossekUpgradeRequired())
        return kResult();
    LOG_INF(L"Upgrading Dossek: " + path);
    // The contents came with the load above; the attachments go along into the conversion.
    if (scratch.AttachmentWorkbooksLoad(scratch.GetRootStorage().get(), false, errorText) == 0) {
        kResult attachments = KRESULT(0);
        attachments.AddMessageText(errorText);
        attachments.Log(Log::ERR);
    }
    // The target formset is sought in three places: the property of the case's own formset master,
    // then the user setting, then the built-in name. The last also serves when there are no user
    // settings.
    std::wstring target = host.GetFormsetMasterProperty(scratch, 1);
    if (target.empty()) {
        CSettingsMgr* settings = host.GetUserSettings();
        target = settings ? settings->GetProfileStringW(L"WorkbookFormsets", L"workbook", L"Basic Diagram.zkvt")
                          : L"Basic Diagram.zkvt";
    }
    if (target.empty()) {
        kResult failed = KRESULT(0);
        failed.AddMessage(136).ReplaceArg(L"");
        failed.Log(Log::ERR);
        if (!host.IsReaderMode())
            host.DisplayErrorBox(failed.GetMessageText());
        return failed;
    }
    // Must precede the conversion, which stores this scratch workbook and therefore carries over
    // the drawings in their converted form.
    if (kWrkBk* workbook = scratch.GetWorkbook())
        CDossekDoc::ConvertLegacyToSVGDrawings(*workbook, L"");
    std::wstring pathError;
    if (!kAppdataPath::MakeTempFilePath(convertedPath, kConvertedCaseSuffix,
                                        ConversionTempLifetime(L"LifetimeHours", 14400), pathError)) {
        convertedPath.clear();
        return kResult();
    }
    // Drops any text left by the attachment load, so that a failed conversion reports its own
    // reason.
    errorText.clear();
    // On failure the path of the unfinished case is withdrawn, so the caller cannot open it, and
    // the original is marked read-only.
    if (Exec_ConvertDossek(scratch, convertedPath, target, transformPath, 0, errorText) != 1) {
        readOnly = true;
        convertedPath.clear();
        kResult failed = KRESULT(0);
        failed.AddMessageText(errorText);
        failed.Log(Log::ERR);
        if (!host.IsReaderMode())
            host.DisplayWarningBox(LoadResString(838));
        return failed;
    }
    return kResult();
}

int Exec_ConvertDossekFromXml(const std::wstring& xmlPath, const std::wstring& targetPath,
                              const std::wstring& formsetName, const std::wstring& transformPath, int,
                              std::wstring& errorText)
{
    LOG_INF(L"Target filepath: " + targetPath);
    std::wstring outPath;
    if (!kAppdataPath::MakeTempFilePath(outPath, L"out.xml", ConversionTempLifetime(L"LifetimeMinutes", 300),
                                        errorText))
        return 0;
    // Here a transform is required, whereas Exec_ConvertDossek takes an empty path to mean that
    // the XML is loaded untransformed.
    if (transformPath.empty()) {
        errorText = GlobalUtil::FormatPlaceholders(LoadResString(6820), {xmlPath, transformPath, std::wstring()});
        LOG_ERR(errorText);
        return 0;
    }
    std::error_code ec;
    // Clears whatever stands at the output path, so that an earlier file cannot be mistaken for
    // the transform's result. The error code form keeps a missing file from throwing.
    std::filesystem::remove(std::filesystem::path(Unicode::ToUtf8(outPath)), ec);
    if (!TransformXml(xmlPath, outPath, transformPath, errorText))
        return 0;
    return LoadConvertedCaseXml(outPath, targetPath, ConversionFormsetPath(formsetName), errorText);
}

// Builds the case in memory and saves it once at the end. The formset is loaded into a master
// document, the children of the XML root fill the new document, the rows and calculations are
// brought up to date, and the result is written to targetPath. A return of 1 can still come with
// text in errorText.
int LoadConvertedCaseXml(const std::wstring& xmlPath, const std::wstring& targetPath, const std::wstring& formsetPath,
                         std::wstring& errorText)
{
    DossekDocHost& host = GetDossekDocHost();
    // Declared outside the try block, so the new document outlives the unwinding of an exception,
    // whereas the master does not.
    CaseDocHolder holder{std::make_unique<CDossekDoc>()};
    CDossekDoc& doc = *holder.doc;
    try {
        CDossekDoc master;
        std::wstring loadError;
        if (formsetPath.empty() || !master.LoadFromFile(formsetPath, loadError)) {
            errorText = loadError.empty() ? GlobalUtil::FormatPlaceholders(LoadResString(5195), {formsetPath}) : loadError;
            LOG_ERR(errorText);
            return 0;
        }
        bool pendingReady = false;
        std::wstring pendingError;
        // Prepares the pending file on first need and remembers success, so later calls return at
        // once. It is called after the forms, before the attachments and once more before the
        // save; that last call serves a file with neither element. A failure replaces the text in
        // errorText and ends the conversion.
        auto preparePending = [&]() {
            if (!pendingReady)
                pendingReady = doc.PreparePendingFile(pendingError);
            if (!pendingReady)
                errorText = pendingError;
            return pendingReady;
        };
        std::wstring attachmentError;
        {
            CXmlReader reader;
            if (!reader.Open(xmlPath)) {
                if (errorText.empty())
                    errorText = L"Unable to open xml: " + xmlPath;
                LOG_ERR(errorText);
                return 0;
            }
            XmlCursor& xml = reader.Doc();
            doc.SetDocPropertyInt(22, DocType_Case);
            doc.SetDocProperty(1, master.GetDocProperty(1));
            if (FindCaseRoot(xml, master.GetDocProperty(5))) {
                kBroadcastResources context;
                context.document = &doc;
                // Steps into the root so that the loop visits its direct children one after
                // another; OutOfElem below is the counterpart.
                xml.IntoElem();
                while (xml.FindElem()) {
                    const std::wstring tag = xml.GetTagName();
                    if (tag == L"LatentData") {
                        if (const std::wstring latent = GlobalUtil::Trim(xml.GetSubDoc()); !latent.empty())
                            doc.SetDocProperty(32, latent);
                    } else if (tag == L"FormGroupList") {
                        std::wstring formsError;
                        LoadFormGroupListFromImplicitXml(*doc.GetWorkbook(), xml, master, context, formsError,
                                                         reader.Options);
                        // What was read stays; the reason goes with the result.
                        if (!formsError.empty()) {
                            LOG_ERR(formsError);
                            if (errorText.empty())
                                errorText = formsError;
                        }
                        if (!preparePending())
                            return 0;
                    } else if (tag == L"attachmentList") {
                        if (!preparePending())
                            return 0;
                        // The map lives only in this branch, so context.guidMap is set back to
                        // null before the branch ends. Otherwise a form list read later would
                        // receive a dangling pointer.
                        std::map<std::wstring, std::wstring> guidMap;
                        context.guidMap = &guidMap;
                        LoadAttachmentListFromImplicitXml(doc, xml, context, attachmentError);
                        // Tells the workbook about replaced attachment identifiers while the
                        // context still points to the map. With no replacements there is nothing
                        // to announce.
                        if (!guidMap.empty())
                            doc.GetWorkbook()->Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsAttachReplaced), L"",
                                                              context);
                        context.guidMap = nullptr;
                    }
                }
                xml.OutOfElem();
            } else {
                // Saving an empty case here would report a conversion that lost everything as done.
                errorText = L"The specified file does not appear to be valid Dossek Xml: " + xmlPath;
                LOG_FTL(errorText);
                return 0;
            }
        }
        if (!preparePending())
            return 0;
        // Rows, recalculation and formset synchronisation come before the save, so that the
        // written case contains their results.
        host.PrepareFormRows(doc);
        kBroadcastResources record;
        record.document = &doc;
        doc.GetWorkbook()->Ntfy_Broadcast(std::wstring(BroadcastCode::Recalc), L"", record);
        host.SyncFormset(doc, 3);
        // symlink_status does not follow links, so even a link that leads nowhere counts as an
        // existing target and is kept when the save fails.
        const std::filesystem::path target(Unicode::ToUtf8(targetPath));
        std::error_code ec;
        // Only a file this save put there is removed on failure, never one that was there.
        const bool targetExisted = std::filesystem::exists(std::filesystem::symlink_status(target, ec));
        std::wstring saveError;
        if (!doc.OnSaveDocToStg_FirstSave(targetPath, saveError)) {
            errorText = saveError.empty() ? GlobalUtil::FormatPlaceholders(LoadResString(5195), {targetPath}) : saveError;
            LOG_ERR(errorText);
            if (!targetExisted && std::filesystem::is_regular_file(std::filesystem::symlink_status(target, ec)))
                std::filesystem::remove(target, ec);
            return 0;
        }
        // Only one text is handed back with a success: a form error already held in errorText
        // comes first, then an attachment error, then whatever the save reported.
        if (errorText.empty())
            errorText = !attachmentError.empty() ? attachmentError : saveError;
        doc.AutoDelete = false;  // the document stays ours after closing
        doc.OnCloseDocument();
        return 1;
    } catch (const std::exception& e) {
        return CaseXmlReadFailed(e, xmlPath, errorText);
    }
}
