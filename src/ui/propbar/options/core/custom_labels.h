#pragma once
// The custom label files: per formset, the formset's own texts and the user's
// replacements, merged from and saved to a small XML file.
#include <functional>
#include <string>
#include <vector>

namespace options {

struct LabelText {
    std::wstring loc;  // the formset's own text
    std::wstring text; // the text used instead (equal to loc when not customised)
};

// One formset of the custom label page.
struct LabelFormset {
    std::wstring fileName;   // document property 1
    std::wstring title;      // description, else the file name
    std::wstring customPath; // its custom label file
    std::vector<LabelText> texts;
};

// Custom label files larger than this are not read.
constexpr size_t kMaxCustomLabelFile = 4u << 20;

// The customisable texts of a localisation document: every LocText element with
// content, without a non-empty ExcludeCust attribute, not under FormNavLabel or formGroup
// (in any case).
std::vector<std::wstring> CollectLocTexts(const std::wstring& localisation);
// The texts sorted without regard to case, duplicates and empty ones removed, each its
// own replacement.
std::vector<LabelText> MakeLabelTexts(std::vector<std::wstring> locTexts);
// Replacements of a custom label document given to the matching texts; entries
// without a match and a document that does not parse change nothing.
void MergeCustomTexts(std::vector<LabelText>& texts, const std::wstring& document);
// The entries of a custom label document's list (nothing when it does not parse).
std::vector<LabelText> ParseCustomTexts(const std::wstring& document);
// Reads a custom label file of at most kMaxCustomLabelFile bytes; false otherwise.
bool ReadCustomLabelFile(const std::wstring& path, std::wstring& document);
// The customisable texts of a formset: from its localisation file when that reads and
// parses, else from the default localisation document buildDefault makes.
std::vector<LabelText> LocalisationLabelTexts(const std::wstring& localisationPath,
                                              const std::function<std::wstring()>& buildDefault);
// Merges the formset's custom label file into its texts.
void LoadCustomLabels(LabelFormset& formset);

enum class LabelSave { Unchanged, Written, Failed };
// Writes the customised entries with a new guid when they differ from the file's;
// with none left, an existing file is emptied and an absent one left absent.
LabelSave SaveCustomLabels(const LabelFormset& formset, std::wstring* error = nullptr);

} // namespace options
