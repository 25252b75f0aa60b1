/*
 * Runs one presentation from command line to saved file. Main splits the command line, sets up the
 * log, reads the control file into a snapshot and gets an engine from the installed factory;
 * ControlReader then fills the builder and the template list, and the engine opens the first
 * usable template and inserts the others behind it. Early exits show their own box or none and
 * return 1, while later errors are thrown to one failure path at the end. The factory must be
 * installed before Main runs, and the form items must be read before the templates are looked up.
 */
#include "parvex/driver/main_sequence.h"

#include "parvex/builder/form_item_info.h"
#include "parvex/driver/control_file.h"
#include "parvex/driver/error_class.h"
#include "parvex/driver/main_module.h"
#include "parvex/driver/presentation_engine.h"
#include "parvex/driver/vb.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/fs_path.h"
#include "core/private_profile.h"
#include "core/text_util.h"

namespace fs = std::filesystem;

namespace parvex {

namespace {

// The factory lives in a function-local static, built on first use, so an install during the
// start-up of another source file already finds it constructed.
PresentationEngineFactory& EngineFactory()
{
    static PresentationEngineFactory factory;
    return factory;
}

// Empty parts are kept, and there is one part more than there are separators: "a||b" gives "a", ""
// and "b", and an empty text gives one empty part.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t sep)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::wstring::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::string U8(const std::wstring& s) { return GlobalUtil::ToUtf8(s); }

// Ends the run through the failure path.
struct FailurePath {
    // The struct is not derived from std::exception, so handlers that pass over engine errors let
    // it through. This text is shown in the box but not logged.
    std::wstring text;
};

} // namespace

// An empty factory is allowed and makes Main report that the engine could not be started.
void InstallPresentationEngine(PresentationEngineFactory factory) { EngineFactory() = std::move(factory); }
const PresentationEngineFactory& InstalledPresentationEngine() { return EngineFactory(); }

std::wstring JoinArguments(int argc, char** argv)
{
    std::wstring out;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            out += L' ';
        out += GlobalUtil::FromUtf8(argv[i]);
    }
    return out;
}

// Either separator ends a folder, so "..\..\A.ppt" becomes "A.ppt" and the lookup stays in the
// templates folder.
std::wstring BareName(std::wstring_view name)
{
    const size_t at = name.find_last_of(L"\\/");
    return std::wstring(at == std::wstring_view::npos ? name : name.substr(at + 1));
}

std::wstring FindFileAnyCase(const std::wstring& folder, const std::wstring& name)
{
    if (name.empty())
        return {};
    // With an error code, a missing or unreadable folder ends the scan and yields an empty result
    // instead of an exception.
    std::error_code ec;
    const fs::path dir = FileUtil::ToFsPath(folder);
    const fs::path exact = dir / U8(name);
    if (fs::is_regular_file(exact, ec))
        return GlobalUtil::FromUtf8(exact.string());
    // Reached when the exact spelling is absent. Directory order is unspecified, so of two files
    // that differ just in letter case either may be returned.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (GlobalUtil::EqualsNoCase(GlobalUtil::FromUtf8(it->path().filename().string()), name) &&
            it->is_regular_file(ec))
            return GlobalUtil::FromUtf8(it->path().string());
    }
    return {};
}

int16_t CountValue(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos)
        return 0;
    text = text.substr(first, text.find_last_not_of(L" \t") + 1 - first);
    size_t i = text[0] == L'-' || text[0] == L'+' ? 1 : 0;
    if (i == text.size())
        return 0;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return 0;
        // The cap keeps long digit strings from overflowing: "99999999999" stops at 100000, which
        // is outside the 16-bit range and so yields 0.
        value = std::min(value * 10 + (text[i] - L'0'), 100000L);
    }
    if (text[0] == L'-')
        value = -value;
    return value < -32768 || value > 32767 ? 0 : int16_t(value);
}

