// The printer each case remembers: switching cases switches the current printer,
// confirming a set-up stores it in the case and for the case's formset.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "document/dossek_doc.h"
#include "drawing/workbook.h"
#include "shell/doc_template.h"
#include "shell/dossek_app.h"
#include "shell/shell_doc_host.h"

namespace {

// Printers by name with the fields each declares.
struct FakePrinters : kPrinterSystem {
    // Maps a printer name to the field bits that printer declares. A name that is missing here
    // stands for a printer that cannot be opened.
    std::map<std::wstring, uint32_t> printers;
    std::optional<kPrinterRecord> defaultPrinter;
    // OpenPrinter records the wanted name here before it looks it up, so failed attempts count
    // too. An empty list therefore proves that no printer was asked for.
    std::vector<std::wstring> opened;
    std::optional<kPrinterRecord> DefaultPrinter() override { return defaultPrinter; }
    std::optional<kPrinterRecord> OpenPrinter(const kPrtSettingsEx& wanted) override
    {
        opened.push_back(wanted.printerName);
        auto it = printers.find(wanted.printerName);
        if (it == printers.end())
            return std::nullopt;
        kPrinterRecord r;
        // The record takes its name and declared fields first, so ApplyDeclared already knows
        // which of the wanted values this printer supports.
        r.printerName = wanted.printerName;
        r.fields = it->second;
        r.ApplyDeclared(wanted);
        return r;
    }
};

constexpr uint32_t kAllFields = DevModeField::Orientation | DevModeField::PaperSize | DevModeField::DefaultSource;

struct PrinterWorld {
    FakePrinters printers;
    // Member order matters: the fake is built first, installed here, and only then is app
    // constructed, so the application meets the fake from its first moment. On the way out the
    // destructor body puts the earlier system back while app and printers still exist.
    kPrinterSystem* previous = SetPrinterSystem(&printers);
    CDossekApp app;
    std::vector<UINT> sent;
    PrinterWorld()
    {
        // Lab does not declare a paper source, which lets the tests tell a value that is taken
        // over from one that is ignored.
        printers.printers = {{L"Office", kAllFields}, {L"Lab", DevModeField::Orientation | DevModeField::PaperSize}};
        kPrinterRecord office;
        office.printerName = L"Office";
        office.fields = kAllFields;
        printers.defaultPrinter = office;
        // The second hook collects each message the application sends. It captures this, so a
        // PrinterWorld must stay at the address where it was built.
        app.SetPrinterViewHooks({nullptr, [this](UINT m) { sent.push_back(m); }});
    }
    ~PrinterWorld() { SetPrinterSystem(previous); }
    std::unique_ptr<CDossekDoc> Case(const std::wstring& printSetup)
    {
        auto doc = std::make_unique<CDossekDoc>(new kWrkBk);
        doc->SetDocProperty(27, printSetup);
        // Setting the property may mark the case, so the flag is cleared; a later IsModified then
        // reports only what the tested call did.
        doc->SetModifiedFlag(false);
        return doc;
    }
    std::wstring Current() const { return app.GetCurrentPrintSetupText(); }
};

} // namespace

