// Date and time buttons: the last chosen moment (1306) written again into the
// destination items, each in its format and time zone.
#include <cmath>
#include <ctime>

#include "core/log.h"
#include "core/safe_format.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "forms/fi_btn.h"
#include "platform/win32/ole_date.h"

using GlobalUtil::EqualsNoCase;

namespace {

// Half a second as a fraction of a day: 0.5 / 86400.
constexpr double kHalfSecond = 5.787037037037037e-6;
// Characters of a formatted date, with its terminator.
constexpr size_t kFormatBuffer = 256;

// Automation dates before 30 December 1899 count their fraction forward from the
// (negative) day; arithmetic goes through a linear day count.
double ToLinear(double dt)
{
    // Example: -1.25 is 29 December 1899, 06:00. The day is -1 and the fraction 0.25, which gives
    // -0.75 on the linear scale.
    if (dt >= 0)
        return dt;
    const double day = std::trunc(dt);
    return day + (day - dt);
}

double FromLinear(double linear)
{
    if (linear >= 0)
        return linear;
    // Floor, not truncation, keeps the fraction positive: -0.75 gives day -1 and fraction 0.25,
    // and so -1.25 again.
    const double day = std::floor(linear);
    const double fraction = linear - day;
    return fraction == 0 ? day : day - fraction;
}

// Half a day before 0.25 (30 December 1899, 06:00) is -0.25 on the linear scale and -1.75 as a
// date, 29 December, 18:00. Plain addition would give -0.25, which reads as 06:00 on the 30th.
double AddDays(double dt, double days)
{
    return FromLinear(ToLinear(dt) + days);
}

const wchar_t* const kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                  L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

// Returns -1 at the first character that is not a digit, a value below every lower limit the
// caller tests. The caller must make sure that at + n lies within the string.
int Digits(const std::wstring& s, size_t at, size_t n)
{
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < L'0' || s[i] > L'9')
            return -1;
        v = v * 10 + (s[i] - L'0');
    }
    return v;
}

// Universal minus local time, in days, for a local moment.
double UtcMinusLocal(double at)
{
    COleDateTime when(at);
    std::tm tm{};
    tm.tm_year = when.GetYear() - 1900;
    tm.tm_mon = when.GetMonth() - 1;
    tm.tm_mday = when.GetDay();
    tm.tm_hour = when.GetHour();
    tm.tm_min = when.GetMinute();
    tm.tm_sec = when.GetSecond();
    // A negative value lets mktime work out whether daylight saving time applies at that moment.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // If mktime cannot represent the moment, the offset in force now is used instead.
    if (t == std::time_t(-1))
        t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff counts seconds east of Greenwich, hence the minus sign: two hours ahead is 7200,
    // which gives -1/12 day.
    return -double(local.tm_gmtoff) / 86400.0;
}

} // namespace

