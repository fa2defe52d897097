// The terminal view: the one view of a session document, the window in which the terminal screen is
// drawn and through which the user's keyboard and mouse reach the session. It chooses a font that makes
// the current page fit the window, paints the page through the engine's page painter, follows the
// engine's update hints (changed cells, caret, scrolling, new dimensions), scrolls through the
// scroll-back, hands keys to the document's key routine and mouse events to the session's mouse
// mappings.
//
// Painting runs at the display's pace: hints only collect the changed cells, and a short timer turns
// them into one invalidation, so a flood of output is drawn a frame at a time instead of once per
// received block.
//
// Usage rules:
// - Built by the document template with the session document (CZnltermDoc); everything runs on the
//   user-interface thread.
// - Cell geometry uses integer arithmetic throughout: cell (0, 0) is at the screen origin (the left and
//   top margins), each cell m_nCellWidth by m_nCellHeight pixels.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/CView.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/OleDragDrop.h"
#include "platform/ui/Palette.h"
#include "rules/RuleTokens.h"
#include "terminal/view/CHelperPalette.h"
#include "terminal/view/CMenuCustomDataSource.h"
#include "transfer/zmodem/ZmodemFrames.h"
#include "utils/CDib.h"

class CGenTePage;
class CMouseMappingInfo;
class CParsedURL;
class CTeData;
class CTheosFileTransfer;
class CZnltermDoc;
namespace qrt::term {
class CHandOverComms;
class CReadThread;
} // namespace qrt::term

class CZnltermView : public CView {
    DECLARE_DYNCREATE(CZnltermView)

public:
    // Timers of the view.
    enum : UINT_PTR {
        kBlinkTimer = 1,
        kEmulatorTimer = 3,
        kNavigationTimer = 118, // the document's cursor-move navigation
        kTypingTimer = 5,
        kCursorBlinkTimer = 7,
        kCursorMoveTimer = 118,
        kLeftClickTimer = 109,
        kMiddleClickTimer = 110,
        kRightClickTimer = 111,
        kFrameTimer = 120, // turns collected changes into one repaint
        kHeldRowsTimer = 121, // shows the rows the rules still hold once they have waited long enough
    };
    // Commands of the view.
    enum : UINT {
        kCommandIncreaseFont = 32788,
        kCommandDecreaseFont = 32789,
        kCommandQuickCopyPaste = 32795,
        kCommandOpenURL = 32796,
        kCommandOpenLocalFile = 32797,
        kCommandOpenRemoteFile = 32798,
        kCommandSendTo = 32799,
        kCommandPing = 32800,
        kCommandAddToHotlist = 32804,
        kCommandAddToBriefcase = 32805,
        kCommandCharacterProperties = 34025,
        kCommandKermitReceive = 34005,
        kCommandKermitSend = 34006,
        kCommandKermitConfigure = 34008,
        kCommandKermitFinish = 34009,
        kCommandKermitGet = 34018,
        kCommandZmodemSend = 34022,
        kCommandZmodemReceive = 34023,
        kCommandZmodemConfigure = 34024,
        kPopupEntryFirst = 33000,
        kPopupEntryLast = 34000,
        kToolbarEntryFirst = 34050,
        kToolbarEntryLast = 35049,
        kCommandSelectAll = 35053,
        kCommandSelectVisible = 35054,
        kCommandInsertObject = 57856,
        kCommandCreateEditField = 35057,
        kCommandCreateApplication = 35058,
        kCommandCreateButton = 35059,
        kCommandCreatePage = 35060,
        kCommandDeleteRule = 35061,
        kCommandCreateVisualEffect = 35062,
        kCommandRuleAppearance = 35063,
        kCommandMoveRuleUp = 35064,
        kCommandMoveRuleDown = 35065,
    };
    // The view's own update hints besides the engine's.
    enum : int {
        kHintSettingsChanged = 6,
        kHintReleaseButtons = 14,
        kHintFlushThinClient = 20,
        kHintThinClientCreated = 21,
        kHintHostSend = 17,
        kHintRuleCells = 22,
        kHintFrameClosing = 1000,
    };
    // Mouse event codes of the dispatcher.
    enum : int {
        kMouseLeftDown = -1,
        kMouseLeftMove = -2,
        kMouseLeftUp = -3,
        kMouseMiddleDown = -4,
        kMouseMiddleMove = -5,
        kMouseMiddleUp = -6,
        kMouseRightDown = -7,
        kMouseRightMove = -8,
        kMouseRightUp = -9,
        kMouseMove = -10,
    };
    // The mouse-mapping actions.
    enum : DWORD {
        kActionActiveRule = 22201,
        kActionWordMarkup = 22202,
        kActionFreeFormMarkup = 22203,
        kActionPopupMenu = 22204,
        kActionCursorKeyMotion = 22205,
    };
    // Posted to the view when the host announces a ZMODEM download.
    static constexpr UINT kMessageZmodemOffer = WM_APP + 40;
    // A frame period of the display: changes are drawn at most this often. While output streams without
    // a pause, every other frame is skipped: the screen still moves smoothly and the time goes to the data.
    static constexpr UINT kFrameMilliseconds = 16;
    static constexpr UINT kBusyFrameMilliseconds = 33;
    // Continuous output (or rules that never finish a sweep) holds the screen back no longer than this.
    static constexpr DWORD kForcedUpdateMilliseconds = 10000;
    // A drag moves the cursor once the pointer is this far from the centre.
    static constexpr int kDragThreshold = 32;