TEST(PrinterPerCase, SwitchingCasesSwitchesThePrinter)
{
    PrinterWorld w;
    // This text equals what the default printer yields: the constructor sets only the name and the
    // fields of that record, and orientation 1, paper 1 and source 7 are the record's own
    // defaults.
    auto a = w.Case(L"Office|1|1|7||||");
    auto b = w.Case(L"Lab|2|5|7||||");
    // Only the addresses of these variables are used, as identities of views. Their values are
    // never set or read here.
    int viewA1, viewA2, viewB;

    w.app.OnViewActivated(true, &viewA1, a.get());
    EXPECT_EQ(w.Current(), L"Office|1|1|7||||");
    EXPECT_TRUE(w.sent.empty());  // the default printer already was current
    w.app.OnViewActivated(true, &viewB, b.get());
    EXPECT_EQ(w.Current(), L"Lab|2|5|7||||");
    // Going from Office to Lab changes the printer's name, and exactly one message goes out.
    EXPECT_EQ(w.sent, std::vector<UINT>{1731});
    w.app.OnViewActivated(false, &viewB, b.get());
    EXPECT_EQ(w.app.GetActiveView(), nullptr);
    EXPECT_EQ(w.app.GetPrinterDocument(), nullptr);
    // Deactivating the view cleared the active view and the printer document, but Lab stayed the
    // current printer. Activating the first case is therefore a change again and brings the second
    // message.
    w.app.OnViewActivated(true, &viewA2, a.get());
    EXPECT_EQ(w.Current(), L"Office|1|1|7||||");
    EXPECT_EQ(w.sent, (std::vector<UINT>{1731, 1731}));
    // Another view of the same case: its text equals the applied one, nothing changes.
    w.printers.opened.clear();
    w.app.OnViewActivated(true, &viewA1, a.get());
    // The printer is left alone, yet the active view still moves from viewA2 to viewA1.
    EXPECT_EQ(w.app.GetActiveView(), &viewA1);
    EXPECT_EQ(w.app.GetPrinterDocument(), a.get());
    EXPECT_TRUE(w.printers.opened.empty());
    EXPECT_EQ(w.sent.size(), 2u);
}

TEST(PrinterPerCase, ApplyingACasePrinter)
{
    // Each row sets a current printer, lets a case with its own setup apply its printer, and
    // states the resulting text and the number of messages.
    struct Row {
        const char* what;
        std::wstring current;        // the current printer before (name|orientation|paper|source)
        uint32_t currentFields;
        std::wstring caseSetup;      // property 27
        std::wstring defaultSetup;   // the globals manager's default setup
        // With a command-line print the case's values go to the default printer: Lab|2|5|7 in the
        // case becomes Office|2|5|7, with orientation and paper from the case and the name from
        // the default.
        bool commandLinePrint;
        // Lab declares no source, so the case text Lab|2|5|3 ends as Lab|2|5|7: orientation 2 and
        // paper 5 are taken, source 3 is not.
        std::wstring expected;
        // A message is expected just in the rows where the printer's name changes. Rows that alter
        // only orientation, paper or source expect 0.
        size_t messages;
    } rows[] = {
        {"another printer", L"Office|1|1|7||||", kAllFields, L"Lab|2|5|3||||", L"", false, L"Lab|2|5|7||||", 1},
        {"unknown printer stays", L"Office|1|1|7||||", kAllFields, L"Gone|2|5|7||||", L"", false,
         L"Office|1|1|7||||", 0},
        {"same printer takes the values", L"Office|1|1|7||||", kAllFields, L"Office|2|5|4||||", L"", false,
         L"Office|2|5|4||||", 0},
        {"undeclared source kept", L"Lab|1|1|3||||", DevModeField::Orientation | DevModeField::PaperSize,
         L"Lab|2|9|7||||", L"", false, L"Lab|2|9|3||||", 0},
        {"-1 keeps a field", L"Office|2|5|4||||", kAllFields, L"Office|-1|-1|-1||||", L"", false,
         L"Office|2|5|4||||", 0},
        {"no text, no default: new settings", L"Office|2|5|4||||", kAllFields, L"", L"", false,
         L"Office|1|1|7||||", 0},
        {"unparsable text: new settings", L"Office|2|5|4||||", kAllFields, L"garbage", L"", false,
         L"Office|1|1|7||||", 0},
        {"no text: the default setup", L"Office|1|1|7||||", kAllFields, L"", L"Lab|2|1|7||||", false,
         L"Lab|2|1|7||||", 1},
        {"command-line print: the default printer", L"Lab|1|1|7||||", kAllFields, L"Lab|2|5|7||||",
         L"Office|1|1|7||||", true, L"Office|2|5|7||||", 1},
    };
    for (const Row& r : rows) {
        // A new world for each row keeps the messages and the current printer of one row out of
        // the next.
        PrinterWorld w;
        kPrtSettingsEx current;
        // A row text that does not parse ends the whole test here, since the record below would be
        // built from meaningless values.
        ASSERT_TRUE(current.FromString(r.current));
        kPrinterRecord record;
        record.printerName = current.printerName;
        // The fields come from the row and not from the fake's table, so a row can give the
        // current printer other abilities than the same name has when it is opened.
        record.fields = r.currentFields;
        record.orientation = current.orientation;
        record.paperSize = current.paperSize;
        record.paperSource = current.paperSource;
        // Rows that expect 0 messages also depend on this call sending none itself.
        w.app.SetCurrentPrinter(record);
        w.app.GetGlobalsMgr().defaultPrintSetup = r.defaultSetup;
        if (r.commandLinePrint)
            w.app.m_shellCmd.command = CDossekApp::ShellCommandInfo::FilePrint;
        auto doc = w.Case(r.caseSetup);
        w.app.ApplyDocumentPrinter(doc.get());
        EXPECT_EQ(w.Current(), r.expected) << r.what;
        EXPECT_EQ(w.sent.size(), r.messages) << r.what;
        // The case becomes the printer document in every row, even when its printer is unknown and
        // the current one stays.
        EXPECT_EQ(w.app.GetPrinterDocument(), doc.get()) << r.what;
    }
}