bool ReadIsoBasicTime(const std::wstring& text, double& date)
{
    // The reader's special value for the earliest time it knows: a lower-case "m", the
    // rest in any case, anything after it ignored. The other special values are no date.
    static const std::wstring kMinimum = L"minimum-date-time";
    if (!text.empty() && text[0] == L'm' && text.size() >= kMinimum.size() &&
        EqualsNoCase(text.substr(0, kMinimum.size()), kMinimum)) {
        date = COleDateTime(1400, 1, 1, 0, 0, 0).m_dt;
        return true;
    }
    // Eight date digits, the T and six time digits make 15, as in 20240305T143000. The length test
    // comes first and keeps every index below within the text.
    if (text.size() != 15 || text[8] != L'T')
        return false;
    const int y = Digits(text, 0, 4), mo = Digits(text, 4, 2), d = Digits(text, 6, 2);
    const int h = Digits(text, 9, 2), mi = Digits(text, 11, 2), s = Digits(text, 13, 2);
    if (y < 1400 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    COleDateTime dt;
    // The day had no upper limit above, so a date such as 31 April is left to this step. Reading
    // the day back catches one that was carried into the next month. On failure the caller's date
    // is unchanged.
    if (!dt.SetDateTime(y, mo, d, h, mi, s) || dt.GetStatus() != COleDateTime::valid || dt.GetDay() != d)
        return false;
    date = dt.m_dt;
    return true;
}

double SplitTimeZoneSuffix(std::wstring& name, double at)
{
    const size_t open = name.find(L'(');
    if (open == std::wstring::npos)
        return 0;
    std::wstring suffix = GlobalUtil::Trim(name.substr(open), L" ");
    // The name is cut at the first parenthesis whatever follows it, so "Visit (+5:30)" becomes
    // "Visit". A suffix without a number gives an offset of 0.
    name = name.substr(0, open);
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    if (EqualsNoCase(suffix, L"(gmt)"))
        return UtcMinusLocal(at);
    suffix = GlobalUtil::Trim(suffix, L"() ");
    const size_t colon = suffix.find(L':');
    std::wstring hours = suffix.substr(0, colon);
    const std::wstring minutes = colon == std::wstring::npos ? std::wstring() : suffix.substr(colon + 1);
    while (!hours.empty() && hours.front() == L' ')
        hours.erase(0, 1);
    double h = std::fabs(double(wcstol(hours.c_str(), nullptr, 10)));
    double m = std::fabs(double(wcstol(minutes.c_str(), nullptr, 10)));
    // The sign is taken from the text, not from the number, because "-0:30" parses to 0 hours and
    // would lose its minus. For "+5:30" the result is 5/24 + 30/1440, about 0.229 days.
    if (!hours.empty() && hours.front() == L'-') {
        h = -h;
        m = -m;
    }
    return h / 24 + m / 1440;
}

int64_t MinutesSinceYearStart(double date)
{
    const COleDateTime d(date);
    const COleDateTime start(d.GetYear(), 1, 1, 0, 0, 0);
    const double days = ToLinear(date) - ToLinear(start.m_dt);
    // Written as a negated comparison so that a difference that is not a number is turned away as
    // well.
    if (!(std::fabs(days) <= 367))  // a date outside the calendar has no year to count in
        return 0;
    // The half second keeps a value stored just below a full minute from being cut to the minute
    // before. 2 January, 01:30 gives 1440 + 90 = 1530.
    return int64_t(std::trunc((days + (days < 0 ? -kHalfSecond : kHalfSecond)) * 1440));
}

std::wstring ExpandMinutesOfYear(const std::wstring& format, int64_t minutes)
{
    const size_t at = format.find(L"%EM(");
    if (at == std::wstring::npos)
        return format;
    const size_t close = format.find(L')', at + 4);
    if (close == std::wstring::npos)
        return format;
    // The marker is four characters long, so the inner format starts at + 4. With 1530 minutes,
    // "%Y-%EM(%05d)" becomes "%Y-01530". Only the first marker is expanded.
    const std::wstring inner = format.substr(at + 4, close - at - 4);
    std::wstring text;
    if (SafeFormat::Classify(inner) != SafeFormat::Kind::Integer ||
        !SafeFormat::FormatInt(inner, int32_t(minutes), text))
        text = std::to_wstring(minutes);
    // The number is literal text for the date format that follows.
    std::wstring escaped;
    for (wchar_t c : text)
        escaped += c == L'%' ? std::wstring(L"%%") : std::wstring(1, c);
    return format.substr(0, at) + escaped + format.substr(close + 1);
}

void fiBtn::Exec_SetDateTimeFormats(const kParentResources& resources)
{
    std::wstring value = GetProperty(BtnProp::LastSelected);
    // Drops fractions of a second; without a dot the whole text is kept.
    const std::wstring T = value.substr(0, value.find(L'.'));
    double moment = 0;
    if (!ReadIsoBasicTime(T, moment)) {
        LOG_AT(Log::FTL, L"fiBtn::Exec_SetDateTimeFormats-Invalid date format: " + T);
        return;
    }
    const COleDateTime m(moment);
    wchar_t simple[40];
    swprintf(simple, 40, L"%04d-%ls-%02d %02d:%02d:%02d", m.GetYear(), kMonths[m.GetMonth() - 1], m.GetDay(),
             m.GetHour(), m.GetMinute(), m.GetSecond());
    // Replaces the ISO text with a readable one such as 2024-Mar-05 14:30:00, even if no entry
    // layer is found afterwards.
    SetProperty(BtnProp::LastSelected, simple);

    const int32_t action = GetAction();
    const bool timed = action == 10 || action == 11;
    const wchar_t* full = timed ? L"%d-%b-%Y %H:%M:%S" : L"%m/%d/%Y";
    // These formats apply only where the destination item has none of its own. The null format
    // makes action 1 skip the time destination.
    const std::pair<uint16_t, const wchar_t*> destinations[] = {
        {BtnProp::DestDateFull, full},  {BtnProp::DestDateM, L"%m"},    {BtnProp::DestDateD, L"%d"},
        {BtnProp::DestDateY, L"%Y"},    {BtnProp::DestDateOth1, full},  {BtnProp::DestDateOth2, full},
        {BtnProp::DestDateOth3, full},  {BtnProp::DestTime, timed ? L"%H:%M" : nullptr},
    };

    kDrawing* form = FormItemUtil::FormOf(&resources);
    kLayer* layer = FormItemUtil::EntryLayer(form);
    if (!layer)
        return;
    auto find = [&](const std::wstring& name) -> formItem* {
        for (kShape* s : layer->GetShapes().Shapes())
            if (auto* item = dynamic_cast<formItem*>(s); item && EqualsNoCase(item->GetName(), name))
                return item;
        return nullptr;
    };

    // If the full-date destination already shows a readable date, that date wins over the stored
    // moment. Its zone offset is taken off first: 14:30 under "(+2)" makes D 12:30.
    double D = moment;
    if (std::wstring name = GetProperty(BtnProp::DestDateFull); !name.empty()) {
        const double o1 = SplitTimeZoneSuffix(name, moment);
        double shown = 0;
        if (formItem* item = find(name))
            if (VarDateFromStr(item->GetText(), shown) == S_OK)
                D = AddDays(shown, -o1);
    }
    const int64_t minutes = MinutesSinceYearStart(D);
    for (const auto& [id, defaultFormat] : destinations) {
        std::wstring name = GetProperty(id);
        if (!defaultFormat || name.empty())
            continue;
        // The suffix has to come off before the lookup, since items are found by their bare name.
        const double o = SplitTimeZoneSuffix(name, D);
        formItem* item = find(name);
        if (!item)
            continue;
        std::wstring fmt = item->GetProperty(ItemProp::Format);
        if (fmt.empty())
            fmt = defaultFormat;
        // Must run before the date is formatted, because the date formatter does not know the
        // minutes marker.
        fmt = ExpandMinutesOfYear(fmt, minutes);
        const COleDateTime when(AddDays(D, o));
        std::wstring text;
        // Automation dates run from the year 100 to 9999.
        if (const int year = when.GetYear(); year < 100 || year > 9999)
            text = L"Invalid DateTime";
        else if (text = when.Format(fmt.c_str()); text.size() >= kFormatBuffer)
            text.clear();  // does not fit the formatting buffer
        // 1 means upper case and 2 lower case; other values leave the text as formatted.
        const int32_t textCase = item->GetPropertyInt(ItemProp::TextCase);
        if (textCase == 1)
            for (wchar_t& c : text)
                c = wchar_t(std::towupper(c));
        else if (textCase == 2)
            text = GlobalUtil::ToLower(text);
        item->SetText(form, {uint32_t(layer->GetId()), uint32_t(item->GetId())}, text);
    }
}