    CZnltermView();
    ~CZnltermView() override;

    CZnltermDoc* GetDocument() const;
    CTeData* GetTeData() const;
    CGenTePage* GetCurrentPage() const;
    static CGenTePage* GetCurrentPage(CTeData* data);

    // ---- Cell geometry ----
    // The cell under a client point; outside is set when the point lies before the origin, a value had
    // to be clamped, or the column equals the column count (which is kept as the result).
    POINT PointToCell(int x, int y, BOOL* outside = nullptr) const;
    POINT PointToNearestCell(int x, int y, BOOL* outside = nullptr) const;
    // The client point of a cell; with outside given, a cell beyond the page gives (-1, -1).
    POINT CellToPoint(int column, int row, BOOL* outside = nullptr) const;
    RECT CellRectToPixels(int row, int column, int width, int height) const;
    // 1 right, 0 left, 3 down, 2 up for a move of at least kDragThreshold pixels along the larger
    // distance, else -1.
    static int DragDirection(int x1, int y1, int x2, int y2);
    // Milliseconds from a moment, counted from the epoch, to the next whole minute: the emulation's
    // timer falls at the minute, so that a clock it draws is never behind.
    static UINT MillisecondsToNextMinute(unsigned long long epochMilliseconds);
    int GetCellWidth() const { return m_nCellWidth; }
    int GetCellHeight() const { return m_nCellHeight; }
    POINT GetScreenOrigin() const { return POINT{m_nOriginX, m_nOriginY}; }
    RECT GetCaretRect() const { return m_rectCaret; }
    // Changes that wait: for the display's next frame, and (pixels) for the rules' sweep.
    BOOL IsFrameWaiting() const { return m_bFramePending; }
    RECT GetHeldRect() const { return m_rectHeld; }
    RECT GetPendingRect() const { return m_rectPending; }
    BOOL FontFits() const { return m_bFontFits; }

    // ---- Received data, hints and scrolling ----
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnInitialUpdate() override;
    void InvalidateCells(int row, int column, int width, int height, BOOL exact = FALSE);
    void ScrollLines(CGenTePage* page, int lines);
    void ScrollToCursor(CTeData* data, CGenTePage* page);
    BOOL FitToWindow(int width, int height);
    void UpdateNow();
    // A connection started: the emulation's timer and, with the focus, the blink timers run.
    void OnConnectionStart();
    // Set again at each fall, so that it keeps to the minute.
    void StartEmulatorTimer();
    void OnConnectionClosed();
    // Lines the emulator scrolled on the page: moved on screen with the next frame.
    void ScrollPending(CGenTePage* page, int lines);

