#pragma once
// Broadcasts: a code word, an argument text and a parameter record that travel from a
// workbook to its drawings, layers and shapes in list order. Every kind acts on the
// codes it knows and then calls its base.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/archive/runtime_class.h"
#include "shapes/events.h"

class XmlCursor;

namespace BroadcastCode {
inline constexpr std::wstring_view NavWidth = L"NAVWIDTH";
inline constexpr std::wstring_view FrImgMem = L"FRIMGMEM";
inline constexpr std::wstring_view OptChange = L"OPTCHANGE";
inline constexpr std::wstring_view ScnmChange = L"SCNMCHANGE";
inline constexpr std::wstring_view RememberSave = L"REMEMBERSAVE";
inline constexpr std::wstring_view ForgetMe = L"FORGETME";
inline constexpr std::wstring_view FmPrintMarkers = L"FMPRINT_MARKERS";
inline constexpr std::wstring_view PrepareFirstUse = L"PREPARE_FIRSTUSE";
inline constexpr std::wstring_view FormsetPreSav = L"FORMSET_PRESAV";
inline constexpr std::wstring_view FormsetPostSav = L"FORMSET_POSTSAV";
inline constexpr std::wstring_view Recalc = L"RECALC";
inline constexpr std::wstring_view LocalizeSystemForm = L"LOCALIZE_SYSTEM_FORM";
inline constexpr std::wstring_view UncacheImage = L"UNCACHE_IMAGE";
inline constexpr std::wstring_view DocNameChange = L"DOCNAME_CHANGE";
inline constexpr std::wstring_view FormRowPostLoad = L"FORMROW_POSTLOAD";
inline constexpr std::wstring_view DocUpgradeVer126 = L"DOCUPGRADE_VER_126";
inline constexpr std::wstring_view GuidsAttachReplaced = L"GUIDS_ATTACH_REPLACED";
inline constexpr std::wstring_view BriefingItemsGet = L"BRIEFING_ITEMS_GET";
inline constexpr std::wstring_view GuidsPreReplace = L"GUIDS_PRE_REPLACE";
inline constexpr std::wstring_view GuidsNowReplace = L"GUIDS_NOW_REPLACE";
inline constexpr std::wstring_view CustomImageAttached = L"CUSTOM_IMAGE_ATTACHED";
inline constexpr std::wstring_view ScalePostChange = L"SCALE_POST_CHANGE";
inline constexpr std::wstring_view TitlePptBriefingItemsGet = L"TITLE_PPT_BRIEFING_ITEMS_GET";
inline constexpr std::wstring_view CaseNotesGet = L"CASENOTES_GET";
inline constexpr std::wstring_view FixTextHeight = L"FIX_TEXT_HEIGHT";
inline constexpr std::wstring_view FormsetEdPreactivate = L"FORMSET_ED_PREACTIVATE";
inline constexpr std::wstring_view SymbColorInherit = L"SYMB_COLOR_INHERIT";
inline constexpr std::wstring_view TextBkColorUninherit = L"TEXTBKCOLOR_UNINHERIT";
inline constexpr std::wstring_view AttachDelete = L"ATTACH_DELETE";
inline constexpr std::wstring_view ConformStripes = L"CONFORM_STRIPES";
inline constexpr std::wstring_view FormValidateProperties = L"FORM_VALIDATE_PROPERTIES";
inline constexpr std::wstring_view AttachClassChange = L"ATTACH_CLASS_CHANGE";
inline constexpr std::wstring_view CcIgnore = L"CC_IGNORE";
inline constexpr std::wstring_view CreatingDossekFromXml = L"CREATING_DOSSEK_FROM_XML";
inline constexpr std::wstring_view AssignGuids = L"ASSIGN_GUIDS";
inline constexpr std::wstring_view ReplaceGuids = L"REPLACE_GUIDS";
inline constexpr std::wstring_view TxtSize = L"TxtSize";
// Sent only by the rendering library's conversion.
inline constexpr std::wstring_view GetShapeMetrics = L"GET_SHAPE_METRICS";
inline constexpr std::wstring_view DgmFixTextHeight = L"DGM_FIX_TEXT_HEIGHT";
inline constexpr std::wstring_view SvgPreconvertPrepare = L"SVG_PRECONVERT_PREPARE";

// Every code of the system.
inline constexpr std::array<std::wstring_view, 37> All = {
    NavWidth,         FrImgMem,           OptChange,
    ScnmChange,       RememberSave,       ForgetMe,
    FmPrintMarkers,   PrepareFirstUse,    FormsetPreSav,
    FormsetPostSav,   Recalc,             LocalizeSystemForm,
    UncacheImage,     DocNameChange,      FormRowPostLoad,
    DocUpgradeVer126, GuidsAttachReplaced, BriefingItemsGet,
    GuidsPreReplace,  GuidsNowReplace,    CustomImageAttached,
    ScalePostChange,  TitlePptBriefingItemsGet, CaseNotesGet,
    FixTextHeight,    FormsetEdPreactivate, SymbColorInherit,
    TextBkColorUninherit, AttachDelete,   ConformStripes,
    FormValidateProperties, AttachClassChange, CcIgnore,
    CreatingDossekFromXml, AssignGuids,   ReplaceGuids,
    TxtSize};

// The codes the shape base acts on.
inline constexpr std::array<std::wstring_view, 7> Base = {SymbColorInherit, TextBkColorUninherit, TxtSize,
                                                          FixTextHeight,    FormsetPreSav,        GuidsPreReplace,
                                                          GuidsNowReplace};
bool IsBaseCode(std::wstring_view code);
} // namespace BroadcastCode

// The parameter record of a string-coded broadcast: the context of the broadcast
// (document, workbook, drawing and layer, each set by its level while it passes the
// broadcast down, and the window that started it), optional inputs and outputs. A
// default record has every field empty.
class kBroadcastResources : public CObject {
    DECLARE_DYNAMIC(kBroadcastResources)
public:
    kBroadcastResources() = default;
    kBroadcastResources(kToolContext* context, XmlCursor* collector) : toolContext(context), issues(collector) {}

    std::wstring firstText;   // e.g. the custom image tag of "CUSTOM_IMAGE_ATTACHED"
    std::wstring secondText;  // e.g. the attached image's file name
    std::wstring thirdText;
    kToolContext* toolContext = nullptr;  // the window that started the broadcast
    kDocumentServices* document = nullptr;
    kWorkbookServices* workbook = nullptr;
    kDrawingServices* drawing = nullptr;
    kShape* layer = nullptr;
    void* operation = nullptr;
    std::shared_ptr<kParentResources> parentResources;
    XmlCursor* issues = nullptr;  // collecting broadcasts append elements here
    std::map<std::wstring, std::wstring>* guidMap = nullptr;
    std::map<std::wstring, std::wstring>* secondMap = nullptr;
    void* page = nullptr;
    int32_t acted = 0;  // a handler that changed something sets it to 1

    // Drops the cached parent resources and, when document, workbook and drawing are
    // all set, caches new ones (parent link: the tool context).
    void ResetParentResources();
};
