/*
 * Compares the version of the formset embedded in a case with the installed one, copies a formset
 * file into a case's storage and reads it back, and wraps object reading and serializing so that
 * archive errors come back as false. DossekUpgradeRequired rests on IsFormsetVersionOlder, which
 * splits the texts at the dots and compares them number by number. FormsetMasterStore and
 * FormsetMasterLoad belong together: they have to agree on the sub-storage name and on the stream
 * "Contents" inside it.
 */
#include "document/formset_master.h"

#include <fstream>

#include "core/file_util.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/safe_path.h"
#include "core/text_util.h"
#include "document/dossek_storage.h"
#include "platform/archive/archive.h"

namespace {

// Reads an optional sign and the digits after it, and stops at the first other character: "12b"
// gives 12, "-3" gives -3, and both "b12" and an empty text give 0. Leading blanks are not
// skipped.
long long LeadingNumber(std::wstring_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        if (value < 1000000000000LL)
            value = value * 10 + (text[i] - L'0');
    return negative ? -value : value;
}

// Every piece between dots, empty ones too: "7..1" has three components.
std::vector<std::wstring> VersionComponents(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t from = 0;
    for (size_t dot; (dot = text.find(L'.', from)) != std::wstring::npos; from = dot + 1)
        parts.push_back(text.substr(from, dot - from));
    // The rest after the last dot is always added, so the result has at least one component, even
    // for an empty text.
    parts.push_back(text.substr(from));
    return parts;
}

} // namespace

kFormsetVersion kFormsetVersion::FromProperties(std::wstring_view prop38, std::wstring_view prop3)
{
    // The first text is trimmed because LeadingNumber stops at a blank: " 5" would otherwise give
    // 0. The second is kept exactly as it is.
    return {int(LeadingNumber(GlobalUtil::Trim(prop38))), std::wstring(prop3)};
}

// True means that the embedded version is the older one. Components compare as numbers, so
// installed "7.10" against embedded "7.9" gives true, since 9 < 10, where a text comparison would
// say the opposite.
bool IsFormsetVersionOlder(std::wstring installed, std::wstring embedded)
{
    if (GlobalUtil::EqualsNoCase(installed, embedded))
        return false;
    const std::vector<std::wstring> a = VersionComponents(installed);
    const std::vector<std::wstring> b = VersionComponents(embedded);
    for (size_t i = 0; i < a.size(); ++i) {
        const long long x = LeadingNumber(a[i]);
        // A component the embedded version lacks counts as 0: installed "7.1.1" against embedded
        // "7.1" compares 1 with 0 and gives true. Installed "7.1" against embedded "7.1.2" finds
        // no difference in its two components and gives false.
        const long long y = i < b.size() ? LeadingNumber(b[i]) : 0;
        if (x != y)
            return y < x;
    }
    return false;
}

bool DossekUpgradeRequired(const std::optional<kFormsetVersion>& embedded,
                           const std::optional<kFormsetVersion>& installed)
{
    // Logged here, so that the entry names this function.
    if (!embedded) {
        kResult res = KRESULT(0);
        res.AddMessageText(L"GetFormsetMaster - Unable to load Embedded Formset");
        res.Log(Log::ERR);
    }
    if (!installed) {
        kResult res = KRESULT(0);
        res.AddMessageText(L"GetFormsetMaster - Unable to load Installed Formset");
        res.Log(Log::ERR);
    }
    // A version that could not be loaded is logged above and then takes part as a
    // default-constructed one, so the comparison still gives an answer.
    const kFormsetVersion e = embedded.value_or(kFormsetVersion{});
    const kFormsetVersion i = installed.value_or(kFormsetVersion{});
    // An embedded number of 0 beside an installed one that is not 0 settles the matter before the
    // version texts are looked at.
    if (e.number == 0 && i.number != 0)
        return true;
    return IsFormsetVersionOlder(i.text, e.text);
}

bool IsBareFormsetFileName(std::wstring_view name)
{
    return !FileUtil::CheckedFileName(name).empty();
}

