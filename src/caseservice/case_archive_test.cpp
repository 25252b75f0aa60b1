// Diagram-editor case archives made by Python's zipfile, and the workbook XML read back
// by xml.etree.
#include <gtest/gtest.h>

#include <filesystem>

#include "caseservice/case_archive.h"
#include "caseservice/caseservice_test_util.h"
#include "core/appdata_path.h"
#include "interchange/xml_reader_writer.h"

namespace fs = std::filesystem;

namespace {

// Writes one archive per case into sys.argv[1].
constexpr const char* kMakeArchives = R"(
import json, os, struct, sys, zipfile
out = sys.argv[1]
def make(name, items, compress=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(out, name + '.vmrz'), 'w', compress) as z:
        for item, data in items:
            z.writestr(item, data if isinstance(data, bytes) else data.encode('utf-8'))
def manifest(ids, version=1):
    return json.dumps({'SchemaVersion': version, 'Diagrams': ids})
def meta(title, description='d'):
    return json.dumps({'Title': title, 'Description': description}, ensure_ascii=False)
make('good', [('manifest.json', manifest(['d1', 'D2'])),
              ('diagrams/d1/diagram.svg', '<svg>a]]>b \u00e9</svg>'), ('diagrams/d1/metadata.json', meta('T1 \u00e9', 'first')),
              ('Diagrams/d2/DIAGRAM.svg', b'<svg>caf\xe9</svg>\x00tail'), ('DIAGRAMS/D2/Metadata.JSON', meta('T2'))])
make('nomanifest', [('other.json', '{}')])
make('badjson', [('manifest.json', '{not json')])
for label, version in (('v0', 0), ('vneg', -2), ('vtext', '1')):
    make(label, [('manifest.json', manifest(['a'], version))])
make('notobject', [('manifest.json', json.dumps([{'SchemaVersion': 1}]))])
make('vmissing', [('manifest.json', json.dumps({'Diagrams': ['a']}))])
make('nodiagrams', [('manifest.json', manifest([]))])
make('secondmissing', [('manifest.json', manifest(['a', 'b'])), ('diagrams/a/diagram.svg', '<svg/>'),
                       ('diagrams/a/metadata.json', meta('A'))])
make('badmeta', [('manifest.json', manifest(['a', 'b'])), ('diagrams/a/diagram.svg', '<svg/>'),
                 ('diagrams/a/metadata.json', '{'), ('diagrams/b/diagram.svg', '<svg>b</svg>'),
                 ('diagrams/b/metadata.json', meta('B'))])
make('emptyitem', [('manifest.json', '')])
# A manifest that claims 300 MB.
make('huge', [('manifest.json', manifest(['a']))], zipfile.ZIP_STORED)
path = os.path.join(out, 'huge.vmrz')
data = bytearray(open(path, 'rb').read())
at = data.find(b'PK\x01\x02')
data[at + 24:at + 28] = struct.pack('<I', 300 << 20)
open(path, 'wb').write(bytes(data))
# Deflated bytes that end early.
make('truncated', [('manifest.json', manifest(['a']) + ' ' * 4000)])
path = os.path.join(out, 'truncated.vmrz')
data = bytearray(open(path, 'rb').read())
at = data.find(b'PK\x03\x04') + 30 + len('manifest.json')
data[at + 2:at + 12] = b'\xff' * 10
open(path, 'wb').write(bytes(data))
open(os.path.join(out, 'notzip.vmrz'), 'w').write('plain text')
print('made')
)";

// label|description|svg of each diagram, one line each.
constexpr const char* kReadWorkbook = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == 'Workbook'
for d in root.find('diagramList').findall('diagram'):
    print('|'.join([d.findtext('label'), d.findtext('description'), d.findtext('diagramSvg')]).encode('unicode_escape').decode('ascii'))
)";

