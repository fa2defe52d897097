// The configuration sheet driven as a person would: the spool path check, the queue dialog's refusal of
// a duplicate name, the logging page, and what OK stores.
#include "LpdFixture.h"

#include "lpd/LpdSettings.h"
#include "lpd/LpdTrace.h"
#include "lpd/app/CConfigSheet.h"
#include "lpd/app/LpdResources.h"
#include "platform/ui/Automation.h"

namespace qrt::lpd::test {
namespace {

using qrt::ui::ModalWindow;

class ConfigSheetTest : public LpdFixture {
protected:
    void SetUp() override {
        LpdFixture::SetUp();
        qrt::printing::AddFilePrinter("Second Printer", (root / "out").string() + "/");
        document->LoadQueues(true);
        qrt::ui::ResetAutomation();
    }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << "scripts left unused";
        qrt::ui::ResetAutomation();
        qrt::printing::RemoveFilePrinter("Second Printer");
        LpdFixture::TearDown();
    }
    INT_PTR Run(const std::function<void(ModalWindow&)>& script, CConfigSheet& sheet) {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), script);
        return sheet.DoModal();
    }
};

TEST(LpdSpoolPath, CheckedAsTheGeneralPageChecksIt) {
    std::string home = qrt::test::TestHome();
    EXPECT_EQ(CSpoolDirPage::CheckSpoolPath("/a"), IDS_SHORT_PATH);
    EXPECT_EQ(CSpoolDirPage::CheckSpoolPath("spool"), IDS_FULL_PATH);
    qrt::test::WriteFile(home + "/file", "x");
    EXPECT_EQ(CSpoolDirPage::CheckSpoolPath(home + "/file/spool"), IDS_CANNOT_CREATE_DIRECTORY);
    // A folder that can be made passes, and the check leaves nothing behind.
    EXPECT_EQ(CSpoolDirPage::CheckSpoolPath(home + "/new/deeper"), 0u);
    EXPECT_FALSE(fs::exists(home + "/new"));
}

TEST_F(ConfigSheetTest, OkStoresEveryPage) {
    CConfigSheet sheet(*document);
    std::string newSpool = (root / "newspool").string();
    CString box;
    INT_PTR result = Run(
        [&](ModalWindow& w) {
            // A relative path keeps the user on the page with the reason.
            w.SetText(IDC_SPOOL_PATH, "spool");
            qrt::ui::ExpectMessageBox(IDOK, &box);
            EXPECT_FALSE(w.SelectPage(1));
            w.SetText(IDC_SPOOL_PATH, newSpool);
            w.SetCheck(IDC_RUN_MINIMIZED, BST_UNCHECKED);
            ASSERT_TRUE(w.SelectPage(1));
            // Giving the second printer the first one's queue name is refused.
            w.Select(IDC_PRINTER_LIST, 1);
            qrt::ui::ExpectDialog(IDD_QUEUE, [&](ModalWindow& q) {
                q.SetText(IDC_QUEUE_NAME, "lp");
                CString refusal;
                qrt::ui::ExpectMessageBox(IDOK, &refusal);
                q.Press(IDOK);
                EXPECT_EQ(refusal, "Another printer is mapped to 'lp' -\nPlease enter another name.");
                q.SetText(IDC_QUEUE_NAME, "second");
                q.SetCheck(IDC_UNFORMATTED, BST_CHECKED);
                q.SaveImage((root / "queue.png").string());
                q.Press(IDOK);
            });
            w.Press(IDC_PROPERTIES);
            w.SaveImage((root / "printers.png").string());
            ASSERT_TRUE(w.SelectPage(2));
            w.Press(IDC_ENABLE_LOGGING);
            w.SetText(IDC_LOG_FILE, (root / "LPD.LOG").string());
            w.SetCheck(IDC_HIGH, BST_CHECKED);
            w.SaveImage((root / "logging.png").string());
            ASSERT_TRUE(w.SelectPage(3));
            w.SetText(IDC_PORT, "70000");
            w.SetText(IDC_ALLOWED_HOSTS, "  print.example 10.0.0.0 ");
            w.SetText(IDC_MAX_CONNECTIONS, "64");
            CString refusal;
            qrt::ui::ExpectMessageBox(IDOK, &refusal);
            w.Press(IDOK); // a port out of range keeps the sheet open
            EXPECT_EQ(refusal, "Please enter a port number from 1 to 65535");
            w.SetText(IDC_PORT, "6515");
            w.SaveImage((root / "network.png").string());
            w.Press(IDOK);
        },
        sheet);
    ASSERT_EQ(result, IDOK);
    sheet.Save();
    EXPECT_EQ(box, "Please enter the full path of the spool directory");
    EXPECT_EQ(document->GetSpoolDirectory(), newSpool);
    EXPECT_EQ(ReadString("SpoolDirectory", ""), newSpool);
    EXPECT_EQ(ReadDword("RunMinimized", 1), 0u);
    EXPECT_EQ(ReadDword("Trace", 0), 3u);
    EXPECT_EQ(TraceLevel(), 3);
    NetworkSettings network = ReadNetworkSettings();
    EXPECT_TRUE(sheet.NetworkChanged());
    EXPECT_EQ(network.port, 6515);
    EXPECT_EQ(network.allowedHosts, "print.example 10.0.0.0");
    EXPECT_EQ(network.maxConnections, 64);
    EXPECT_EQ(CNetworkPage::CheckSettings(network), 0u);
    network.maxJobBytes = 0;
    EXPECT_EQ(CNetworkPage::CheckSettings(network), IDS_BAD_JOB_SIZE);
    CString printer;
    ASSERT_TRUE(document->FindPrinterByQueueName("second", &printer));
    EXPECT_EQ(printer, "Second Printer");
    SetTraceSettings(0, "");
}