TEST(PrinterPerCase, ConfirmedSetupGoesToTheCaseAndItsFormset)
{
    PrinterWorld w;
    auto doc = w.Case(L"");
    // The entry is read below as "traffic report": the folder and the extension of this path take
    // no part in the key.
    doc->SetDocProperty(1, L"C:\\Forms\\Traffic Report.zkvt");
    doc->SetModifiedFlag(false);
    // Without a printer the case keeps its text and the formset's entry is emptied.
    w.app.GetSettingsMgr().WriteProfileStringW(L"PrintSetup", L"traffic report", L"Office|1|1|7||||");
    w.app.StorePrinterInDocument(*doc);
    w.app.SavePrinterSetupForFormset(*doc);
    EXPECT_FALSE(doc->IsModified());
    // HasKey tells an emptied entry from a removed one; the read on the next line would give an
    // empty string for both.
    EXPECT_TRUE(w.app.GetSettingsMgr().HasKey(L"PrintSetup", L"traffic report"));
    EXPECT_EQ(w.app.GetSettingsMgr().GetProfileStringW(L"PrintSetup", L"traffic report", L""), L"");

    kPrinterRecord lab;
    lab.printerName = L"Lab";
    lab.orientation = 2;
    // Paper and source were not set on this record, so the text stored below shows their defaults:
    // Lab|2|1|7.
    w.app.SetCurrentPrinter(lab);
    w.app.StorePrinterInDocument(*doc);
    w.app.SavePrinterSetupForFormset(*doc);
    EXPECT_EQ(doc->GetDocProperty(27), L"Lab|2|1|7||||");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(w.app.GetSettingsMgr().GetProfileStringW(L"PrintSetup", L"traffic report", L""), L"Lab|2|1|7||||");
    // The same text again does not mark the case.
    doc->SetModifiedFlag(false);
    w.app.StorePrinterInDocument(*doc);
    EXPECT_FALSE(doc->IsModified());
    // A formset name that would change the settings file's lines is not used.
    struct Hostile {
        const wchar_t* formset;
        // Section and key say where an entry could turn up once its line is written. The line
        // breaks in the second name would begin a section User, so that row looks there and not
        // under PrintSetup.
        const wchar_t* section;
        const wchar_t* key;
    } hostile[] = {
        {L"/f/a=b.zkvt", L"PrintSetup", L"a=b"},
        {L"/f/x\n[User]\nSymbEdit.zkvt", L"User", L"SymbEdit"},
        {L"/f/[s].zkvt", L"PrintSetup", L"[s]"},
    };
    for (const Hostile& h : hostile) {
        doc->SetDocProperty(1, h.formset);
        w.app.SavePrinterSetupForFormset(*doc);
        // The default "none" differs from the stored setup text, so getting it back shows that no
        // setup was written under this key.
        EXPECT_EQ(w.app.GetSettingsMgr().GetProfileStringW(h.section, h.key, L"none"), L"none") << h.key;
    }
    // New cases read the current printer through the document host.
    EXPECT_EQ(w.app.GetDocHost().GetCurrentPrintSetup(), L"Lab|2|1|7||||");
}

