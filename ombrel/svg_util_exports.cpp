// The file and folder converters: one line on stderr per event (each text written as
// it stands), integer codes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/storage_util.h"
#include "ombrel/svg_post_processor.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/svg_writer.h"
#include "core/fs_path.h"

namespace {

// Adds no line end, so callers put "\n" into the text where they want one. The bytes are written
// by length, not up to a null character.
void BatchLine(const std::wstring& text)
{
    const std::string utf8 = Unicode::ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

// Works one wchar_t at a time, so the length stays the same; used for comparing names and
// extensions, not for building paths.
std::wstring BatchLower(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

// With the filesystem "/" operator an absolute name replaces the folder: "/in" joined with
// "/a.kmw" is "/a.kmw". Names from a symbol list therefore go through BatchListedName first.
std::wstring BatchJoin(const std::wstring& folder, const std::wstring& name)
{
    return FileUtil::FromFsPath(FileUtil::FsPathOf(folder) / FileUtil::FsPathOf(name));
}

// Drops the folders and the last extension: "sub/a.b.kmw" gives "a.b".
std::wstring BatchStem(const std::wstring& path) { return FileUtil::FromFsPath(FileUtil::FsPathOf(path).stem()); }

// A file name from a symbol list, relative to its folder: "\" separates folders too, and
// leading separators do not leave the folder.
std::wstring BatchListedName(const std::wstring& name)
{
    std::wstring relative = FileUtil::NormalizePath(name);
    const size_t first = relative.find_first_not_of(L'/');
    // "/sub/a.kmw" loses one character and becomes "sub/a.kmw". An empty name, or one made of
    // separators alone, has no first other character and ends up empty, which callers must expect.
    relative.erase(0, first == std::wstring::npos ? relative.size() : first);
    return relative;
}

// A path exists when something is there, whether or not it can be read.
bool BatchExists(const std::wstring& path)
{
    // The error code overload reports failure through ec instead of throwing. Links are followed,
    // so a link whose target is gone counts as absent.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(FileUtil::FsPathOf(path), ec);
}

// Deletes the target when it is a file; a folder of that name stays.
void BatchDeleteFile(const std::wstring& path)
{
    std::error_code ec;
    const std::filesystem::path target = FileUtil::FsPathOf(path);
    // The folder check is needed because remove would also delete an empty folder. symlink_status
    // looks at the link itself, so a link to a folder is removed while the folder behind it stays.
    // A missing target or a failed removal passes silently.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(target, ec)))
        std::filesystem::remove(target, ec);
}

// An empty file is a success with no bytes. On false the vector is left as the caller passed it.
bool BatchReadFile(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    // On Linux a folder can be opened as a stream, so the type is tested before opening.
    // PrepareShapeMetrics relies on this to pass over subfolders.
    if (!std::filesystem::is_regular_file(FileUtil::FsPathOf(path), ec))
        return false;
    std::ifstream in(FileUtil::FsPathOf(path), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The folder's entries sorted by name (directory order is not stable on Linux).
std::vector<std::filesystem::path> BatchEntries(const std::wstring& folder)
{
    // A folder that can't be opened gives an empty list, and an error midway ends the listing with
    // the entries found so far; neither throws.
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(FileUtil::FsPathOf(folder), ec), end; !ec && it != end;
         it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Returns 0 or 120. Loading, finding the diagram and writing the SVG are tried in that order, and
// the first step that fails decides the text of the single line logged at the end.
int ConvertLegacyFileWithOptions(const std::wstring& source, const std::wstring& target, const SvgOptionMap& options)
{
    std::wstring error;
    int code = 0;
    auto doc = CreateMerrowindDoc();
    const ombrel::kResult loaded = StorageUtil::LoadDocumentFromFile(*doc, source);
    if (!loaded.ok) {
        error = L"Dossek load failed: " + loaded.message;
        code = 120;
    } else if (kDrawing* diagram = OmbrelConversion::FindDiagramToConvert(*doc); !diagram) {
        // The error text stays empty here, so the logged line ends after the dash.
        code = 120;
    } else {
        XmlCursor markup;
        // A diagram that already carries its SVG is written from that text, and the options then
        // have no effect; otherwise the drawing is converted with them.
        const std::wstring svg = diagram->GetDiagramSvg().empty()
                                     ? OmbrelConversion::ConvertDrawing(*diagram, *doc, options, true)
                                     : diagram->GetDiagramSvg();
        // The text has to parse before Save is tried, so nothing is written to the target when
        // SetDoc rejects it. In both cases the cursor holds the message.
        if (!markup.SetDoc(svg) || !markup.Save(target)) {
            error = markup.GetResult();
            code = 120;
        }
    }
    if (code != 0)
        BatchLine(L"Error converting legacy file " + source + L" - " + error);
    return code;
}

// Converts the matching entries in name order and stops at the first failure, returning its code.
// A folder with nothing to convert gives 0.
int ConvertLegacyFolderWithOptions(const std::wstring& sourceFolder, const std::wstring& targetFolder,
                                   const SvgOptionMap& options)
{
    const auto start = std::chrono::steady_clock::now();
    // The dots on both sides make the search match whole extensions: ".qlp" is looked up as
    // ".qlp.", which is not found inside ".qlpt.".
    static const std::wstring kExtensions = L".kmw.vqs.txt.wvq.qlm.xjq.qlpt.";
    const std::vector<std::filesystem::path> entries = BatchEntries(sourceFolder);
    // A template wins over a diagram of the same name: the names of the entries whose
    // extension is ".qlpt" in any case (folders too), without that extension.
    std::set<std::filesystem::path> templates;
    for (const std::filesystem::path& entry : entries)
        if (BatchLower(FileUtil::FromFsPath(entry.extension())) == L".qlpt")
            templates.insert(std::filesystem::path(entry).replace_extension());
    std::vector<std::wstring> paths;
    for (const std::filesystem::path& entry : entries) {
        const std::wstring ext = BatchLower(FileUtil::FromFsPath(entry.extension()));
        // An entry without an extension has to leave here, since substr(1) throws on an empty
        // string.
        if (ext.size() < 2)
            continue;
        if (kExtensions.find(L"." + ext.substr(1) + L".") == std::wstring::npos)
            continue;
        // With "a.qlpt" and "a.kmw" in the folder, the set holds "a" and "a.kmw" is skipped; both
        // would otherwise go to the same "a.svg". The name in front of the extension is compared
        // with its case.
        if (ext != L".qlpt" && templates.count(std::filesystem::path(entry).replace_extension()))
            continue;
        paths.push_back(FileUtil::FromFsPath(entry));
    }
    int code = 0;
    for (const std::wstring& path : paths) {
        code = ConvertLegacyFileWithOptions(path, BatchJoin(targetFolder, BatchStem(path) + L".svg"), options);
        if (code != 0)
            break;
    }
    // Measured after the loop, so the time is also reported when a failure ended the run early.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[64];
    std::snprintf(line, sizeof line, "Ellapsed time (seconds) = %f ", seconds);
    BatchLine(Unicode::FromUtf8(line));
    return code;
}

// A null or empty group leaves the templateGroup key out altogether instead of storing an empty
// value.
SvgOptionMap TemplateOptions(const wchar_t* group)
{
    SvgOptionMap options{{L"ensureMinStrokeWidth", L"true"}, {L"insertDmgTmlMatadata", L"true"}};
    if (group && *group)
        options[L"templateGroup"] = group;
    return options;
}

// The exported functions receive raw pointers, and building a std::wstring from null is undefined,
// so null becomes an empty string here.
std::wstring BatchArg(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// The text as a comment's content: as it stands, only a "--" split and a final "-" kept
// off the comment's end.
std::wstring BatchCommentText(std::wstring text)
{
    // XML allows neither "--" inside a comment nor "-" right before its end. "---" first becomes
    // "- --", then "- - -", and the last step adds a space after the final dash. Searching again
    // from the same position catches runs of dashes.
    for (size_t at = text.find(L"--"); at != std::wstring::npos; at = text.find(L"--", at))
        text.insert(at + 1, 1, L' ');
    if (!text.empty() && text.back() == L'-')
        text += L' ';
    return text;
}

// Turns one legacy symbol into an SVG file: it builds the symbol and thumbnail shapes from the
// first scene, empties that scene, puts the shapes back on fresh layers and writes it out. Returns
// 0, or 150 for a missing source, 100 when no symbol could be made and 110 when saving fails.
int ConvertLegacySymbolFile(const std::wstring& source, const std::wstring& target)
{
    if (!BatchExists(source)) {
        BatchLine(L"\t\tError: Symbol source file not found: " + source + L"\n");
        return 150;
    }
    auto doc = CreateMerrowindDoc();
    std::vector<uint8_t> bytes;
    std::wstring message;
    std::unique_ptr<kShape> symbol, thumbnail;
    kDrawing* scene = nullptr;
    // An unreadable source leaves both the message and the symbol empty, so it ends in the 100
    // branch below without a reason in the text.
    if (BatchReadFile(source, bytes)) {
        if (LoadLegacyDocumentFromFile(*doc, bytes, source, message)) {
            scene = doc->GetWorkbook()->GetSceneAt(0);
            if (scene) {
                kBroadcastResources record;
                record.document = doc.get();
                record.workbook = doc->GetWorkbook();
                SvgOptionMap none;
                // Has to come before the two shapes are built, so that they are made from the
                // prepared scene.
                scene->Dgm_PrepareForSvg(record, none);
                symbol.reset(scene->CreateSymbolShape(scene->GetScale()));
                // The thumbnail is taken while its layer still exists, since the layers are
                // deleted further down. A registered builder goes before the layer's own method; a
                // symbol without this layer just has no thumbnail.
                if (kLayer* thumb = scene->FindLayer(L"Thumbnail"))
                    thumbnail = kDrawing::GetSymbolShapeBuilder()
                                    ? kDrawing::GetSymbolShapeBuilder()(*thumb, scene->GetScale(), *scene)
                                    : thumb->BuildSymbolShape(scene->GetScale(), *scene);
            }
        } else {
            BatchLine(L"     Error: failed to load symbol: " + message + L"\n");
        }
    }
    // Catches an unreadable file, a failed load, a document without scenes and a shape that could
    // not be built. After a failed load this is the second line logged.
    if (!symbol || !scene) {
        BatchLine(L"     Error: failed to create symbol " + BatchStem(source) +
                  (message.empty() ? std::wstring() : L" - " + message) + L"\n");
        return 100;
    }
    symbol->SetProperty(9, FileUtil::FromFsPath(FileUtil::FsPathOf(source).filename()));
    // The names are collected into a separate list first, because deleting layers while walking
    // the scene's own list would change it underfoot. The shapes built above are held outside the
    // scene meanwhile.
    for (const std::wstring& name : [&] {
             std::vector<std::wstring> names;
             scene->GetLayerNames(names);
             return names;
         }())
        scene->DeleteLayer(name);
    kLayer* layer = scene->AddLayer(L"Symbol");
    symbol->InheritStyle(layer->GetStyle());
    symbol->Exec_FlagSet(1, 8192, false);
    // release ends this function's ownership, so the shape must not be deleted here afterwards.
    // The flag and style calls come before it because symbol is null from then on.
    layer->GetShapes().AddTail(symbol.release());
    if (thumbnail) {
        kLayer* thumbLayer = scene->AddLayer(L"Thumbnail");
        thumbnail->InheritStyle(thumbLayer->GetStyle());
        thumbLayer->GetShapes().AddTail(thumbnail.release());
    }
    // Holds plain pointers into doc, including the address of the scene's scale, so doc has to
    // outlive the writing.
    ShapePathContext state;
    state.document = doc.get();
    state.workbook = doc->GetWorkbook();
    state.drawing = scene;
    state.scale = &scene->GetScale();
    state.productVersion = OmbrelGlobals::ProductVersion();
    XmlCursor markup;
    SvgOptionMap none;
    SvgWriter writer(markup, none);
    scene->Dgm_WriteSvgDocument(writer, state, true);
    // Must run between writing and saving: the writer's world units are brought to editor units
    // here, so that 635 becomes 10.
    SvgPostProcessor::Run(markup);
    if (!markup.Save(target)) {
        BatchLine(L"   Error: failed to save svg for " + target + L", CMarkup message is " + markup.GetResult() + L"\n");
        return 110;
    }
    return 0;
}

// An SVG source is copied byte for byte and does not pass through SvgPostProcessor. Returns 0 or
// 130.
int CopySvgSymbol(const std::wstring& source, const std::wstring& target)
{
    std::error_code ec;
    std::filesystem::copy_file(FileUtil::FsPathOf(source), FileUtil::FsPathOf(target),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        BatchLine(L"   Error: failed to copy SVG symbol " + source + L", system message is " +
                  StorageUtil::LastErrorText(L"SvgUtil::CopySvgSymbol", ec.value()) + L"\n");
        return 130;
    }
    return 0;
}

// Runs an export's body under the shared call lock and turns an exception thrown by it into a log
// line and the onFailure value. The lock is a plain std::mutex, so a body must not call another
// function that uses BatchGuarded, or it would lock the same mutex twice. For that reason the
// bodies share the helpers above rather than calling each other's exports.
template <class Body>
auto BatchGuarded(Body&& body, decltype(body()) onFailure)
{
    std::lock_guard<std::mutex> hold(OmbrelGlobals::CallLock());
    OmbrelGlobals::EnsureStarted();
    try {
        return body();
    } catch (const std::exception& e) {
        BatchLine(L"Error: " + Unicode::FromUtf8(e.what()) + L"\n");
    } catch (...) {
        BatchLine(L"Error: unexpected failure\n");
    }
    return onFailure;
}

} // namespace

// An exception gives 120, the same code as a failed load or save, so callers can't tell them apart
// by number.
int SvgUtil::ConvertLegacyFileToSvg(const wchar_t* source, const wchar_t* target)
{
    return BatchGuarded(
        [&] {
            return ConvertLegacyFileWithOptions(BatchArg(source), BatchArg(target),
                                                {{L"legacyIsect", L"true"}, {L"ensureMinStrokeWidth", L"true"}});
        },
        120);
}

int SvgUtil::ConvertLegacyFolderToSvg(const wchar_t* sourceFolder, const wchar_t* targetFolder)
{
    return BatchGuarded(
        [&] {
            return ConvertLegacyFolderWithOptions(BatchArg(sourceFolder), BatchArg(targetFolder),
                                                  {{L"legacyIsect", L"true"}, {L"ensureMinStrokeWidth", L"true"}});
        },
        120);
}

// Differs from the plain file conversion in its options alone: legacyIsect is absent, and the
// template keys are added.
int SvgUtil::ConverLegacyTemplateToSvgTemplate(const wchar_t* source, const wchar_t* target,
                                               const wchar_t* templateGroup)
{
    return BatchGuarded(
        [&] { return ConvertLegacyFileWithOptions(BatchArg(source), BatchArg(target), TemplateOptions(templateGroup)); },
        120);
}

int SvgUtil::ConvertLegacyTemplatesToSvg(const wchar_t* sourceFolder, const wchar_t* targetFolder,
                                         const wchar_t* templateGroup)
{
    return BatchGuarded(
        [&] {
            return ConvertLegacyFolderWithOptions(BatchArg(sourceFolder), BatchArg(targetFolder),
                                                  TemplateOptions(templateGroup));
        },
        120);
}

// Goes on after a failed symbol, unlike the folder converter, and returns the code of the last
// failure, or 0. A list that can't be loaded is logged and gives 0; an exception ends the run with
// 100.
int SvgUtil::ConvertLegacySymbolsToSvg(const wchar_t* sourceFolder, const wchar_t* targetFolder,
                                       const wchar_t* symbolList)
{
    return BatchGuarded(
        [&] {
            BatchLine(L"Running ConvertLegacySymbolsToSvg\n");
            XmlCursor list;
            if (!list.Load(BatchArg(symbolList)) || !list.IsWellFormed()) {
                BatchLine(L"ConvertLegacySymbolsToSvg - Error loading: " + BatchArg(symbolList));
                return 0;
            }
            int result = 0;
            while (list.FindElem(L"//Symbol")) {
                list.IntoElem();
                std::wstring name;
                if (list.FindElem(L"Filename"))
                    name = list.GetData();
                bool legacy = false;
                if (list.FindElem(L"Legacy"))
                    legacy = list.GetData() == L"1";
                // Steps back to the Symbol element before the first continue, so that the next
                // search moves on from there.
                list.OutOfElem();
                if (legacy)
                    continue;
                const std::wstring listed = BatchListedName(name);
                std::wstring stem = BatchStem(listed);
                // Spaces are trimmed for the target name alone: " a .kmw" is read under that name
                // and written as "a.svg".
                while (!stem.empty() && stem.front() == L' ')
                    stem.erase(stem.begin());
                while (!stem.empty() && stem.back() == L' ')
                    stem.pop_back();
                // An empty or blank Filename would otherwise produce a target named ".svg".
                if (stem.empty())
                    continue;
                // Subfolders are dropped here but kept for the source: "sub/a.kmw" is read from
                // sub and written as "a.svg" directly in the target folder. Names that differ by
                // folder alone therefore share a target.
                const std::wstring target = BatchJoin(BatchArg(targetFolder), stem + L".svg");
                // Removed before the conversion, so a symbol that fails does not leave an earlier
                // result behind.
                BatchDeleteFile(target);
                std::wstring ext = FileUtil::FromFsPath(FileUtil::FsPathOf(listed).extension());
                const std::wstring source = BatchJoin(BatchArg(sourceFolder), listed);
                const int code = BatchLower(ext) == L".svg" ? CopySvgSymbol(source, target)
                                                             : ConvertLegacySymbolFile(source, target);
                if (code != 0)
                    result = code;
            }
            return result;
        },
        100);
}

// Copies listed symbols, still as legacy documents, into the "svg" folder under targetRoot and
// removes their "Drag Image" layer. Problems with single symbols are passed over or logged, and
// the result is 0 in those cases too.
int SvgUtil::CloneLegacySymbols(const wchar_t* sourceFolder, const wchar_t* targetRoot, const wchar_t* symbolList,
                                const wchar_t* excludeList)
{
    return BatchGuarded(
        [&] {
            const std::wstring cloneFolder = BatchJoin(BatchArg(targetRoot), L"svg");
            std::set<std::wstring> excluded;
            XmlCursor exclusions;
            // The exclusion list is optional: if it can't be loaded, the set stays empty. The
            // element must sit directly under the root, whatever the root is called.
            if (exclusions.Load(BatchArg(excludeList)) && exclusions.FindElem(L"/*/SymbolExcludeList")) {
                exclusions.IntoElem();
                while (exclusions.FindElem(L"SymbolPath"))
                    excluded.insert(exclusions.GetData());
            }
            XmlCursor list;
            if (!list.Load(BatchArg(symbolList)) || !list.IsWellFormed())
                return 0;
            while (list.FindElem(L"//Symbol")) {
                list.IntoElem();
                std::wstring name;
                if (list.FindElem(L"Filename"))
                    name = list.GetData();
                const std::wstring listed = BatchListedName(name);
                const std::wstring target = BatchJoin(cloneFolder, FileUtil::FromFsPath(FileUtil::FsPathOf(listed).filename()));
                // Comes before the exclusion test, so an earlier clone of a symbol that is now
                // excluded disappears too. With an empty Filename the target is the clone folder
                // itself, which BatchDeleteFile leaves in place.
                BatchDeleteFile(target);
                bool cancelled = false;
                // Starts again at the first child, so SymbolPathList is found whether it stands
                // before or after Filename.
                list.ResetMainPos();
                if (list.FindElem(L"SymbolPathList")) {
                    list.IntoElem();
                    while (list.FindElem(L"SymbolPath")) {
                        const std::wstring path = list.GetData();
                        // The prefix has ten characters and is compared in lower case, so
                        // "KMW\System\x" is cancelled; substr also accepts shorter paths. Entries
                        // of the exclusion set must match the path exactly, case included.
                        if (BatchLower(path.substr(0, 10)) == L"kmw\\system" || excluded.count(path))
                            cancelled = true;
                    }
                    list.OutOfElem();
                }
                // Both levels are left before the continue, as the next search for a Symbol starts
                // from here.
                list.OutOfElem();
                if (cancelled)
                    continue;
                BatchLine(L"Processing symbol " + name + L"\n");
                std::vector<uint8_t> bytes;
                if (!BatchReadFile(BatchJoin(BatchArg(sourceFolder), listed), bytes))
                    continue;
                auto doc = CreateMerrowindDoc();
                std::wstring message;
                LoadLegacyDocumentFromFile(*doc, bytes, name, message);
                kDrawing* scene = doc->GetWorkbook()->GetSceneAt(0);
                if (!scene) {
                    BatchLine(L"      Error: failed to read symbol " + target + L"\n");
                    continue;
                }
                if (scene->DeleteLayer(L"Drag Image"))
                    BatchLine(L"     deleted layer\n");
                std::error_code ec;
                // Made just before saving, so the folder is not created when no symbol gets this
                // far. Repeating the call on an existing folder does nothing.
                std::filesystem::create_directories(FileUtil::FsPathOf(cloneFolder), ec);
                SaveLegacyDocumentToFile(*doc, target, message);
            }
            return 0;
        },
        0);
}

// Sends GET_SHAPE_METRICS to the scenes of each readable document in the folder and saves one
// report at the end. A file that fails to load is logged and passed over.
void SvgUtil::PrepareShapeMetrics(const wchar_t* sourceFolder, const wchar_t* reportFile)
{
    BatchGuarded(
        [&] {
            BatchLine(L"Gathering shape metrics on files in folder " + BatchArg(sourceFolder) + L"\n");
            BatchLine(L"  writing results to " + BatchArg(reportFile) + L"\n");
            char stamp[128] = {};
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            // After a failure the buffer's content can't be relied on, so it is cut to an empty
            // string and the comment in the report has no time.
            if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local) == 0)
                stamp[0] = '\0';
            XmlCursor report;
            report.SetDoc(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--Created: " + Unicode::FromUtf8(stamp) +
                          L"-->\r\n<!--Input folder: " + BatchCommentText(BatchArg(sourceFolder)) +
                          L"-->\r\n<kmwshapemetrics/>");
            // Puts the cursor on the root element before the broadcasts receive the report.
            report.FindElem(L"kmwshapemetrics");
            for (const std::filesystem::path& entry : BatchEntries(BatchArg(sourceFolder))) {
                std::vector<uint8_t> bytes;
                if (!BatchReadFile(FileUtil::FromFsPath(entry), bytes))
                    continue;
                auto doc = CreateMerrowindDoc();
                std::wstring message;
                if (!LoadLegacyDocumentFromFile(*doc, bytes, FileUtil::FromFsPath(entry), message)) {
                    BatchLine(L"Error: " + message + L"\n");
                    continue;
                }
                kDrawing* first = doc->GetWorkbook()->GetSceneAt(0);
                // The first scene alone decides whether the file is an icon, and its name is
                // compared without case.
                if (first && BatchLower(first->GetName()) == L"icondrawing") {
                    BatchLine(L"   icon file - skipping " + FileUtil::FromFsPath(entry.filename()) + L"\n");
                    continue;
                }
                kBroadcastResources record;
                record.document = doc.get();
                record.workbook = doc->GetWorkbook();
                // The broadcast reaches the report through this pointer, so the same cursor
                // gathers the results of the whole folder.
                record.issues = &report;
                for (kDrawing* scene : doc->GetWorkbook()->GetScenes())
                    scene->Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
            }
            // Reached after the whole folder is done; an exception on the way means that no report
            // is saved.
            report.Save(BatchArg(reportFile));
            // BatchGuarded needs a body with a value, since its onFailure parameter has the body's
            // type and can't be void.
            return 0;
        },
        0);
}