// Runs a table of good and damaged archives through ConvertCaseArchive and compares the exact
// error text. Where diagrams are expected, a separate XML parser reads the result, so a mistake
// shared by the program's own writer and reader would still show.
TEST(CaseArchive, ArchivesBecomeWorkbookXml)
{
    TempDir dir("case_archive");
    fs::create_directories(dir / "in");
    // The script prints this as its last step, so the comparison also proves that all archives
    // were written.
    ASSERT_EQ(cs_test::RunPython(dir, kMakeArchives, {(dir / "in").string()}), "made\n");
    // Sends the program's data folder into the temporary directory, since the conversion is left
    // to choose the place of its XML file. The lambda refers to the local dir, so it must be taken
    // out again before the test ends.
    kAppdataPath::SetDataFolderProvider([&dir] { return dir.File("data"); });
    struct Case {
        const char* name;
        std::wstring error; // "@" stands for the archive path
        // Expected output of the reading script, one line per diagram. When empty, the XML is not
        // looked at.
        std::string diagrams;
    };
    // In "good", the id D2 finds its items despite different case, its lone E9 byte is read as
    // Windows-1252, and "tail" behind the zero byte is gone. The reader prints é as \xe9, hence
    // the doubled backslash. "secondmissing" has both an error and a diagram, because the first
    // was written before the second failed. "badmeta" loses diagram a without an error and keeps
    // b.
    const std::vector<Case> cases = {
        {"good", L"", "T1 \\xe9|first|<svg>a]]>b \\xe9</svg>\nT2|d|<svg>caf\\xe9</svg>\n"},
        {"nomanifest", L"Failed to locate in archive: manifest.json", ""},
        {"badjson", L"Unable to create a valid xml for Dossek: @", ""},
        {"v0", L"Dossek is not compatible: @", ""},
        {"vneg", L"Dossek is not compatible: @", ""},
        {"vtext", L"Dossek is not compatible: @", ""},
        {"notobject", L"Dossek is not compatible: @", ""},
        {"vmissing", L"Dossek is not compatible: @", ""},
        {"nodiagrams", L"Unable to create a valid xml for Dossek: @", ""},
        {"secondmissing", L"Failed to locate in archive: diagrams/b/diagram.svg", "A|d|<svg/>\n"},
        {"badmeta", L"", "B|d|<svg>b</svg>\n"},
        {"emptyitem", L"Empty item: manifest.json", ""},
        {"huge", L"Failure occurred allocating memory for document decompression: manifest.json", ""},
        {"truncated", L"Unable to process file; @", ""},
        {"notzip", L"Unable to open document file @", ""},
        {"missing", L"Unable to open document file @", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For "missing" the script makes no file, so this path leads nowhere and must give the
        // same error as a file that is no ZIP.
        const std::wstring archive = Unicode::FromUtf8((dir / "in" / (std::string(c.name) + ".vmrz")).string());
        CXmlWriter writer;
        // An empty xmlPath asks for a temporary file. Both strings are new in each round, so
        // nothing carries over from the archive before.
        std::wstring xmlPath, error;
        ConvertCaseArchive(writer, archive, xmlPath, error);
        std::wstring expected = c.error;
        // Messages that name an item instead of the archive have no "@" and are compared as they
        // stand.
        if (const size_t at = expected.find(L'@'); at != std::wstring::npos)
            expected.replace(at, 1, archive);
        EXPECT_EQ(error, expected);
        if (!c.diagrams.empty()) {
            // Checked even when an error is expected: the path must be given back once the file
            // has been opened, whatever happens to later diagrams.
            ASSERT_FALSE(xmlPath.empty());
            // The ending has 11 characters, which shows that the writer chose the name itself.
            EXPECT_EQ(xmlPath.substr(xmlPath.size() - 11), L"_writer.xml");
            EXPECT_EQ(cs_test::RunPython(dir, kReadWorkbook, {Unicode::ToUtf8(xmlPath)}), c.diagrams);
        }
    }
    // Dropped while dir still exists, so no later test calls a lambda with a dead reference.
    kAppdataPath::SetDataFolderProvider(nullptr);
}

} // namespace