bool FormsetMasterStore(IStorage* storage, const std::wstring& formsetsFolder, const std::wstring& formsetName,
                        std::wstring& errorText)
{
    std::string bytes;
    // The name is checked before it is joined to the folder; a name that fails the check is logged
    // and no file is opened for it.
    if (IsBareFormsetFileName(formsetName)) {
        std::wstring reason;
        const std::wstring path = FileUtil::JoinPath(formsetsFolder, formsetName);
        // The limit is 512 shifted left by 20 bits, 536,870,912 bytes. After a failed read the
        // bytes are cleared, so a partly read file is not stored.
        if (FileUtil::IsFile(path) && !FileUtil::ReadSmallFile(path, bytes, reason, int64_t(512) << 20))
            bytes.clear();
    } else if (!formsetName.empty()) {
        LOG_ERR(L"Formset name is not a bare file name: " + formsetName);
    }
    // A refused name, a missing file, a failed read and an empty file all arrive here with no
    // bytes. The storage has not been touched yet, so a master stored earlier is still in place.
    if (bytes.empty()) {
        errorText = GlobalUtil::FormatText(L"Failure occurred loading the formset file (%s)", formsetName);
        return false;
    }
    std::wstring stgError;
    // An existing sub-storage is opened and reused; its "Contents" stream is then replaced through
    // STGM_CREATE.
    StoragePtr master = DossekStorage::SubStorageExists(storage, kFormsetMasterStorageName)
                            ? DossekStorage::OpenStorage(storage, kFormsetMasterStorageName, stgError)
                            : DossekStorage::CreateStg(storage, kFormsetMasterStorageName, stgError);
    if (!master) {
        errorText = stgError + L" (formset master in " + DossekStorage::GetStorageName(storage) + L")";
        return false;
    }
    StreamPtr stream;
    if (FAILED(master->CreateStream(L"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, stream))) {
        errorText = L"Unable to create the formset master stream (" + DossekStorage::GetStorageName(storage) + L")";
        return false;
    }
    if (const HRESULT hr = stream->WriteAll(bytes.data(), bytes.size()); FAILED(hr)) {
        errorText = L"Formset master copy failed (" + kResult::StorageErrorText(hr) + L")";
        return false;
    }
    return true;
}

// False has two meanings. With errorText left alone, there is no master or its stream is empty;
// with errorText set, reading failed. The caller should pass errorText in empty, because a text
// already in it would hide the message for a stream that does not open.
bool FormsetMasterLoad(IStorage* storage, std::vector<uint8_t>& bytes, std::wstring& errorText)
{
    bytes.clear();
    if (!DossekStorage::SubStorageExists(storage, kFormsetMasterStorageName))
        return false;
    StoragePtr master = DossekStorage::OpenStorage(storage, kFormsetMasterStorageName, errorText,
                                                   DossekStorage::kModeRead);
    StreamPtr stream;
    if (!master || FAILED(master->OpenStream(L"Contents", DossekStorage::kModeRead, stream))) {
        // A reason given by OpenStorage is kept; the general message is used only when there is
        // none.
        if (errorText.empty())
            errorText = L"Unable to open the formset master stream (" + DossekStorage::GetStorageName(storage) + L")";
        return false;
    }
    if (FAILED(DossekStorage::ReadStreamBytes(*stream, bytes))) {
        // A failed read may have filled part of the vector, so it is cleared and the caller gets
        // no bytes along with false.
        bytes.clear();
        errorText = L"An error occurred loading stream Contents in parent storage " +
                    DossekStorage::GetStorageName(master.get());
        return false;
    }
    return !bytes.empty();
}

// A null storage or a stream that does not open gives false with errorText unchanged; a failed
// read or a damaged object gives false with a message. The object is empty after each of these
// failures, whatever it held before.
bool ReadObjectFromStream(IStorage* storage, std::wstring_view streamName, std::unique_ptr<CObject>& object,
                          std::wstring& errorText, void* document, const CRuntimeClass* required)
{
    object.reset();
    StreamPtr stream;
    if (!storage || FAILED(storage->OpenStream(streamName, DossekStorage::kModeRead, stream)))
        return false;
    const std::wstring message = L"An error occurred loading stream " + std::wstring(streamName) +
                                 L" in parent storage " + DossekStorage::GetStorageName(storage);
    std::vector<uint8_t> bytes;
    if (FAILED(DossekStorage::ReadStreamBytes(*stream, bytes))) {
        errorText = message;
        return false;
    }
    try {
        CArchive ar(std::move(bytes));
        // The document pointer is set before ReadObject, so that it is already there while the
        // objects load.
        ar.m_pDocument = document;
        object = ar.ReadObject(required);
        return true;
    } catch (const std::exception&) {
        object.reset();
        errorText = message;
        return false;
    }
}

// Only an ArchiveException becomes false; any other exception passes through to the caller. After
// false the work may be half done, so neither the object nor the archive should be taken as
// complete.
bool SerializeGuarded(CObject& object, CArchive& ar)
{
    try {
        object.Serialize(ar);
        return true;
    } catch (const ArchiveException&) {
        return false;
    }
}
