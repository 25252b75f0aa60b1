#pragma once
// The formset master of a case: the byte copy of the formset file the case was made
// from, kept as the "Contents" stream of the "FormsetMaster" storage; the comparison
// of the embedded and the installed master's versions; and two small archive
// operations (one object from a stream, a guarded serialisation).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CArchive;
class CObject;
struct CRuntimeClass;
class IStorage;

inline constexpr wchar_t kFormsetMasterStorageName[] = L"FormsetMaster";

// The two versions of a formset master: property 38 (a number, 0 when none) and
// property 3 (numeric components separated by ".").
struct kFormsetVersion {
    int number = 0;
    std::wstring text;
    // From the master's property 38 and property 3 texts.
    static kFormsetVersion FromProperties(std::wstring_view prop38, std::wstring_view prop3);
};

// Whether the embedded version text is older than the installed one, component by
// component over the installed version's components (missing or non-numeric ones are 0).
bool IsFormsetVersionOlder(std::wstring installed, std::wstring embedded);
// Whether the case's embedded master is older than the installed one. A missing master
// is logged at ERR and counts as number 0 with an empty text.
bool DossekUpgradeRequired(const std::optional<kFormsetVersion>& embedded,
                           const std::optional<kFormsetVersion>& installed);

// The formset name (document property 1) as a bare file name: empty, "." or "..", and
// names holding "/", "\" or ":" are refused.
bool IsBareFormsetFileName(std::wstring_view name);
// Copies the formset file formsetsFolder/formsetName into the storage's "FormsetMaster"
// storage (created when missing) as its "Contents" stream. False with errorText when
// the name is not a bare file name, the file is missing or empty, or the storage
// cannot be written.
bool FormsetMasterStore(IStorage* storage, const std::wstring& formsetsFolder, const std::wstring& formsetName,
                        std::wstring& errorText);
// The bytes of the storage's embedded formset master; false (errorText empty) when it
// has none, false with errorText when it cannot be read.
bool FormsetMasterLoad(IStorage* storage, std::vector<uint8_t>& bytes, std::wstring& errorText);

// Reads one object of any registered class from stream streamName of the storage (the
// caller owns it); with required, only a class derived from it. A missing stream:
// false, errorText unchanged; an archive error: false with errorText naming the stream
// and the storage. document becomes the archive's document.
bool ReadObjectFromStream(IStorage* storage, std::wstring_view streamName, std::unique_ptr<CObject>& object,
                          std::wstring& errorText, void* document = nullptr,
                          const CRuntimeClass* required = nullptr);
// Runs the object's Serialize; false when the archive threw.
bool SerializeGuarded(CObject& object, CArchive& ar);