// Takes "output|control|templates", the last part being optional and replaced by the program
// folder when absent or empty.
int Main(const std::wstring& commandLine, const MainEnvironment& env)
{
    // 1.
    FormItemInfoCls builder;
    builder.programName = env.executableName;
    ErrorClass log;
    log.AppVersion = env.version;
    const MessageBoxFn box = env.messageBox ? env.messageBox : MessageBoxFn(HeadlessMessageBox);

    // 2.
    const auto parts = Split(commandLine, L'|');
    // Ends before the log is set up, so there is neither a file nor a box.
    if (parts.size() < 2)
        return 1;
    std::wstring outputPath = parts[0];
    const std::wstring controlPath = parts[1];

    // 3.
    const std::wstring templatesFolder = parts.size() > 2 && !parts[2].empty() ? parts[2] : env.programFolder;
    builder.SetTemplatePath(templatesFolder);

    // 4.
    log.LogFilePath = U8(FolderOfPath(controlPath));
    // For "/x/job.ini" the log is "/x/tmp_job.log". Path and name must be set before CreateHeader,
    // which writes at once.
    log.LogFileName = "tmp_" + U8(BaseNameOfPath(controlPath)) + ".log";
    log.CurrentIniFile = U8(controlPath);
    log.CreateHeader();

    // 5. The control file is read once; a missing or unreadable one yields defaults.
    PrivateProfileSnapshot control;
    control.Load(controlPath);
    auto count = [&](const wchar_t* section, const wchar_t* key) -> int16_t {
        return CountValue(control.Get(section, key, L"0"));
    };
    ControlCounts counts;
    counts.diagrams = count(L"counts", L"diagrams");
    counts.photos = count(L"counts", L"photos");
    counts.videos = count(L"counts", L"videos");
    counts.formItems = count(L"FormText", L"ItemCount");
    counts.customImages = count(L"counts", L"customImages");
    const std::wstring stringFile = control.Get(L"HostApp", L"StringFile", L"");
    outputPath = control.Get(L"HostApp", L"PPPFileName", outputPath);

    // 6.
    builder.SetLangIni(stringFile);
    if (stringFile.empty())
        log.LogProcessError("No language control file found. ");
    auto text = [&](const wchar_t* key, const wchar_t* def) { return builder.LangText(key, def); };

    // 7.
    if (counts.formItems == 0 && counts.photos == 0 && counts.diagrams == 0) {
        // Videos and custom images are not asked about, so a control file with those alone ends
        // here as well.
        box(text(L"404", L"There is no PowerPoint Presentation available. Please fill in information."),
            kMbIconInformation, L"");
        return 1;
    }

    // 8.
    std::unique_ptr<IPresentationEngine> engine;
    try {
        // No factory and a factory that returns null raise the same error, so one handler shows
        // the box and logs it.
        if (!InstalledPresentationEngine())
            Raise(vberr::kCannotCreateObject);
        engine = InstalledPresentationEngine()();
        if (!engine)
            Raise(vberr::kCannotCreateObject);
    } catch (const std::exception& e) {
        box(text(L"101", L"Microsoft PowerPoint could not be started. Please verify PowerPoint is installed and "
                         L"operational"),
            kMbIconError, L"");
        log.LogProcessError(ErrorReportLine(e));
        return 1;
    }

    std::unique_ptr<IProgressWindow> progress =
        env.makeProgress ? env.makeProgress(&log) : std::make_unique<HeadlessProgress>(&log);
    std::wstring failureText;
    try {
        // 9-11.
        const std::wstring version = engine->Version();
        // Closes a presentation still open under the output path before that path is saved to; the
        // paths must match exactly, and a failure here does not stop the run.
        try {
            for (const auto& open : engine->OpenPresentations())
                if (open == outputPath)
                    engine->CloseWithoutSaving(open);
        } catch (const std::exception&) {
        }
        builder.SetDelimiter(std::wstring(1, L'\u00B6'));
        builder.SetVersion(version);

        // 12.
        std::wstring title = text(L"304", L"Creating PowerPoint Presentation");
        progress->SetAutomationCaption(title);
        std::wstring message = text(L"211", L"Starting PowerPoint Presentation");
        progress->SetCaption(message);
        std::wstring rtl = ReadIniValue(L"Language", L"LayoutRTL", L"0", stringFile);
        progress->SetRTLLayout(rtl);
        progress->Show();

        // 13-14.
        ControlReader reader{control, builder, *progress, counts};
        reader.progressTotal = Int16(int(counts.formItems) + counts.diagrams + counts.photos + counts.customImages +
                                     counts.videos);
        builder.InitializeContainers();
        reader.ReadFormItems();
        auto& templates = reader.templates;
        // Entry 0 is no template; the names run from 1 to n.
        const int n = int(templates.size()) - 1;

        // 15.
        if (n == 0 && counts.photos == 0) {
            try {
                engine->Quit();
            } catch (const std::exception&) {
            }
            progress->ClosePB();
            if (reader.TableItemIndicator())
                box(text(L"209", L"The PowerPoint Presentation could not be created. The dossek/form is no longer "
                                 L"supported."),
                    kMbIconError, L"");
            else
                box(text(L"300", L"The formset is either empty or is not linked to a PowerPoint slide."),
                    kMbIconInformation, L"");
            return 1;
        }

        // 16.
        reader.ReadMedia();

        // 17. Names are bare file names, found in any letter case.
        int base = 0;
        // Runs parallel to templates; an empty path marks a file that was not found.
        std::vector<std::wstring> paths(templates.size());
        for (int k = 1; k <= n; ++k) {
            if (templates[size_t(k)].empty())
                continue;
            templates[size_t(k)] = BareName(templates[size_t(k)]);
            std::wstring found = FindFileAnyCase(templatesFolder, templates[size_t(k)]);
            if (found.empty()) {
                // "A.ppt" is tried again as "A.pptx"; the entry takes the new name just when that
                // file exists, so the log otherwise shows the name asked for.
                const std::wstring retry = ReplaceAll(templates[size_t(k)], L".ppt", L".pptx");
                found = FindFileAnyCase(templatesFolder, retry);
                if (!found.empty())
                    templates[size_t(k)] = retry;
            }
            paths[size_t(k)] = found;
            // base is the first template found; the loop in step 18 starts there, so absent names
            // before it get no log line.
            if (!found.empty() && base == 0)
                base = k;
        }
        // With nothing found the loop starts at 1 and reports the absent names: two names, both
        // absent, give missing 2 and n 2, which ends the run in step 19.
        if (base == 0)
            base = 1;

        // 18.
        Int16 missing = 0;
        bool bind = true;
        bool opened = false;
        for (int k = base; k <= n; ++k) {
            const std::wstring& name = templates[size_t(k)];
            if (name.empty())
                continue;
            progress->UpdatePB(int16_t(k), 0, int16_t(n), 10);
            // Stays set after the loop, so later log lines carry the last name reached in their
            // brackets.
            log.CurrentTemplate = U8(name);
            if (paths[size_t(k)].empty()) {
                missing += 1;
                log.LogProcessError("0 (" + U8(env.executableName) + ") Could not find template (" +
                                    U8(templatesFolder) + "/" + U8(name) + ") to add to presentation.");
                continue;
            }
            // A template the engine refuses is outside data: logged and counted as missing.
            auto refused = [&](const TemplateRefused& e) {
                missing += 1;
                log.LogProcessError("0 (" + U8(env.executableName) + ") " + e.what());
            };
            // The first template the engine accepts becomes the base; after a refusal the next one
            // is tried as base.
            if (!opened) {
                try {
                    engine->OpenBase(paths[size_t(k)]);
                    opened = true;
                } catch (const TemplateRefused& e) {
                    refused(e);
                    continue;
                }
            } else {
                try {
                    // The current slide count is the insert position, which appends behind the
                    // last slide.
                    engine->InsertFromFile(paths[size_t(k)], engine->SlideCount(), 1, -1);
                } catch (const TemplateRefused& e) {
                    refused(e);
                    continue;
                } catch (const std::exception& e) {
                    // Later slides stay unnamed and unbound; the failure path shows only
                    // a later failure's own line.
                    bind = false;
                    log.LogProcessError(ErrorReportLine(e));
                }
            }
            if (bind) {
                // A missing last slide takes the failure path; a second naming failure is passed over.
                if (!engine->NameLastSlide(name)) {
                    // A name already taken gets the slide count added: a second "A.pptx" with two
                    // slides present becomes "A.pptx2".
                    try {
                        engine->NameLastSlide(name + Str(engine->SlideCount()));
                    } catch (const std::exception&) {
                    }
                }
                try {
                    engine->UpdateSlideInfo(log, builder, *progress, int16_t(k));
                } catch (const std::exception& e) {
                    log.LogProcessError(ErrorReportLine(e));
                }
            }
        }

        // 19.
        if (missing.value() == n) {
            // Also reached with photos but no template at all, where missing and n are both 0.
            failureText = text(L"405", L"Could not generate presentation, the necessary templates and files are missing.");
            try {
                engine->Quit();
            } catch (const std::exception&) {
            }
            throw FailurePath{failureText};
        }

        // 20-21: failures here are passed over.
        auto passOver = [&](auto&& call) {
            // The try block belongs to one call, so a failed step is logged and the next one still
            // runs.
            try {
                call();
            } catch (const std::exception& e) {
                log.LogProcessError(ErrorReportLine(e));
            }
        };
        if (counts.formItems != 0)
            passOver([&] { engine->FinishDuplicates(log, builder, *progress); });
        passOver([&] { engine->FinishPresentation(log, builder, *progress); });
        passOver([&] {
            std::wstring finishing = text(L"217", L"Finishing PowerPoint Presentation...");
            progress->SetCaption(finishing);
        });
        if (counts.photos != 0) {
            log.LogProcessError("Entering into AddPhotosToPPP");
            passOver([&] { engine->AddPhotosToPPP(log, builder, *progress, counts.formItems); });
        }
        if (counts.videos != 0) {
            log.LogProcessError("Entering into AddVideosToPPP");
            passOver([&] { engine->AddVideosToPPP(log, builder, *progress, counts.formItems); });
        }

        // 22-24.
        engine->SaveAs(outputPath, 11);
        // The file is saved by now, yet a failed close still ends with 1 and a fixed text.
        try {
            engine->Close();
        } catch (const std::exception&) {
            throw FailurePath{L"Error occurr when attempting to close presentation."};
        }
        engine->ShowSaved(outputPath);
        progress->ClosePB();
        return 0;
    } catch (const FailurePath& f) {
        failureText = f.text;
    } catch (const std::exception& e) {
        if (failureText.empty()) {
            // The flag selects the failure path's form of the line, with "0Error Line:" written
            // together; the same text goes to the log and the box.
            failureText = GlobalUtil::FromUtf8(ErrorReportLine(e, true));
            log.LogProcessError(U8(failureText));
        }
    }
    // Failure path.
    progress->ClosePB();
    box(text(L"210", L"An error has occurred (PowerPoint Presentation will not be generated):") + L"\r\n" + failureText,
        kMbOk, L"");
    return 1;
}

} // namespace parvex