// A spool folder that cannot be made (a file stands where a folder of its path should be) is refused with
// its path and the reason, and the page stays.
TEST_F(ConfigSheetTest, ASpoolFolderThatCannotBeMadeIsRefusedWithItsPathAndWhy) {
    qrt::test::WriteFile((root / "file").string(), "x");
    const std::string spoolPath = (root / "file" / "spool").string();
    CConfigSheet sheet(*document);
    CString refusal;
    Run(
        [&](ModalWindow& w) {
            w.SetText(IDC_SPOOL_PATH, spoolPath);
            qrt::ui::ExpectMessageBox(IDOK, &refusal);
            EXPECT_FALSE(w.SelectPage(1));
            w.Press(IDCANCEL);
        },
        sheet);
    EXPECT_EQ(refusal, "The spool folder '" + spoolPath + "' cannot be made -\n" + (root / "file").string() +
                           " is a file, not a folder.\nPlease enter another folder.");
}

// The printer list shows what kind each printer is (both are file printers here), with the mark of
// unformatted jobs, and follows the printers while the sheet is open: a printer removed while its queue
// dialog is open closes the dialog with a word.
TEST_F(ConfigSheetTest, PrinterListShowsKindsAndFollowsThePrinters) {
    CConfigSheet sheet(*document);
    const auto list = [&] { return static_cast<CListCtrl*>(sheet.m_printers.GetDlgItem(IDC_PRINTER_LIST)); };
    const auto count = [&] { return list() ? list()->GetItemCount() : -1; };
    const auto image = [&](int item) {
        LVITEM entry{};
        entry.mask = LVIF_IMAGE;
        entry.iItem = item;
        return list() && list()->GetItem(&entry) ? entry.iImage : -1;
    };
    Run(
        [&](ModalWindow& w) {
            ASSERT_TRUE(w.SelectPage(1));
            ASSERT_EQ(count(), 2);
            EXPECT_EQ(list()->GetItemText(0, 0), "Raw Printer");
            EXPECT_EQ(image(0), 5); // a file, unformatted
            EXPECT_EQ(image(1), 4); // a file
            w.Select(IDC_PRINTER_LIST, 1);
            qrt::ui::ExpectDialog(IDD_QUEUE, [&](ModalWindow& q) {
                qrt::printing::RemoveFilePrinter("Second Printer");
                // The program's look at the printers, which tells the sheet once it came.
                EXPECT_TRUE(document->LookAtPrinters(static_cast<DWORD>(qrt::test::Scaled(10000))));
                CString told;
                qrt::ui::ExpectMessageBox(IDOK, &told);
                ::SendMessage(sheet.m_hWnd, WM_SETTINGCHANGE, 0, 0);
                EXPECT_EQ(
                    told,
                    "Printer 'Second Printer' has been removed or renamed -\nThis dialog will be closed.");
                EXPECT_FALSE(q.IsOpen());
            });
            w.Press(IDC_PROPERTIES);
            EXPECT_EQ(count(), 1);
            w.Press(IDCANCEL);
        },
        sheet);
}

// A queue name that hosts could not send (a blank ends the name in their requests) is refused with a
// word; any other, non-ASCII too, is taken, and hosts reach the printer under it. An empty name offers
// the printer to no host.
TEST_F(ConfigSheetTest, QueueNamesHostsCannotSendAreRefused) {
    CConfigSheet sheet(*document);
    const CString name = "\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD"; // ü€中
    const INT_PTR result = Run(
        [&](ModalWindow& w) {
            ASSERT_TRUE(w.SelectPage(1));
            w.Select(IDC_PRINTER_LIST, 1);
            qrt::ui::ExpectDialog(IDD_QUEUE, [&](ModalWindow& q) {
                for (const CString& refused :
                     std::vector<CString>{" " + name, name + " x", "a\tb", "q\x7F"}) {
                    SCOPED_TRACE(refused);
                    q.SetText(IDC_QUEUE_NAME, refused);
                    CString refusal;
                    qrt::ui::ExpectMessageBox(IDOK, &refusal);
                    q.Press(IDOK);
                    EXPECT_EQ(refusal,
                              "A queue name cannot hold blanks or control characters -\nPlease enter "
                              "another name.");
                    ASSERT_TRUE(q.IsOpen());
                }
                q.SetText(IDC_QUEUE_NAME, name);
                q.Press(IDOK);
            });
            w.Press(IDC_PROPERTIES);
            w.Press(IDOK);
        },
        sheet);
    ASSERT_EQ(result, IDOK);
    sheet.Save();
    MemoryLink link;
    auto receiver = Receiver(link);
    Feed(*receiver, "\x02" + name + "\n");
    EXPECT_EQ(link.sent, std::string(1, '\0'));

    document->SetQueue({"Second Printer", "", false});
    MemoryLink empty;
    auto nameless = Receiver(empty);
    Feed(*nameless, "\x02\n");
    EXPECT_EQ(empty.sent, "\x01");
}