TEST(PrinterPerCase, DefaultPrintSetupFromSettingsOrThePrinter)
{
    PrinterWorld w;
    std::wstring text = L"unchanged";
    // With neither a settings entry nor a default printer there is nothing to offer: the call
    // returns false and must leave the caller's text as it was.
    w.printers.defaultPrinter.reset();
    EXPECT_FALSE(w.app.InitDefaultPrintSetup(text));
    EXPECT_EQ(text, L"unchanged");

    // Each situation gets its own world, because the call can change the current printer and the
    // settings differ from case to case.
    PrinterWorld w2;
    EXPECT_TRUE(w2.app.InitDefaultPrintSetup(text));
    EXPECT_EQ(text, L"Office|1|1|7||||");

    PrinterWorld w3;
    // A setup in the settings wins over the default printer Office, and it also becomes the
    // current printer.
    w3.app.GetSettingsMgr().WriteProfileStringW(L"PrintStd", L"PrtSetup", L"Lab|2|5|7||||");
    EXPECT_TRUE(w3.app.InitDefaultPrintSetup(text));
    EXPECT_EQ(text, L"Lab|2|5|7||||");
    EXPECT_EQ(w3.Current(), L"Lab|2|5|7||||");

    PrinterWorld w4;
    text = L"kept";
    // The stored printer cannot be opened. The call still returns true with Office as the current
    // printer, but the caller's text is not replaced, so true does not mean that the text was
    // filled.
    w4.app.GetSettingsMgr().WriteProfileStringW(L"PrintStd", L"PrtSetup", L"Gone|2|5|7||||");
    EXPECT_TRUE(w4.app.InitDefaultPrintSetup(text));
    EXPECT_EQ(text, L"kept");
    EXPECT_EQ(w4.Current(), L"Office|1|1|7||||");
}

TEST(PrinterPerCase, PrintDialogSettings)
{
    kPrinterRecord r;
    r.printerName = L"Lab";
    r.orientation = 2;
    r.paperSize = 9;
    r.paperSource = 7;
    r.fields = kAllFields;
    const auto gtk = r.ToGtkSettings();
    // Traced from the record: orientation 2 becomes landscape, paper 9 becomes iso_a4 and source 7
    // becomes auto.
    EXPECT_EQ(gtk, (std::map<std::string, std::string>{
                       {"printer", "Lab"}, {"orientation", "landscape"}, {"paper-format", "iso_a4"}, {"default-source", "auto"}}));
    kPrinterRecord back;
    // The settings map carries no field flags, so they are set by hand before the round trip is
    // compared with r.
    back.fields = kAllFields;
    back.FromGtkSettings(gtk);
    EXPECT_EQ(back, r);
    // Only declared fields go out; unknown or malformed values keep the record's.
    r.fields = DevModeField::Orientation;
    EXPECT_EQ(r.ToGtkSettings().count("paper-format"), 0u);
    kPrinterRecord kept;
    kept.FromGtkSettings({{"paper-format", "custom_800x600"}, {"default-source", "99999999"}, {"orientation", "sideways"}});
    EXPECT_EQ(kept, kPrinterRecord{});
}