    // ---- Fonts, fitting and caret ----
    void StepFont(int step);
    void FitFrameToPage();
    void PlaceCaret(CTeData* data, CGenTePage* page, int row, int column);
    void InvalidateCursorCell();
    void SetUpScrollBar(CTeData* data, CGenTePage* page);
    void StartCursorTimers();
    // The over-hot-spot flags for a client point (none: the pointer's position).
    void UpdateHotSpotCursor(const POINT* point = nullptr);
    // The pointer over the screen: the hot-spot pointer over a clickable item when a click activates hot
    // spots, else the shape the host asked for while it reports the mouse; NULL for the class's I-beam.
    HCURSOR ChoosePointer() const;
    BOOL ClickActivatesHotSpots() const;
    // Sets the pointer's shape again where it is (the host changed its mouse settings).
    void RefreshPointer();
    BOOL IsOverClickableURL() const { return m_bOverClickableURL; }

    // ---- Painting ----
    void OnDraw(CDC* dc) override;
    // Printing the screen: one page, the font fitted to the printable area.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    BOOL FitFont(CDC* dc, int width, int height, int rows, int columns);
    void PaintCells(CDC* dc, CTeData* data, int top, int bottom, int left, int right);
    // The one colour of a blanked, hidden or minimised screen's cells.
    COLORREF BlankedScreenColour(CTeData* data);
    void DrawCursor(CDC* dc, BOOL show);
    void HideCursor();
    void BlinkCells();
    void PaintBorder(CDC* dc);
    void DitherRect(CDC* dc, const RECT& rect);

    // ---- Keyboard, focus and mouse ----
    void DispatchMouse(int code, int x, int y, UINT flags);
    // Sends the entry's sequence for the direction (0 left, 1 right, 2 up, 3 down), or without an entry
    // that arrow key through the key map.
    void SendCursorMotion(const CMouseMappingInfo* entry, int direction);

    // ---- Mouse reports to the host ----
    // Nonzero when mouse reporting takes the event (a report went out, a reported button was released,
    // or the point lies off the screen).
    int ReportMouseEvent(int code, int x, int y, UINT flags);
    BOOL IsMouseReported(int button) const;
    // Replaces the mouse-position tokens of a send sequence ("<MX>", "<2MY0>", ...) with the cell under
    // the mouse; off the screen they are removed.
    CString SubstituteMouseTokens(const CString& text);
    // The same in the sequence's own parts; screen text put into it is left as it is.
    FilledText SubstituteMouseTokens(FilledText parts);
    static CString ReplaceMouseTokens(const CString& text, POINT cell, BOOL onScreen, int runStart);

    // ---- Marked text ----
    // Selection modes: 0 none, 1 and 2 a press waiting to become a line (3) or block (4) selection.
    void SetSelectionEnd(int column, int row);
    void ClearSelection();
    // Clears only a finished selection.
    void CancelSelection();
    // Marks or unmarks cells of line-store rows firstIndex .. firstIndex + rows - 1.
    void MarkCells(int firstColumn, int firstIndex, int endColumn, int rows, BOOL on);
    // state 2 press, 3 move, 4 release.
    void TrackSelection(int x, int y, int state);
    void SelectWord(int x, int y);
    // Drags the marked text out as text (a press on marked text), and as a URL list when the pressed cell
    // is part of a URL; then clears the selection.
    void DragSelection(const POINT* cell = nullptr);
    // The clipboard format of URL lists ("CF_URLLIST").
    static CLIPFORMAT UrlListFormat();
    BOOL HasSelection() const;
    int GetFinishedSelection() const { return m_nFinishedSelection; }
    // The marked text (rows joined by CR LF) in UTF-16 and, when asked, in the ANSI code page.
    std::wstring GetSelectionText(std::string* ansi = nullptr) const;
    // Clipboard text of another program as it may reach the host.
    static std::u16string CleanPastedText(const char16_t* data, std::size_t units);
    // Types checked text at the host as the keyboard would (bulk: pasted in pieces).
    void TypeText(const std::u16string& text, BOOL bulk);

    // ---- Rule mark-up commands (CZnltermViewRuleMarkup.cpp) ----
    // The marked cells of the live screen (columns left .. right - 1, rows top .. bottom - 1); FALSE
    // without a selection or while the scroll-back is shown.
    BOOL GetMarkupSelection(RECT& cells) const;
    // As above, and the selection can become a rule: one row of a line selection, or a block.
    BOOL MarkupSelectionFits(RECT& cells) const;
    afx_msg void OnRuleMarkupCommand(UINT id);
    afx_msg void OnUpdateRuleMarkupCommand(CCmdUI* ui);

