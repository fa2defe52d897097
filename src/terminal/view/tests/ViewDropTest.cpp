// Drops on the terminal view: text and URL lists from other programs are typed at the host, checked as
// pasted text is and without a URL's password; other data is refused.
#include <gtest/gtest.h>

#include <cstring>

#include "connections/settings/CConnectInfo.h"
#include "platform/GlobalMemory.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/OleDragDrop.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/tests/ViewInFrame.h"
#include "utils/URLList.h"

namespace {

HGLOBAL Block(const void* data, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    return block;
}

class ViewDropTest : public qrt::term::testing::ViewInFrameTest {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_NO_FATAL_FAILURE(OpenView("drops", false));
        m_document->SetComms(&m_comms);
        m_document->GetConnectInfo()->SetProtocolName("telnet");
        m_document->GetConnectInfo()->SetHostName("host.example");
        AfxOleSetUserCtrl(FALSE);
        ASSERT_TRUE(m_document->OpenConnection());
        AfxOleSetUserCtrl(TRUE);
    }
    void TearDown() override {
        m_document->CloseConnection(TRUE);
        CloseView();
        ExpectAutomationDone();
    }
    // Drags the data source onto the view; the effect the view chose.
    DROPEFFECT DropOnView(COleDataSource& source) {
        bool accepted = false;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::DragDrop),
                             [&](qrt::ui::ModalWindow& drag) {
                                 accepted = drag.DropAt(m_view->GetSafeHwnd(), POINT{40, 40});
                             });
        const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY);
        EXPECT_TRUE(accepted);
        return effect;
    }

    qrt::term::testing::TestKeyMapFactory m_keyMaps;
    qrt::term::testing::MemoryComms m_comms;
};

TEST_F(ViewDropTest, DroppedTextIsTypedWithoutForeignControlCharacters) {
    COleDataSource source;
    const char text[] = "ls -l\x1b[2J\r";
    source.CacheGlobalData(CF_TEXT, Block(text, sizeof text));
    EXPECT_EQ(DropOnView(source), DROPEFFECT_COPY);
    EXPECT_TRUE(qrt::term::testing::PumpUntil([&] { return m_comms.Written().size() >= 9; }));
    EXPECT_EQ(m_comms.Written(), "ls -l[2J\r");
}

// The view's own drags offer the text twice, wide and as UTF-8: all of it is typed, once.
TEST_F(ViewDropTest, TextOfferedWideAndNarrowIsTypedWhole) {
    COleDataSource source;
    const char16_t wide[] = u"file165 -l";
    const char narrow[] = "file165 -l";
    source.CacheGlobalData(CF_UNICODETEXT, Block(wide, sizeof wide));
    source.CacheGlobalData(CF_TEXT, Block(narrow, sizeof narrow));
    EXPECT_EQ(DropOnView(source), DROPEFFECT_COPY);
    EXPECT_TRUE(qrt::term::testing::PumpUntil([&] { return m_comms.Written().size() >= 10; }));
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(m_comms.Written(), "file165 -l");
}

TEST_F(ViewDropTest, DroppedUrlsAreTypedWithAHiddenPasswordAndOtherDataIsRefused) {
    HGLOBAL list = CreateURLList(2);
    list = AddURLToList(list, "telnet://ann:secret@pluto.example", "pluto.example");
    list = AddURLToList(list, "http://example.org/a", "example.org");
    COleDataSource source;
    source.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat("CF_URLLIST")), list);
    EXPECT_EQ(DropOnView(source), DROPEFFECT_COPY);
    EXPECT_TRUE(qrt::term::testing::PumpUntil([&] {
        return m_comms.Written().find("http://example.org/a ") != std::string::npos;
    })) << m_comms.Written();
    EXPECT_EQ(m_comms.Written().find("secret"), std::string::npos) << m_comms.Written();
    EXPECT_NE(m_comms.Written().find("pluto.example "), std::string::npos) << m_comms.Written();

    // A file offers neither text nor URLs: nothing is typed.
    COleDataSource files;
    const char names[] = "/home/ann/file.txt";
    files.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat("FileNameW")),
                          Block(names, sizeof names));
    const std::string before = m_comms.Written();
    DropOnView(files);
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(m_comms.Written(), before);
}

} // namespace
