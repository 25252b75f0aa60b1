#pragma once
// fiBtn: a push button on a form. Its action (BtnAction) says what a click does; the
// form-entry window carries the click out with the button's entry element, which also
// names the row a row action works on. Date and time buttons keep the last chosen
// moment (1306) and write it again into their destination items when a case is made
// from XML.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "forms/fe_item.h"
#include "forms/form_item.h"

class CMsgTarget;

namespace BtnProp {
inline constexpr uint16_t Action = 1301;
inline constexpr uint16_t Image = 1302;
inline constexpr uint16_t ToolTip = 1303;
inline constexpr uint16_t LastSelected = 1306;
inline constexpr uint16_t DestDateFull = 1307;
inline constexpr uint16_t DestDateM = 1308;
inline constexpr uint16_t DestDateD = 1309;
inline constexpr uint16_t DestDateY = 1310;
inline constexpr uint16_t DestDateOth1 = 1311;
inline constexpr uint16_t DestDateOth2 = 1312;
inline constexpr uint16_t DestDateOth3 = 1313;
inline constexpr uint16_t DateTmAltDef = 1314;
inline constexpr uint16_t DestGpsLat = 1315;
inline constexpr uint16_t DestGpsLong = 1316;
inline constexpr uint16_t DestGpsAlt = 1317;
inline constexpr uint16_t DestGpsMgrs = 1318;
inline constexpr uint16_t InsertForm = 1322;
inline constexpr uint16_t ShellExecute = 1323;
inline constexpr uint16_t DestTime = 1324;
inline constexpr uint16_t ImageTag = 1325;
inline constexpr uint16_t InsertFrom = 1326;
inline constexpr uint16_t InsertTo = 1327;
inline constexpr uint16_t InsertAt = 1328;
inline constexpr uint16_t RowTag = 1329;
inline constexpr uint16_t RowOccursMax = 1902;
} // namespace BtnProp

// The entry element of a button: the action, what the control shows and the row the
// action works on (0 for none).
class feBtnEntry : public feBtn {
public:
    using feBtn::feBtn;
    int32_t rowTargetId = 0;
    std::wstring label, image, toolTip;
};

class fiBtn : public formItem {
    DECLARE_SERIAL(fiBtn)
public:
    static constexpr uint8_t kSchema = 1;

    fiBtn() = default;
    fiBtn(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}
    explicit fiBtn(const kCfWrap& source) : formItem(source) {}

    int32_t GetAction() const { return GetPropertyInt(BtnProp::Action); }

    void Serialize(CArchive& ar) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void Draw(SDC& dc) override;
    void SaveFormsetValues() override;
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5106; }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2592; }
    std::wstring GetTypeName() const override { return LoadResString(5106); }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    void StoreToXmlOutput(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const std::wstring& prefix,
                          kXmlInstanceList& instances, int32_t groupKey, const kParentResources* context,
                          kXmlErrorMap* errors) override;
    void StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options) override;
    void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) override;
    bool IsOutputEnabled() const override { return false; }
    std::unique_ptr<feItem> CreateEntryEditor(kDrawing& form, uint32_t layerId) override;
    void ValidateProperties(kBroadcastResources& record) override;
    void QualifyForRow(formItem& row, const std::wstring& index) override;
    // A recalculation applies the button's formula in the window the form is shown in.
    using formItem::Recalculate;
    void Recalculate(const kParentResources& resources) override;

    // The row target of the entry element: a row id, 0 for none; false when the
    // action gets no element.
    bool FindRowTarget(kLayer& layer, int32_t& rowId) const;
    // The same over row look-ups by key (the row with a key, the repeating row for it).
    using RowLookup = std::function<kShape*(const class CRowKey&)>;
    bool ChooseRowTarget(const RowLookup& findRow, const RowLookup& findRepeating, int32_t& rowId) const;
    // Rows (in layer order) whose formset Name is the tag that stem from more than one
    // formset row.
    static bool RowTagIsAmbiguous(const std::vector<kShape*>& rows, const std::wstring& tag);
    // Writes the last chosen moment (1306) into the destinations again.
    virtual void Exec_SetDateTimeFormats(const kParentResources& resources);
    // The button's formula value to its target; then message 1806 to the window's
    // descendants.
    virtual void ApplyFormula(CMsgTarget* window, const kParentResources& resources);
};

// Takes a time-zone suffix ("(gmt)", "(+5:30)", "(-2)") off a destination name; the
// offset in days to add (0 without one). "(gmt)" is the universal-minus-local
// difference at the moment `at` (an automation date in local time).
double SplitTimeZoneSuffix(std::wstring& name, double at);
// "%EM(" inner ")" replaced by the inner numeric format applied to minutes; a format
// that is not one numeric conversion writes the number plain.
std::wstring ExpandMinutesOfYear(const std::wstring& format, int64_t minutes);
// The whole minutes from 1 January 00:00 of the date's year to the date.
int64_t MinutesSinceYearStart(double date);
// Reads "YYYYMMDDTHHMMSS" (ISO basic), or the special value "minimum-date-time"
// (1 January 1400), as an automation date; false when malformed or another special value.
bool ReadIsoBasicTime(const std::wstring& text, double& date);
