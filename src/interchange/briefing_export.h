#pragma once
// The presentation control file of a case (ExportToLegacyIni): the fixed sections, the
// media sections of the logo, the diagram views, the photos, custom images and videos,
// the cover page and the form item sections, with the files they point to.
#include <functional>
#include <optional>
#include <string>

class CDossekDoc;
class CSettingsMgr;

// What the writer asks of the application. The shell installs its implementation;
// without one the defaults answer (no rasterizer, no progress, no settings).
class BriefingHost {
public:
    virtual ~BriefingHost() = default;
    // [HostApp] ProgramFolder (the install folder) and StringFile (the localised strings).
    virtual std::wstring ProgramFolder() { return {}; }
    virtual std::wstring StringFile() { return {}; }
    // The machine-wide utility folder (control files of the briefing export).
    virtual std::wstring UtilFolder() { return {}; }
    // The user settings store; null: every setting reads as its default.
    virtual CSettingsMgr* Settings() { return nullptr; }
    // The medium lifetime of temporary files, in seconds.
    virtual int64_t TempLifetime() { return 14400; }
    // The application's decimal separator.
    virtual std::wstring DecimalSeparator() { return L"."; }
    // Rasterises one view of a diagram (its SVG text) to the PNG file for a briefing:
    // 2000 by 1500, trimmed, with the view key when it is above 0; waits up to 30 s,
    // calling progress meanwhile. 0 with the rasterizer's JSON reply, else non-zero with
    // an error text.
    virtual int RasterizeBriefingView(const std::wstring& svg, const std::wstring& pngPath, int viewKey,
                                      bool includeFieldMeasurements, std::string& reply, std::string& error,
                                      const std::function<void()>& progress)
    {
        (void)svg, (void)pngPath, (void)viewKey, (void)includeFieldMeasurements, (void)reply, (void)progress;
        error = "no rasterizer";
        return -1;
    }
    // The case's formset master, an installed one of the same file name first; null
    // when there is none. Owned by the application.
    virtual CDossekDoc* FormsetMaster(CDossekDoc& doc)
    {
        (void)doc;
        return nullptr;
    }
    // A setting of the case's formset master ("PptTemplateFolder", say).
    virtual std::wstring FormsetMasterSetting(CDossekDoc& doc, const std::wstring& name)
    {
        (void)doc, (void)name;
        return {};
    }
    // Opens a case file in the application (a converted case after its export).
    virtual void OpenDocumentFile(const std::wstring& path) { (void)path; }
    // One step of the writer's progress: the busy pump of the marquee the writer opens
    // (which also handles pending events).
    virtual void StepProgress();
};

BriefingHost& GetBriefingHost();
// Installs the host (null: the defaults); returns the previous one.
BriefingHost* SetBriefingHost(BriefingHost* host);

// Writes the presentation control file of the case. controlPath: the file, or empty to
// have a temporary name made (returned in it). logoPath receives the logo image's path
// when one was made. errorText: why no temporary name could be made, or the logo's
// failure (which does not fail the writer). outputPath: the presentation for
// [HostApp] PPPFileName. 1 when the file was written, 0 when none could be made.
int ExportToLegacyIni(CDossekDoc& doc, std::wstring& controlPath, std::wstring& logoPath, std::wstring& errorText,
                      std::wstring outputPath);
