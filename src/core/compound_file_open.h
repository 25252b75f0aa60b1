#pragma once
// Opening a compound file for reading.
#include <memory>
#include <string_view>

class IStorage;

// The root storage of the compound file at path, opened for reading with writers shut
// out (other readers may open it too); null, after an ERR log line naming the path and
// the storage error, when it cannot be opened. Releasing the pointer closes the file.
std::shared_ptr<IStorage> OpenCompoundFile(std::wstring_view path);
