// Maintenance converters of legacy diagrams:
//   VistrelConvert symbols <symbol archive> <thumbnail folder> <SVG folder>
//       one PNG thumbnail and one SVG file per symbol of the archive
//   VistrelConvert templates <template folder> <SVG folder>
//       one SVG file per diagram file (.kmw, .vqs) of the folder
//   VistrelConvert modelxml <case> <XML file>
//       the model XML of every diagram of the case
// Exits 0 when the run went through, 1 when an input or output is missing or the case
// cannot be read (the reason on stderr), 2 on a wrong command line.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "interchange/diagram_svg_folders.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

namespace {

namespace fs = std::filesystem;

int Usage()
{
    std::fprintf(stderr, "usage: VistrelConvert symbols <symbol archive> <thumbnail folder> <SVG folder>\n"
                         "       VistrelConvert templates <template folder> <SVG folder>\n"
                         "       VistrelConvert modelxml <case> <XML file>\n");
    return 2;
}

bool Expect(bool ok, const char* what, const std::string& path)
{
    if (!ok)
        std::fprintf(stderr, "VistrelConvert: %s: %s\n", what, path.c_str());
    return ok;
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool IsRegularFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Every scene of the case as an element "kDrawing" (its name as the attribute "Name")
// holding each layer's model XML in an element "kLayer", under the root "Diagrams".
int WriteModelXml(const std::string& casePath, const std::string& outPath)
{
    CDossekDoc doc;
    std::wstring error;
    if (!doc.LoadFromFile(Unicode::FromUtf8(casePath), error)) {
        std::fprintf(stderr, "VistrelConvert: cannot read %s: %s\n", casePath.c_str(), Unicode::ToUtf8(error).c_str());
        return 1;
    }
    XmlCursor xml;
    xml.AddElem(L"Diagrams");
    xml.IntoElem();
    if (kWrkBk* workbook = doc.GetWorkbook())
        for (kDrawing* scene : workbook->GetScenes()) {
            if (!scene)
                continue;
            scene->UnpackLayers();
            xml.AddElem(L"kDrawing");
            xml.SetAttrib(L"Name", scene->GetName());
            xml.IntoElem();
            for (kLayer* layer : scene->GetLayers()) {
                if (!layer)
                    continue;
                xml.AddElem(L"kLayer");
                xml.IntoElem();
                layer->XmlExchange(xml, nullptr, true);
                xml.OutOfElem();
            }
            xml.OutOfElem();
        }
    if (!xml.Save(Unicode::FromUtf8(outPath))) {
        std::fprintf(stderr, "VistrelConvert: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "symbols") {
        if (!Expect(IsRegularFile(args[1]), "no symbol archive", args[1]) ||
            !Expect(IsFolder(args[2]), "no thumbnail folder", args[2]) ||
            !Expect(IsFolder(args[3]), "no SVG folder", args[3]))
            return 1;
        ConvertSymbolArchiveToSvg(Unicode::FromUtf8(args[1]), Unicode::FromUtf8(args[2]), Unicode::FromUtf8(args[3]));
        return 0;
    }
    if (args.size() == 3 && args[0] == "templates") {
        if (!Expect(IsFolder(args[1]), "no template folder", args[1]) ||
            !Expect(IsFolder(args[2]), "no SVG folder", args[2]))
            return 1;
        ConvertTemplateFolderToSvg(Unicode::FromUtf8(args[1]), Unicode::FromUtf8(args[2]));
        return 0;
    }
    if (args.size() == 3 && args[0] == "modelxml") {
        if (!Expect(IsRegularFile(args[1]), "no case file", args[1]))
            return 1;
        return WriteModelXml(args[1], args[2]);
    }
    return Usage();
}
