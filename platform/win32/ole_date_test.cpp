/*
 * Checks date parsing and serial numbers in three ways: fixed serial values, a table of texts in
 * the C locale, and 400 generated dates per locale that Python writes and the parser must read
 * back. Text cases go through Stamp, which parses and then formats, so both directions are covered
 * together. Parsing depends on the process-wide LC_TIME, so tests that need a certain locale hold
 * a TimeLocale for their whole body.
 */
#include "platform/win32/ole_date.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

// Switches LC_TIME for one test and restores it.
class TimeLocale {
public:
    explicit TimeLocale(const char* name)
    {
        // Copied into a string, because a later setlocale call may overwrite the text it returned.
        m_old = std::setlocale(LC_TIME, nullptr);
        // A locale that is not installed gives null and leaves the current one in force.
        m_ok = std::setlocale(LC_TIME, name) != nullptr;
    }
    ~TimeLocale() { std::setlocale(LC_TIME, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

std::wstring Stamp(std::wstring_view text)
{
    COleDateTime d;
    // A refused text becomes a marker, so good and bad inputs can share one table.
    if (!d.ParseDateTime(text))
        return L"<invalid>";
    return d.Format(L"%Y%m%d-%H%M%S");
}

TEST(OleDate, SerialNumbers)
{
    EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).m_dt, 0.0);
    EXPECT_EQ(COleDateTime(1900, 1, 1, 0, 0, 0).m_dt, 2.0);
    EXPECT_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).m_dt, -1.25);
    EXPECT_EQ(COleDateTime(2021, 3, 5, 12, 0, 0).m_dt, 44260.5);
    COleDateTime back(-1.25);
    EXPECT_EQ(back.GetDay(), 29);
    EXPECT_EQ(back.GetHour(), 6);
    EXPECT_EQ(COleDateTime(2021, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    // Serial numbers outside the years 100 to 9999 give no parts and no text.
    EXPECT_EQ(COleDateTime(-657434.0).GetYear(), 100);
    EXPECT_EQ(COleDateTime(2958465.5).GetYear(), 9999);
    // The first two lie one day outside each end, and the third rounds up into the year 10000. The
    // last is exactly 3e6, which passes the magnitude test in Split and is stopped by its year
    // test.
    for (double outside : {-657435.0, 2958466.0, 2958465.999999999, 2.9e6 + 1e5}) {
        EXPECT_EQ(COleDateTime(outside).GetYear(), -1) << outside;
        EXPECT_EQ(COleDateTime(outside).Format(L"%Y"), L"") << outside;
    }
}

TEST(OleDate, FormsOfTheCLocale)
{
    // The C locale puts the month first, which is why "13/5/2021" is invalid.
    TimeLocale c("C");
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"2021-03-05 14:07:09", L"20210305-140709"},
        {L"2021-03-05T14:07:09", L"20210305-140709"},
        {L"3/5/2021 2:07:09 PM", L"20210305-140709"},
        {L"3/5/21", L"20210305-000000"},
        {L"3/5/45", L"19450305-000000"},
        {L"5 March 2021 14:07:09", L"20210305-140709"},
        {L"March 5, 2021", L"20210305-000000"},
        {L"05-mar-2021 12:00 am", L"20210305-000000"},
        {L"14:07", L"18991230-140700"},
        {L"2/30/2021", L"<invalid>"},
        {L"13/5/2021", L"<invalid>"},
        {L"25:00", L"<invalid>"},
        {L"hello", L"<invalid>"},
        {L"", L"<invalid>"},
        {L"1/2/3/4", L"<invalid>"},
        {L"99999999999/1/1", L"<invalid>"},
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ(Stamp(in), out) << Unicode::ToUtf8(in);
}

// Dates written by Python's datetime in a locale read back as the same moment.
void CheckAgainstPython(const char* locale)
{
    TimeLocale loc(locale);
    if (!loc.ok())
        GTEST_SKIP() << locale << " is not installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    TempDir dir("ole_date");
    const std::string out = (dir / "dates.txt").string();
    // The fixed seed makes each run repeat the same dates. They span 99 * 365 = 36135 days from
    // 1930, ending in 2028, so a two-digit year written by '%x' falls within the parser's 1930 to
    // 2029 window. Fields that a form leaves out are reset in the expected value.
    const std::string script =
        "import datetime, locale, random, sys\n"
        "locale.setlocale(locale.LC_TIME, sys.argv[1])\n"
        "rng = random.Random(7)\n"
        "forms = ['%x %X', '%d %B %Y %H:%M:%S', '%B %d, %Y %H:%M', '%d-%b-%Y %H:%M:%S', '%Y-%m-%dT%H:%M:%S', '%x', '%X']\n"
        "if locale.nl_langinfo(locale.AM_STR): forms.append('%x %I:%M:%S %p')\n"
        "with open(sys.argv[2], 'w', encoding='utf-8') as f:\n"
        "    for i in range(400):\n"
        "        d = datetime.datetime(1930, 1, 1) + datetime.timedelta(seconds=rng.randrange(0, 99 * 365 * 86400))\n"
        "        form = forms[i % len(forms)]\n"
        "        text = d.strftime(form)\n"
        "        if '%M' in form and '%S' not in form: d = d.replace(second=0)\n"
        "        if form == '%x': d = d.replace(hour=0, minute=0, second=0)\n"
        "        if form == '%X': d = d.replace(year=1899, month=12, day=30)\n"
        "        f.write(text + '\\t' + d.strftime('%Y%m%d-%H%M%S') + '\\n')\n";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python runs it.
    std::ofstream(dir / "gen.py") << script;
    const std::string cmd = "/usr/bin/python3 " + (dir / "gen.py").string() + " " + locale + " " + out + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        std::wstring text = Unicode::FromUtf8(line.substr(0, tab));
        EXPECT_EQ(Stamp(text), Unicode::FromUtf8(line.substr(tab + 1))) << locale << ": " << line;
        ++n;
    }
    // Without this count, an empty output file would pass with nothing compared.
    EXPECT_EQ(n, 400);
}

TEST(OleDate, ReadsWhatPythonWritesInCUtf8)
{
    CheckAgainstPython("C.UTF-8");
}

TEST(OleDate, ReadsWhatPythonWritesInGerman)
{
    // Covers a locale with the day first and month names beyond ASCII.
    CheckAgainstPython("de_DE.UTF-8");
}

} // namespace
