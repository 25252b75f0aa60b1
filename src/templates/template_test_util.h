#pragma once
// Helpers shared by the template library's tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace template_test {

// SVG diagram of this program, with extra markup before the end of the root.
inline std::string DiagramSvg(const std::string& inner = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" diagramVersion=\"2\">"
           "<g><g data-dojo-attach-point=\"viewport\"><rect width=\"4\" height=\"2\"/></g></g>"
           + inner + "</svg>\n";
}

// Diagram with template metadata.
inline std::string TemplateSvg(const std::string& group, const std::string& name, const std::string& extra = {})
{
    return DiagramSvg("<metadata><template sgroup=\"" + group + "\" sname=\"" + name + "\" " + extra
                      + "/></metadata>");
}

// Output of a shell command (stderr joined); exit status in status.
inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

// Runs SQL through the sqlite3 program on a database file.
inline std::string Sqlite(const TempDir& dir, const std::string& db, const std::string& sql)
{
    const auto script = dir.Write("script.sql", sql);
    return Run("sqlite3 '" + db + "' < '" + script.string() + "'");
}

} // namespace template_test

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text_util.h"
#include "templates/template_host.h"

namespace template_test {

// Host that records what it is asked to show; the user-interface thread is the one
// that created it. Posted tasks wait in a queue until RunPosted.
class FakeHost : public ITemplateHost {
public:
    bool IsInteractive() override { return true; }
    bool IsUiThread() override { return std::this_thread::get_id() == uiThread; }
    void PostToUiThread(std::function<void()> task) override
    {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(task));
    }
    void DisplayMessageById(uint32_t id, uint32_t type) override
    {
        std::lock_guard lock(mutex);
        shown.push_back(GlobalUtil::FormatText(L"%u/%u", id, type));
        EXPECT_TRUE(IsUiThread());
    }
    intptr_t DisplayMessageText(const std::wstring& text, uint32_t type) override
    {
        std::lock_guard lock(mutex);
        shown.push_back(GlobalUtil::FormatText(L"text/%u:", type) + text);
        return 1;
    }
    intptr_t DisplayEnhancedMessageBox(const std::wstring& content, const std::wstring& instruction,
                                       const std::wstring& expanded, uint32_t type) override
    {
        std::lock_guard lock(mutex);
        shown.push_back(GlobalUtil::FormatText(L"task/%u:", type) + content + L"|" + instruction + L"|" + expanded);
        return 1;
    }
    void MarqueeTick() override
    {
        EXPECT_TRUE(IsUiThread());
        ++ticks;
    }
    void RunPosted()
    {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex);
            tasks.swap(posted);
        }
        for (auto& t : tasks)
            t();
    }
    std::vector<std::wstring> Shown()
    {
        std::lock_guard lock(mutex);
        return shown;
    }

    std::thread::id uiThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    std::vector<std::wstring> shown;
    std::atomic<int> ticks{0};
};

// Converter that writes a small SVG template with the given group; fails for files whose
// name contains "bad" and writes a malformed file for "broken". Records its calls.
class FakeConverter : public ILegacyTemplateConverter {
public:
    int ConverLegacyTemplateToSvgTemplate(const std::wstring& legacy, const std::wstring& svg,
                                          const std::wstring& group) override
    {
        {
            std::lock_guard lock(mutex);
            calls.push_back(std::filesystem::path(GlobalUtil::ToUtf8(legacy)).filename().string() + ">"
                            + GlobalUtil::ToUtf8(group));
            targets.push_back(GlobalUtil::ToUtf8(svg));
        }
        if (delay.count())
            std::this_thread::sleep_for(delay);
        if (GlobalUtil::ToUtf8(legacy).find("bad") != std::string::npos)
            return 3;
        const std::string stem = std::filesystem::path(GlobalUtil::ToUtf8(legacy)).stem().string();
        std::ofstream out(GlobalUtil::ToUtf8(svg), std::ios::binary);
        if (stem.find("broken") != std::string::npos)
            out << "<svg><g>";
        else
            out << TemplateSvg(GlobalUtil::ToUtf8(group), stem);
        return 0;
    }
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::string> targets;
    std::chrono::milliseconds delay{0};
};

// Installs a host and a converter for one test and removes them afterwards.
struct InstalledFakes {
    InstalledFakes()
    {
        SetTemplateHost(host);
        SetLegacyTemplateConverter(converter);
    }
    ~InstalledFakes()
    {
        SetTemplateHost(nullptr);
        SetLegacyTemplateConverter(nullptr);
        SetTemplatePropertiesDialog(nullptr);
    }
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeConverter> converter = std::make_shared<FakeConverter>();
};

} // namespace template_test
