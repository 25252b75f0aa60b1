/*
 * Lets storage tests work on real compound files in a temporary folder and look at the results.
 * StorageEnv and LogCapture install global hooks that point back to themselves, so each must live
 * as long as the code that may call them, and each clears its hooks when it ends. The free
 * functions create, fill and read storages and report failures through the test framework;
 * RunPython allows the files to be examined by a separate program.
 */
#pragma once
// Shared pieces of the case storage tests: a string table with the storage messages,
// a data folder in a temporary folder, captured log lines, and compound files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/appdata_path.h"
#include "core/log.h"
#include "core/res_string.h"
#include "document/dossek_storage.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace doc_test {

// Installs the messages the storage helpers use and a data folder inside dir; both go
// with the object.
class StorageEnv {
public:
    explicit StorageEnv(const TempDir& dir) : m_data(dir.File("data"))
    {
        SetResStringLoader([](uint32_t id) -> std::wstring {
            switch (id) {
            case 5170: return L"Unable to create user AppData folder";
            case 6795: return L"Activity (%1) failed in storage object: %2";
            case 7917: return L"Storage file open failed: %1";
            default: return L"";
            }
        });
        // The folder is looked up through this at each call, so SetDataFolder takes effect at
        // once. For the same reason the object must stay where it was built.
        kAppdataPath::SetDataFolderProvider([this] { return m_data; });
    }
    ~StorageEnv()
    {
        kAppdataPath::SetDataFolderProvider(nullptr);
        SetResStringLoader(nullptr);
    }
    void SetDataFolder(std::wstring folder) { m_data = std::move(folder); }
    const std::wstring& DataFolder() const { return m_data; }

private:
    std::wstring m_data;
};

// Lines written to the log while it lives.
class LogCapture {
public:
    LogCapture()
    {
        Log::GetLogger().SetLineObserver([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { Log::GetLogger().SetLineObserver(nullptr); }
    bool Has(std::string_view text) const
    {
        // Matches a part of a single line; a text that spans two log lines is not found.
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

inline StoragePtr CreateCaseFile(const std::filesystem::path& path)
{
    const STGOPTIONS options = DossekStorage::CaseFileOptions();
    StoragePtr root;
    // A failure is reported but does not stop the test, so the returned pointer may be null.
    EXPECT_EQ(StgCreateStorageEx(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, STGFMT_DOCFILE, 0,
                                 &options, root),
              S_OK);
    return root;
}

inline StoragePtr OpenCaseFile(const std::filesystem::path& path, DWORD mode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE)
{
    StoragePtr root;
    EXPECT_EQ(StgOpenStorage(path, mode, root), S_OK);
    return root;
}

inline void WriteStream(IStorage& storage, std::wstring_view name, std::string_view bytes)
{
    StreamPtr s;
    // ASSERT leaves only this helper, not the calling test, which continues unless it checks for
    // failures itself.
    ASSERT_EQ(storage.CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, s), S_OK);
    ASSERT_EQ(s->WriteAll(bytes.data(), bytes.size()), S_OK);
}

inline std::string ReadStream(IStorage& storage, std::wstring_view name)
{
    StreamPtr s;
    if (FAILED(storage.OpenStream(name, STGM_SHARE_EXCLUSIVE | STGM_READ, s)))
        return "<missing>";
    std::vector<uint8_t> bytes;
    s->ReadAll(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// An attachment sub-storage of "Attachments" named name with class id guid and a
// "Contents" stream.
inline void AddAttachmentStorage(IStorage& root, const std::wstring& name, const std::wstring& guid,
                                 std::string_view contents)
{
    StoragePtr att;
    // Opening comes first so that further attachments join the existing folder; it is created for
    // the first one.
    if (FAILED(root.OpenStorage(L"Attachments", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, att))) {
        ASSERT_EQ(root.CreateStorage(L"Attachments", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, att), S_OK);
    }
    StoragePtr sub;
    ASSERT_EQ(att->CreateStorage(name, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, sub), S_OK);
    GUID g;
    ASSERT_TRUE(DossekStorage::GuidFromText(guid, g));
    ASSERT_EQ(sub->SetClass(g), S_OK);
    WriteStream(*sub, L"Contents", contents);
}

// False when the interpreter is absent as well as when the module is, so a test can use it to
// decide whether to skip.
inline bool HaveOlefile() { return std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0; }

// Output of /usr/bin/python3 running script with the arguments.
inline std::string RunPython(const std::string& script, const std::string& args)
{
    TempDir dir("doc_py");
    dir.Write("s.py", script);
    std::string out;
    // The arguments go through the shell as they stand, so the caller must quote paths with
    // spaces. Error output is merged in, which puts a Python traceback into the returned text; the
    // exit status is not reported.
    FILE* p = ::popen(("/usr/bin/python3 " + (dir / "s.py").string() + " " + args + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

} // namespace doc_test
