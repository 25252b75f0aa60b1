#pragma once
// Byte arrays under a compound file: a growable memory block and a file with an
// advisory lock.
#include "platform/storage/compound_file.h"

#include <filesystem>
#include <vector>

namespace cfb {

class MemoryLockBytes : public ILockBytes {
public:
    MemoryLockBytes() = default;
    MemoryLockBytes(const void* data, size_t size);
    HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* read) override;
    HRESULT WriteAt(uint64_t offset, const void* data, size_t count) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT Flush() override { return S_OK; }
    uint64_t Size() const override { return bytes_.size(); }
    std::vector<uint8_t> CopyBytes() const override { return bytes_; }
    void Swap(std::vector<uint8_t>& other) { bytes_.swap(other); }

private:
    std::vector<uint8_t> bytes_;
};

class FileLockBytes : public ILockBytes {
public:
    enum class Lock { None, Shared, Exclusive };
    // Opens (or with create, creates) the file and takes the lock without waiting.
    static HRESULT Open(const std::filesystem::path& path, bool write, bool create, bool truncate, Lock lock,
                        std::shared_ptr<FileLockBytes>& out);
    ~FileLockBytes() override;
    HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* read) override;
    HRESULT WriteAt(uint64_t offset, const void* data, size_t count) override;
    HRESULT WriteParts(uint64_t offset, const std::vector<Part>& parts) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT Flush() override;
    uint64_t Size() const override { return size_; }
    const std::filesystem::path& Path() const { return path_; }
    int Fd() const { return fd_; }
    // Takes over another object's descriptor (after a rename put its file in place).
    void Adopt(FileLockBytes& other);

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::filesystem::path path_;
};

// STG_E_* code for an errno value.
HRESULT ErrnoToHresult(int err);

} // namespace cfb