    // ---- Tool tips over hot spots (CZnltermViewHotSpots.cpp) ----
    // -1 when the point is over no hot spot or off the screen; else 1, with the found item's tip text and
    // the rectangle of its text on the row when it has a tip (text stays empty otherwise).
    int OnToolHitTest(POINT point, CString& text, RECT& rect) const;
    // The tip now offered at the view (empty when none).
    CString GetShownToolTip() const;

    // ---- Drops (CZnltermViewDrop.cpp) ----
    // Text and URL lists of other programs are typed at the host; nothing else is taken.
    DWORD OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) override;
    DWORD OnDragOver(COleDataObject* data, DWORD keyState, POINT point) override;
    BOOL OnDrop(COleDataObject* data, DWORD effect, POINT point) override;

    // ---- Context menu and commands on marked text ----
    // Shows the session's popup menu at a client point and carries out the chosen command; returns it.
    int ShowContextMenu(int x, int y, BOOL fromHotSpot);
    BOOL IsOneRowSelection() const;
    BOOL IsOneWordSelection() const;
    // Local File: a double-quoted name and the rest, or the text up to its first blank and the rest.
    static void SplitLocalFile(const CString& marked, CString& file, CString& arguments);
    static CStringArray RemoteFileArguments(const CString& host, const CString& marked, const CString& user);

    // ---- Screen palette (CZnltermViewPalette.cpp) ----
    // New brightness and contrast (and restricted effect on the base colours, when given): the palette is
    // rebuilt and the screen repainted.
    void SetColourIntensity(double brightness, double contrast, const BOOL* restricted);
    CHelperPalette& GetHelperPalette() { return m_HelperPalette; }
    // The border picture's palette, or NULL; every rebuild of the screen palette lends it its entries.
    const CPalette* GetPicturePalette() const;
    // Reads the picture's palette after a picture was loaded: 0 without a picture, else whether it was
    // made. A picture with a negative size is dropped ("DIB too big").
    BOOL LoadPicturePalette();
    // The session's default appearance lends its explicit colours to the palette's foreground and
    // background entries (the builder's defaults otherwise); the palette is rebuilt and the screen repainted.
    void TakeSessionColours();

    // ---- Hot spots (CZnltermViewHotSpots.cpp) ----
    // The found item of a rule with an action at a client point, and its cell.
    BOOL GetHotSpotAt(int x, int y, CParsedURL& item, POINT* cell = nullptr) const;
    // Carries out the hot spot under a client point, if any.
    void ActivateHotSpot(int x, int y);
    // Carries out a found item's action; the point (or none) is where it was clicked.
    void PerformURLAction(CParsedURL* url, const POINT* point);
    // Opens a URL or file for the user; a failure is reported. TRUE when it opened.
    BOOL LaunchText(const CString& text);
    // The thin-client module's click on a cell: lParam holds the column (high word) and row (low word).
    afx_msg LRESULT OnRuleClick(WPARAM wParam, LPARAM lParam);

    // ---- File transfers ----
    // Holds the connection's reader (hold) or lets it go on. Holding returns once the reader has paused,
    // with the bytes it had already read set aside for the transfer; FALSE (reported to the user) when
    // it does not pause in time, and the transfer must not start. Letting go puts what the transfer left
    // unread on the screen.
    BOOL SetTransferHold(BOOL hold);
    // What a transfer read past its own end is the host's output after it: it reaches the screen first
    // when the hold is let go.
    void ReturnUnreadInput(const std::string& bytes);
    // Before a received block reaches the screen: a ZMODEM sender's start (automatic downloads on) and
    // what follows it are set aside for the receive it starts; a Kermit sender's Send-Init is taken out
    // and kept for a Kermit receive chosen next. Other output after it makes it stale.
    void SetAsideTransferStart(LPARAM block);
    // Copies received files (pairs of the host's name and the temporary file) where the user chooses.
    // With rules (a receive's), a file whose name does not fit their pattern gets its own save dialog,
    // and one copied into the folder of the first without the user choosing its place meets an existing
    // file as their flags say. Only the user drops a file: Cancel in a file's dialog drops that one.
    void PlaceReceivedFiles(const CStringArray& names, CTheosFileTransfer* rules = nullptr);
    // After a receive's progress dialog: a receive that failed or was cancelled keeps the files that had
    // arrived whole, and the user is told why it stopped, which file was dropped unfinished and that
    // the whole ones are offered; then the files are placed as above.
    void TellReceiveEnd(INT_PTR result, const class CFileProgress& progress, const CStringArray& names);
    afx_msg void OnZmodemReceive();
    // The host announced a ZMODEM download (the session allows automatic downloads): the receive runs
    // once the block that announced it has been handled, and the next announcement is heard again after.
    afx_msg LRESULT OnZmodemOffer(WPARAM, LPARAM);
    // The host asked the terminal to send it a file (the session's host-driven transfer state names it
    // and the name to send it as).
    void SendHostRequestedFile();
    afx_msg void OnZmodemSend();
    afx_msg void OnZmodemConfigure();
    afx_msg void OnKermitReceive();
    afx_msg void OnKermitSend();
    afx_msg void OnKermitConfigure();
    afx_msg void OnKermitGet();
    afx_msg void OnKermitFinish();
    void ReceiveKermitFiles(class CKermitFileTransfer& transfer, CStringArray& names);
    // Ends the host's Kermit server (the connection held) with the progress dialog up while the server's
    // answer is awaited.
    void EndKermitServer(class CKermitFileTransfer& transfer);
    // Keys typed while typing is held wait (in order) until ReplayHeldKeys sends them on.
    BOOL HoldKey(UINT message, UINT key, UINT repeat, UINT flags);
    void ReplayHeldKeys();
    afx_msg void OnUpdateTransfer(CCmdUI* ui);

    // The session's own popup-menu entries (commands 33000 onwards): a URL, a key sequence or a script;
    // "<P1>" stands for the marked text.
    afx_msg void OnPopupEntry(UINT id);
    afx_msg void OnUpdatePopupEntry(CCmdUI* ui);
    // The configurable toolbar's entries (commands 34050 onwards), from the current toolbar data.
    afx_msg void OnToolbarEntry(UINT id);
    afx_msg void OnUpdateToolbarEntry(CCmdUI* ui);
    afx_msg void OnOpenURL();
    afx_msg void OnOpenLocalFile();
    afx_msg void OnOpenRemoteFile();
    afx_msg void OnPing();
    // The hot spot under the context menu, else the marked text, to the organiser's hot list or briefcase.
    afx_msg void OnAddToOrganiser(UINT id);
    afx_msg void OnUpdateAddToOrganiser(CCmdUI* ui);
    // Copy, Paste, Quick Copy & Paste and Send To: not with bit 1 of the application's user level.
    static BOOL ClipboardAllowed();
    afx_msg void OnEditCopy();
    afx_msg void OnEditPaste();
    // Insert New Object: an object of a registered server embedded in the session, active in place.
    // The embedded objects' pictures where they meet an area of the view just painted.
    void DrawEmbeddedItems(CDC* dc, const RECT& area);
    afx_msg void OnInsertObject();
    // Whether the item is the embedded object selected in the view (the last one inserted here).
    BOOL IsSelected(const CObject* item) const;
    afx_msg void OnQuickCopyPaste();
    afx_msg void OnSelectAll();
    afx_msg void OnSelectVisible();
    // "Character P&roperties...": the cell under the context menu's point in its properties dialog.
    // "Sen&d...": the marked text to the mail program.
    afx_msg void OnSendTo();
    afx_msg void OnUpdateSendTo(CCmdUI* ui);
    afx_msg void OnCharacterProperties();
    afx_msg void OnUpdateCharacterProperties(CCmdUI* ui);

    // ---- Thin client ----
    // Opens a URL on the thin client when one drives the session (SendExecuteURL), else here (ExecuteURL
    // with the window and skip flags).
    BOOL OpenURL(LPCSTR url, HWND window, DWORD flags);
    // Adds cells (left, top, right, bottom; right and bottom exclusive) to the region the client gets next.
    void AddThinClientRect(int left, int top, int right, int bottom);
    // The screen moved by a number of lines (negative: up): the client scrolls with the next flush.
    void ScrollThinClient(int lines);
    // Sends the client the cells of the region (after the pending scroll), then empties the region.
    void FlushThinClient();
    // The region's bounding box in cells; FALSE when the region is empty.
    BOOL GetThinClientRegionBox(RECT* box) const;
    int GetThinClientScrollLines() const { return m_nThinClientScrollLines; }
    // Sends a menu record to the client in place of showing it; own: the session's own popup menu
    // rather than a rule page's.
    void SendPopupToThinClient(IMenuCustomDataSource* menu, BOOL own);
    // The session's current configurable toolbar to the thin client, when one drives the session.
    void SendToolbarToThinClient();
    // The text a thin client typed for an entry's "<P1>" when one drives the session, else the marked text
    // given.
    CString GetThinClientText(const CString& marked) const;
    // The palette the screen is painted with (the palette builder's, with a picture's entries), made on
    // first use; an embedded session and the appearance samples draw with it too.
    CPalette* GetTerminalPalette();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnLButtonUp(UINT flags, POINT point);
    afx_msg void OnLButtonDblClk(UINT flags, POINT point);
    afx_msg void OnRButtonDown(UINT flags, POINT point);
    afx_msg void OnRButtonUp(UINT flags, POINT point);
    afx_msg void OnRButtonDblClk(UINT flags, POINT point);
    afx_msg void OnMButtonDown(UINT flags, POINT point);
    afx_msg void OnMButtonUp(UINT flags, POINT point);
    afx_msg void OnMButtonDblClk(UINT flags, POINT point);
    afx_msg void OnMouseMove(UINT flags, POINT point);
    afx_msg LRESULT OnSetCursorMessage(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnReadThread(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVendrelPopupRequest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVendrelSendText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVendrelRemoteDisconnect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVendrelMouseMessage(WPARAM wParam, LPARAM lParam);
    // Alt with a key: function keys reach the host when the key map takes Alt keys or Alt is not held
    // (the thin client's Alt when one drives the session); the rest is left to the menus.
    afx_msg LRESULT OnSysKeyDownMessage(WPARAM key, LPARAM keyData);
    afx_msg LRESULT OnSysCharMessage(WPARAM ch, LPARAM keyData);
    afx_msg void OnIncreaseFont();
    afx_msg void OnDecreaseFont();
    afx_msg void OnUpdateFontStep(CCmdUI* ui);
    afx_msg void OnUpdateEditCopy(CCmdUI* ui);
    afx_msg void OnUpdateEditPaste(CCmdUI* ui);
    afx_msg void OnUpdateSelectAll(CCmdUI* ui);
    afx_msg void OnUpdateOpenURL(CCmdUI* ui);
    afx_msg void OnUpdateOpenLocalFile(CCmdUI* ui);
    afx_msg void OnUpdateOpenRemoteFile(CCmdUI* ui);
    afx_msg void OnUpdatePing(CCmdUI* ui);

    DECLARE_MESSAGE_MAP()

private:
    // Collects a pixel rectangle for the next frame; the frame timer invalidates the collected area.
    void QueueRepaint(const RECT& pixels);
    void QueueRepaintAll();
    // What a scroll draws again: the scrolling region, or the whole view in image quality mode.
    void QueueScrolledRepaint(CGenTePage* page);
    void FlushRepaint();
    void MeasureFont(CDC* dc, const LOGFONTA& font, int& cellWidth, int& cellHeight) const;
    void RebuildBitmapFonts(CTeData* data, const LOGFONTA& fitted);
    LOGFONTA SessionFont() const;
    BOOL IsMainWindowMinimised() const;
    BOOL IsMainWindowMaximised() const;
    BOOL HasFocus() const;
    BOOL IsConnected() const;
    void ComputeTextArea();
    void CarryOut(int code, int x, int y, UINT flags, int dragState);
    void StopButtonClick(int button);
    void UnmarkSelection();
    void SelectRange(BOOL all);
    // The clipboard's text, checked (CleanPastedText); empty when there is none.
    std::u16string ReadClipboardText();
    // The selection's text; empty when there is none.
    CString GetSelectionString() const;
    // The parameters of a popup entry's "<Pn>" tokens: the hot spot's when the menu came from one (the
    // result is their number less one), else the selection's text as the second (1; 0 without text).
    int GetPopupParameters(CStringArray& parameters) const;
    class CceBase* PopupEntry(UINT id) const;
    class CceBase* ToolbarEntry(UINT id) const;
    // While the character properties bar is shown: the cell under the pointer at a client point, or
    // (no point) the bar's last cell again after a repaint.
    void ShowCellProperties(const POINT* point);
    // Binary mode on for ZMODEM; FALSE (after the message, binary mode off again) on 7 data bits.
    BOOL PrepareZmodem(CTeData* data);
    // Sends the files with the reader held, under the progress dialog.
    void RunZmodemSend(CTeData* data, CStringArray& files, const CString& sendAs);
    // The end of a trimmed row's marks: the last non-blank cell in first .. end (at least one cell) when
    // the line is blank beyond end, else end.
    int LastNonBlank(CGenTePage* page, int lineIndex, int first, int end) const;

    const CObject* m_pSelection = nullptr; // the selected embedded item
    BOOL m_bFontFits = FALSE;
    BOOL m_bMouseCaptured = FALSE;
    BOOL m_bTyping = FALSE;
    int m_nCellWidth = 8;
    int m_nCellHeight = 16;
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    RECT m_rectCaret{};
    RECT m_rectCursorCell{};
    RECT m_rectPreviousCaret{};
    BOOL m_bBlinkTimer = FALSE;
    BOOL m_bCursorBlinkTimer = FALSE;
    // The reader this view paused when it lost the focus ("Suspend Updating when an Inactive Window").
    qrt::term::CReadThread* m_pSuspendedReader = nullptr;
    LOGFONTA m_ScreenFont{};
    CFont m_Font;
    int m_nSelectionMode = 0;
    int m_nFinishedSelection = 0; // 0 none, 3 lines, 4 block
    // The selection in line-store indices (rows) and columns, bottom and right exclusive; the anchor
    // likewise.
    RECT m_rectSelection{};
    POINT m_ptSelectionAnchor{0, 0};
    BOOL m_bTrimSelection = FALSE;
    int m_nWordStep = 0;
    int m_nSelectionKind = 0; // 0 none, 1 word, 2 all
    POINT m_ptLastPressCell{-999, -999};
    BOOL m_bReportClickPending[3] = {FALSE, FALSE, FALSE};
    CString m_strLastReport;
    BOOL m_bContextMenuShowing = FALSE;
    POINT m_ptContextMenu{0, 0};
    BOOL m_bPopupFromHotSpot = FALSE;
    DWORD m_dwLastPaint = 0;
    COLORREF m_TextColour = RGB(0, 0, 0);
    COLORREF m_BackColour = RGB(255, 255, 255);
    COLORREF m_BackgroundFill = 0;
    BOOL m_bFrameClosing = FALSE;
    BOOL m_bOverHotSpot = FALSE;
    BOOL m_bOverClickableURL = FALSE;
    int m_nScrollPixelOffset = 0;
    int m_nLinesScrolledBack = 0;
    // Scroll-back lines, shown position, rows and scroll-back room the scroll bar was last set up for.
    int m_nScrollBarShown[4] = {-1, -1, -1, -1};
    int m_nFittedFontWidth = 0;
    int m_nFittedFontHeight = 0;
    // The size the next font fit starts from (the screen's own after printing), and the screen font's
    // size kept while a page is printed.
    int m_nPrintFontWidth = 0;
    int m_nPrintFontHeight = 0;
    int m_nKeptScreenFontWidth = 0;
    int m_nKeptScreenFontHeight = 0;
    RECT m_rectTextArea{};
    DWORD m_dwNoDitherWhenDisconnected = 0;
    CString m_strAltPrinterFont;
    BOOL m_bPingRegistered = FALSE;
    BOOL m_bTransferRegistered = FALSE;
    BOOL m_bTransferRunning = FALSE;
    // While the host's Kermit server is being ended, the typed keys wait: the server would drop them.
    BOOL m_bHoldTyping = FALSE;
    std::vector<MSG> m_HeldKeys;
    // The Get Files dialog's Finish also posts Kermit Finish, which the Get does itself: that posted
    // command is passed over (seen while the Get runs, or still to come after it).
    BOOL m_bKermitGetRunning = FALSE;
    BOOL m_bKermitGetFinishSeen = FALSE;
    int m_nKermitFinishesToSkip = 0;
    // Kept for the view's life: a worker that outlived its bound may still read through it.
    std::unique_ptr<qrt::term::CHandOverComms> m_pHandOver;
    // A sender's start taken out of a received block (a transfer's framing is never shown): what the next
    // transfer reads first, and the last Kermit Send-Init, which a Kermit receive takes.
    std::string m_strTransferStart;
    std::string m_strKermitStart;
    // After a stopped receive whose sender was still on its way when the line went quiet, or a finished
    // one whose sender's closing "OO" had not come: what still comes of it is taken out of received
    // blocks, for as long as it comes.
    std::optional<qrt::transfer::zmodem::SenderResidue> m_senderResidue;
    // The last bytes of the host's output that the screen was given, and a ZMODEM sender's announcement
    // begun at the end of a block, held back until the next block completes it or not.
    std::string m_strShownTail;
    // The last of the host's output shown, longer: a ZMODEM sender's start there, with nothing after it
    // but line ends, is a sender that waits for the receive the user is choosing.
    std::string m_strRecentShown;
    std::string m_strStartHeld;
    // Bytes for the screen ahead of the block being received.
    void ShowBeforeBlock(const std::string& bytes);
    void NoteShown(std::string_view bytes);
    // A sender's start whose announcement came after these bytes of it were shown: they are taken off
    // the cursor's line again.
    void TakeStartOffScreen(std::string_view shown);
    BOOL m_bCursorDrawn = FALSE;
    CPalette m_Palette;
    CHelperPalette m_HelperPalette;
    COleDropTarget m_DropTarget;
    CToolTipCtrl m_ToolTip;
    UINT_PTR m_nToolTipId = 0; // the tool of the tip shown now, 0 when none
    // Copies the palette builder's palette into the one painting uses.
    void RebuildPalette();
    // The session's border picture (its terminal data names it, "(None)" for none), read when the name
    // changes; a file that cannot be read leaves the plain border colour.
    std::unique_ptr<CDib> m_pPicture;
    CString m_strPictureName = "(None)";
    void LoadPicture();
    // Tiles the picture over the client area outside the text area.
    void PaintPicture(CDC* dc, const RECT& client, const RECT& text);

    // The thin client: cells waiting to be sent and lines scrolled since the last flush; the session's
    // popup menu and toolbar as the session object takes them.
    void OnThinClientCreated();
    BOOL IsAltHeldForKeys() const;
    BOOL TerminalTakesAltKeys() const;
    void DetachMenuSources();
    CRgn m_ThinClientRegion;
    int m_nThinClientScrollLines = 0;
    CComPtr<CMenuCustomDataSource> m_pPopupSource;
    CComPtr<CMenuCustomDataSource> m_pToolbarSource;

    // Changes waiting for the next frame (pixels), and whether the frame timer runs.
    RECT m_rectPending{};
    BOOL m_bFramePending = FALSE;
    DWORD m_dwLastFrame = 0; // tick count of the last collected repaint
    // Rows that wait for the rules' sweep (pixels), and since when.
    RECT m_rectHeld{};
    DWORD m_dwHeldSince = 0;
    BOOL ImmediateUpdate() const;
    SIZE m_sizeFitted{0, 0}; // the client size the font was last fitted to

    // The mouse: per button (left, middle, right) its click state (0 idle, 1 down, 2 drag started,
    // 3 dragging, 4 drag ended), the cell it went down on and its down point, and the double click just
    // handled.
    struct ButtonState {
        int state = 0;
        POINT downCell{-1, -1};
        POINT downPoint{0, 0};
        BOOL clickTimer = FALSE;
        BOOL doubleClicked = FALSE;
        // The release was over a clickable hot spot that a click acts on: the click is the view's, even
        // while the host reports the button.
        BOOL hotSpotClick = FALSE;
    };
    // A left release at the point is kept from the host: it is over a clickable hot spot and a left click
    // carries out an action.
    BOOL IsHotSpotRelease(int code, int x, int y);
    ButtonState m_Buttons[3];
    UINT m_nLastMouseFlags = 0;
    POINT m_ptDragKept{0, 0};
    // The pointer is hidden while a drag moves the cursor (it waits at the view's centre meanwhile).
    BOOL m_bPointerHidden = FALSE;
    // The parameters of the hot spot whose popup menu is shown (their <Pn> tokens), else empty.
    CStringArray m_HotSpotParameters;
    POINT m_ptRuleClickCell{-1, -1};
    FilledText WithHotSpotParameters(const CString& text) const;
};
