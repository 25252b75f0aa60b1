// Tables files and their schema export.
#include "shell/tables.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/text_util.h"
#include "tests/support/temp_dir.h"

TEST(Tables, TextFormatSectionsRowsAndComments)
{
    // "ignored before" precedes any header and "lost" follows the nameless "[]", so neither
    // reaches a table. The two Colors headers differ in blanks and brackets but give one name.
    const std::wstring text = L"ignored before\n[ Colors ]]\r\nred\tRed\tx\textra\n  \n;c\tComment\n"
                              L"Blue only\n[]\nlost\n[Colors]\ng\tGreen\n[Other ]\na\t\tz\n\t\ttrimmed\n";
    EditTableMap system, formset;
    ParseTableText(text, false, system);
    ParseTableText(text, true, formset);
    ASSERT_EQ(system.size(), 2u);
    const kEditTable& colors = *system.at(L"Colors");
    // Three rows come from the first Colors section, "red", ";c" and "Blue only", and "g" comes
    // from the second. The formset parse drops ";c" and keeps three.
    ASSERT_EQ(colors.GetCount(), 4);
    EXPECT_EQ(colors.GetCodes()[0], L"red");
    EXPECT_EQ(colors.GetTexts()[0], L"Red");
    EXPECT_EQ(colors.GetExtras()[0], L"x");
    EXPECT_EQ(colors.GetCodes()[1], L";c"); // a comment only in formset tables
    EXPECT_EQ(colors.GetTexts()[2], L"Blue only");
    EXPECT_EQ(colors.GetCodes()[2], L"");
    EXPECT_EQ(colors.GetCodes()[3], L"g"); // sections of one name merge
    EXPECT_EQ(formset.at(L"Colors")->GetCount(), 3);
    EXPECT_EQ(system.at(L"Other")->GetExtras()[0], L"z");
    EXPECT_EQ(system.at(L"Other")->GetTexts()[1], L"trimmed"); // blanks, tabs included, trimmed first
    // The byte E9 opens a three-byte UTF-8 sequence that never follows, so this text is read as
    // Windows-1252. The next one is valid UTF-8 after its mark, and both give the same word.
    EXPECT_EQ(DecodeTableBytes("caf\xE9"), L"caf\u00E9");
    EXPECT_EQ(DecodeTableBytes("\xEF\xBB\xBF" "caf\xC3\xA9"), L"caf\u00E9");
}

TEST(Tables, SchemaOfMarkupCharactersParsesWithPython)
{
    EditTableMap tables;
    // "none" has no tab, so it becomes a text without a code and must be absent from the schema.
    // "[Empty]" gives a type with no values.
    ParseTableText(L"[Road Types]\nA&B\tAlley <rear> & \"side\"\n'q'\tQ\nnone\n[Empty]\n", true, tables);
    const std::wstring xsd = BuildTablesXsd(tables);
    EXPECT_NE(xsd.find(L"<xs:simpleType name=\"RoadTypesType\">\r\n  <xs:restriction base=\"xs:string\">\r\n"
                       L"    <xs:enumeration value=\"A&amp;B\">\r\n      <xs:annotation>\r\n"
                       L"        <xs:documentation>Alley &lt;rear&gt; &amp; &quot;side&quot;</xs:documentation>\r\n"
                       L"      </xs:annotation>\r\n    </xs:enumeration>\r\n"
                       L"    <xs:enumeration value=\"&apos;q&apos;\">\r\n      <xs:annotation>\r\n"),
              std::wstring::npos);
    EXPECT_EQ(BuildTablesXsd({}), L"");

    // The export is a fragment that does not declare the xs prefix, so it is wrapped in a schema
    // element before parsing.
    TempDir dir("tables_test");
    auto file = dir.Write("schema.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" +
                                            Unicode::ToUtf8(xsd) + "</xs:schema>");
    // The parser undoes the escapes, so the script compares with the original texts, such as
    // "A&B". It exits with 3 on a difference; a document that is not well-formed raises an
    // exception, which also gives a non-zero status.
    const std::string command =
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "ns = '{http://www.w3.org/2001/XMLSchema}'; "
        "v = [e.get('value') for e in r.iter(ns + 'enumeration')]; "
        "d = [e.text for e in r.iter(ns + 'documentation')]; "
        "sys.exit(0 if v == ['A&B', \\\"'q'\\\"] and d == ['Alley <rear> & \\\"side\\\"', 'Q'] else 3)\" '" +
        file.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(Tables, SystemTablesAreReadOnceFromTheFile)
{
    TempDir dir("tables_test");
    auto file = dir.Write("qlmtables.txt", "[States]\nNY\tNew York\n");
    CSystemTables tables;
    tables.SetFilePath(Unicode::FromUtf8(file.string()));
    const kEditTable* states = tables.GetSystemTableByName(L"States");
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states->GetTexts()[0], L"New York");
    EXPECT_EQ(tables.GetSystemTableByName(L"states"), nullptr); // names match exactly
    // The file no longer holds States, so getting the same pointer again shows that the answer
    // came from the cache.
    dir.Write("qlmtables.txt", "[Other]\n");
    EXPECT_EQ(tables.GetSystemTableByName(L"States"), states);
}

TEST(Tables, SystemTablesFileHeldByAnotherIsNotReadUntilReleased)
{
    TempDir dir("tables_test");
    auto file = dir.Write("qlmtables.txt", "[States]\nNY\tNew York\n");
    CSystemTables tables;
    tables.SetFilePath(Unicode::FromUtf8(file.string()));
    // Another holder of the file, shared or exclusive, keeps it from being opened alone.
    for (int lock : {LOCK_SH, LOCK_EX}) {
        // A flock lock belongs to the open file, not to the process, so this second descriptor
        // conflicts with the reader's own even within one process.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A shared lock is enough to block the reader, because it asks for an exclusive one.
        ASSERT_EQ(::flock(fd, lock), 0);
        const kEditTable* table = nullptr;
        kResult res = tables.GetSystemTableByName(L"States", table);
        EXPECT_TRUE(res.Failed()) << lock;
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(tables.GetCount(), 0u); // nothing cached: tried again next time
        ::close(fd);
    }
    // The same object succeeds once the locks are gone, so the earlier failures left nothing
    // behind that stops a new read.
    EXPECT_NE(tables.GetSystemTableByName(L"States"), nullptr);
}
