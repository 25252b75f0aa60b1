/*
 * Gives the tests scoped objects that change process-wide state and reset it in their destructors,
 * a builder for case files on disk, and helpers that run the Python peers. The installed string
 * loader and Str read the same table, so a test can compare a message from the client with the
 * expected text by its id. Functions are inline so that several test sources can include them. The
 * string loader and the log observer are cleared at the end rather than put back to an earlier
 * one, so two objects of either kind must not overlap.
 */
#pragma once
// Shared pieces of the case service tests: the string table the client uses, case files,
// the peers under tests/peers and the log lines written while a test runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/res_string.h"
#include "document/dossek_doc_hdr.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_dir.h"

namespace cs_test {

// Sets (or, with no value, removes) an environment variable while it lives.
class EnvSetting {
public:
    // Keeps the name as a pointer, so it has to outlive the object; a string literal does. A null
    // value removes the variable, while an empty string sets it to empty.
    EnvSetting(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = ::getenv(name)) {
            m_had = true;
            // Copied before the change below, because setenv and unsetenv may invalidate the
            // pointer that getenv returned.
            m_old = old;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A variable that was not set before is removed again rather than left empty. Nested settings
    // of one name unwind correctly when destroyed in reverse order.
    ~EnvSetting()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would restore the old value a second time, possibly over a later change.
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

inline const std::map<uint32_t, std::wstring>& ServiceStrings()
{
    // Built on first use and kept until the process ends, so the returned reference stays valid.
    static const std::map<uint32_t, std::wstring> table = {
        {5880, L"%1 is not readable"},
        {5881, L"%1 is a case request"},
        {5882, L"%1 was written by a later version"},
        {5884, L"%1 is not a case file"},
        {5887, L"%1 is empty"},
        {5450, L"Processing"},
        {6330, L"FTP Upload failed"},
        {6331, L"Dossek metadata is missing - Contact Customer Support"},
        {6333, L"Unable to save file prior to upload.  Add cancelled."},
        {6334, L"Unable to add dossek.  Please save the dossek first."},
        {6336, L"Unable to move dossek file from current location: %1 to staging folder: %2"},
        {6337, L"Unable to create staging folder: %1"},
        {6338, L"Unable to get upload location from server"},
        {6340, L"FTP Download failed"},
        {6341, L"Unable to cancel checkout of dossek"},
        {7040, L"An error occurred writing to file %1"},
        {7041, L"Unable to open file %1. The file is currently opened in another application."},
        {7042, L"Unable to open file %1 due to permission settings."},
        {7416, L"Error - No data returned"},
        {7417, L"Unknown XML result - No message provided"},
        {7418, L"Unknown HTTP Error"},
        {7419, L"HTTP error occurred"},
        {7420, L"XML parse error occurred"},
        {7421, L"Curl operation error occurred"},
        {7422, L"Curl initialization error occurred"},
        {10036, L"Unknown error"},
        {10037, L"Unable to perform download because local file could not be opened: %1"},
        {10038, L"Downloaded file is not a readable dossek: %1 - Message: %2"},
        {10039, L"Downloaded file is not a valid dossek: %1"},
        {10040, L"Unable to perform upload because local file could not be opened: %1"},
        {10041, L"Uploaded file is not a readable dossek: %1 - Message: %2"},
        {10042, L"Uploaded file is not a valid dossek: %1"},
        {10043, L"The dossek is already checked out to: %1"},
        {10044, L"The dossek has been modified since it was checked out.  If you proceed to cancel the checkout you "
                L"will lose any changes you have made.  Are you sure you want to cancel?"},
        {10046, L"The specified dossek file was not found in the cache: %1"},
        {10047, L"The specified file is not a valid or readable dossek: %1"},
        {10051, L"Unable to check in dossek"},
        {10052, L"Unable to checkout dossek"},
    };
    return table;
}

// Installs the table while it lives.
class ServiceStringTable {
public:
    ServiceStringTable()
    {
        // An id that is not in the table gives an empty string instead of an error, so client code
        // asking for one carries on with empty text.
        SetResStringLoader([](uint32_t id) {
            auto it = ServiceStrings().find(id);
            return it == ServiceStrings().end() ? std::wstring() : it->second;
        });
    }
    ~ServiceStringTable() { SetResStringLoader({}); }
};

// Unlike the installed loader, this throws std::out_of_range for an unknown id, so a mistyped id
// in a test does not pass as empty text.
inline std::wstring Str(uint32_t id)
{
    return ServiceStrings().at(id);
}

// Lines written to the log while it lives, at every severity it enables.
class LogLines {
public:
    explicit LogLines(uint32_t enable = 0)
    {
        // Saved before enabling more severities, so that the destructor can put the exact mask
        // back.
        m_mask = Log::GetLogger().GetMask();
        Log::GetLogger().EnableMask(enable);
        // The observer holds this object's address, so the object must stay where it was built
        // until its destructor clears the observer.
        Log::GetLogger().SetLineObserver([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogLines()
    {
        Log::GetLogger().SetLineObserver(nullptr);
        Log::GetLogger().SetMask(m_mask);
    }
    // Matches a part of a line, with letter case counting. Text that spans two lines is not found.
    bool Has(std::string_view text) const
    {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    uint32_t m_mask = 0;
};

// A readable case file: a compound file whose "Contents" stream begins with a current
// header, followed by padding bytes.
inline void MakeCaseFile(const std::filesystem::path& path, uint64_t padding = 64)
{
    // The header built here is 96 bytes: 4 for version and letters, 8 for the kind id, fields of
    // 32, 12, 4 and 32, and 4 closing bytes. With the default padding the stream is 160 bytes
    // long.
    std::vector<uint8_t> b{CDossekDocHdr::kCurrentVersion, 'K', 'M', 'W'};
    for (int i = 0; i < 8; ++i)
        b.push_back(CDossekDocHdr::kKindId[size_t(i)]);
    // Pads with zero bytes to the fixed width and would cut longer text, so the fields after it
    // keep their offsets.
    auto field = [&b](const char* text, size_t size) {
        std::string s(text);
        s.resize(size, '\0');
        b.insert(b.end(), s.begin(), s.end());
    };
    field("Vistrel", 32);
    field("8.1", 12);
    field("", 4);
    field("8.1", 32);
    b.insert(b.end(), {0xFF, 0xFE, 0xFF, 0x00});
    std::filesystem::create_directories(path.parent_path());
    StoragePtr root;
    // A failed ASSERT leaves only this function. The caller runs on without a complete file unless
    // it checks for a fatal failure itself.
    ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, root), S_OK);
    StreamPtr s;
    ASSERT_EQ(root->CreateStream(L"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, s), S_OK);
    ASSERT_EQ(s->Write(b.data(), uint32_t(b.size()), nullptr), S_OK);
    // Padding goes out in pieces of at most 1 MB, so a 256 MB case takes 256 writes without
    // holding it all in memory.
    std::vector<uint8_t> chunk(1 << 20, 0x5A);
    for (uint64_t left = padding; left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, chunk.size()));
        ASSERT_EQ(s->Write(chunk.data(), uint32_t(n), nullptr), S_OK);
        left -= n;
    }
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, the
// same as an empty file.
inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string PeerScript()
{
    return std::string(VISTREL_TEST_DATA_DIR) + "/../peers/case_service_peer.py";
}

// The test authority and certificates (made once per process).
inline const std::filesystem::path& TestCa()
{
    // The directory must exist before the script runs, so it comes before the flag whose
    // initializer starts the script. Being static, both are set up once and later calls return the
    // same path.
    static TempDir dir("caseservice_ca");
    static bool made = [] {
        PeerProcess make({"/usr/bin/python3", PeerScript(), "make-ca", dir.path().string()});
        make.ReadLine(); // ends with the process
        return true;
    }();
    (void)made;
    return dir.path();
}

// Output of /usr/bin/python3 running script (given as text) with args.
inline std::string RunPython(const TempDir& dir, const std::string& script, const std::vector<std::string>& args)
{
    // The script is stored in the caller's directory as check.py, and its own arguments start at
    // sys.argv[1].
    dir.Write("check.py", script);
    std::vector<std::string> argv = {"/usr/bin/python3", (dir / "check.py").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    PeerProcess run(argv);
    return run.ReadAll();
}

} // namespace cs_test