// The three levels of the Logging page are one choice, though each has its explanation below it: a
// click on one clears the others, and OK stores the one clicked last.
TEST_F(ConfigSheetTest, LoggingLevelsAreOneChoice) {
    CConfigSheet sheet(*document);
    const INT_PTR result = Run(
        [&](ModalWindow& w) {
            ASSERT_TRUE(w.SelectPage(2));
            w.Press(IDC_ENABLE_LOGGING);
            w.SetText(IDC_LOG_FILE, (root / "LPD.LOG").string());
            for (int level : {IDC_HIGH, IDC_MEDIUM, IDC_LOW}) {
                ASSERT_TRUE(w.Press(level));
                for (int other : {IDC_LOW, IDC_MEDIUM, IDC_HIGH})
                    EXPECT_EQ(w.GetCheck(other), other == level ? BST_CHECKED : BST_UNCHECKED)
                        << level << " clicked, " << other;
            }
            w.Press(IDOK);
        },
        sheet);
    ASSERT_EQ(result, IDOK);
    sheet.Save();
    EXPECT_EQ(ReadDword("Trace", 0), 1u);
    SetTraceSettings(0, "");
}

// With logging on, a log file the server cannot write keeps the Logging page open with the reason (a
// folder was taken, and the server then said "Log File Could not be openned" and logged nothing); trying
// leaves nothing behind. With logging off the path is only kept.
TEST_F(ConfigSheetTest, ALogFileTheServerCannotWriteIsRefusedOnThePage) {
    const std::string folder = (root / "logs \xC3\xBC\xE2\x82\xAC").string();
    fs::create_directories(folder);
    const std::string good = folder + "/lpd \xE4\xB8\xAD.log";
    CConfigSheet sheet(*document);
    const INT_PTR result = Run(
        [&](ModalWindow& w) {
            ASSERT_TRUE(w.SelectPage(2));
            w.Press(IDC_ENABLE_LOGGING);
            for (const std::string& path : {folder, folder + "/missing/lpd.log", std::string()}) {
                SCOPED_TRACE(path);
                w.SetText(IDC_LOG_FILE, path);
                CString refusal;
                qrt::ui::ExpectMessageBox(IDOK, &refusal);
                EXPECT_FALSE(w.SelectPage(3));
                EXPECT_EQ(refusal.rfind("The log cannot be written to '" + path + "' -\n", 0), 0u) << refusal;
            }
            w.SetText(IDC_LOG_FILE, good);
            ASSERT_TRUE(w.SelectPage(3));
            EXPECT_FALSE(fs::exists(good));
            ASSERT_TRUE(w.SelectPage(2));
            w.Press(IDC_ENABLE_LOGGING);
            w.SetText(IDC_LOG_FILE, folder);
            w.Press(IDOK);
        },
        sheet);
    ASSERT_EQ(result, IDOK);
    sheet.Save();
    EXPECT_EQ(ReadDword("Trace", 1), 0u);
    EXPECT_EQ(ReadString("TraceFile", ""), folder);
    SetTraceSettings(0, "");
}

// The address to listen on is tried before the sheet closes: one that is not this machine's, or no
// address or host name at all, keeps the Network page open with the reason.
TEST_F(ConfigSheetTest, ListenAddressIsTriedBeforeTheSheetCloses) {
    CConfigSheet sheet(*document);
    const INT_PTR result = Run(
        [&](ModalWindow& w) {
            ASSERT_TRUE(w.SelectPage(3));
            for (const char* address :
                 {"198.51.100.1", "\xC3\xBC\xE2\x82\xAC\xE4\xB8\xAD", "127.0.0.1:515"}) {
                SCOPED_TRACE(address);
                w.SetText(IDC_LISTEN_ADDRESS, address);
                CString refusal;
                qrt::ui::ExpectMessageBox(IDOK, &refusal);
                w.Press(IDOK);
                EXPECT_EQ(refusal.rfind("The server cannot listen on '" + CString(address) + "' -\n", 0), 0u)
                    << refusal;
                ASSERT_TRUE(w.IsOpen());
                // Nor does another page come up while the address stands.
                qrt::ui::ExpectMessageBox(IDOK);
                EXPECT_FALSE(w.SelectPage(0));
            }
            w.SetText(IDC_LISTEN_ADDRESS, "localhost");
            w.Press(IDOK);
        },
        sheet);
    ASSERT_EQ(result, IDOK);
    sheet.Save();
    EXPECT_EQ(ReadNetworkSettings().listenAddress, "localhost");
}

} // namespace
} // namespace qrt::lpd::test
