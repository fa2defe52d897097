// The common controls other than list and tree views: track bars ("msctls_trackbar32"), spin buttons
// ("msctls_updown32"), progress bars ("msctls_progress32"), tab controls ("SysTabControl32"), tool tips
// ("tooltips_class32") and the animation control ("SysAnimate32"). The animation control is a stand-in:
// it opens and "plays" AVI clips (keeping their state) but shows no frames.
#pragma once

#include "platform/ui/CImageList.h"
#include "platform/ui/CWnd.h"

inline constexpr UINT TB_ENDTRACK = 8;

struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetPos() const;
    void SetPos(int position);
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void SetRangeMin(int minimum, BOOL redraw = FALSE);
    void SetRangeMax(int maximum, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void GetRange(int& minimum, int& maximum) const;
    void SetTicFreq(int frequency);
    int SetPageSize(int size);
    int SetLineSize(int size);
};

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The range as the control keeps it: `upper` is where the up arrow leads.
    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    int SetPos(int position);
    int GetPos() const;
    int SetPos32(int position);
    int GetPos32(BOOL* error = nullptr) const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    int SetPos(int position);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    // Advances by the step; past the upper end it starts again at the lower end.
    int StepIt();
};

struct TCITEM {
    UINT mask = 0;
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LPARAM lParam = 0;
};
inline constexpr UINT TCIF_TEXT = 0x0001;
inline constexpr UINT TCIF_IMAGE = 0x0002;
inline constexpr UINT TCIF_PARAM = 0x0008;

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    LONG InsertItem(int index, LPCSTR text);
    LONG InsertItem(int index, const TCITEM* item);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL GetItem(int index, TCITEM* item) const;
    BOOL SetItem(int index, const TCITEM* item);
    int GetCurSel() const;
    int SetCurSel(int index);
    CImageList* SetImageList(CImageList* list);
    // The display area of the control (larger FALSE) for a window rectangle, or the reverse.
    void AdjustRect(BOOL larger, RECT* rect);
};

struct TOOLINFO {
    UINT cbSize = sizeof(TOOLINFO);
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    UINT_PTR uId = 0;
    RECT rect;
    HINSTANCE hinst = nullptr;
    LPSTR lpszText = nullptr;
    LPARAM lParam = 0;
};
// The text of a tool asked for when the tip is about to show (TTN_NEEDTEXT to the tool's window).
struct NMTTDISPINFO {
    NMHDR hdr;
    LPSTR lpszText = nullptr;
    char szText[80] = {};
    HINSTANCE hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr UINT TTN_NEEDTEXT = static_cast<UINT>(-520);
#define LPSTR_TEXTCALLBACK (reinterpret_cast<LPSTR>(-1))

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)

public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool: a window (id 0) or a rectangle of a window; text LPSTR_TEXTCALLBACK asks the window for it.
    BOOL AddTool(CWnd* window, LPCSTR text = LPSTR_TEXTCALLBACK, const RECT* rect = nullptr, UINT_PTR id = 0);
    BOOL AddTool(CWnd* window, UINT textId, const RECT* rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* window, UINT_PTR id = 0);
    void UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR id = 0);
    void Activate(BOOL activate);
    void RelayEvent(MSG* msg);
    int SetMaxTipWidth(int width);
    void SetDelayTime(UINT delay);
    // The text a tool shows now (after asking its window for callback text); empty when none.
    CString GetToolText(CWnd* window, UINT_PTR id = 0) const;
    int GetToolCount() const;
};

class CAnimateCtrl : public CWnd {
    DECLARE_DYNAMIC(CAnimateCtrl)

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Opens a clip file (an AVI file); FALSE when it is missing or not an AVI file.
    BOOL Open(LPCSTR file);
    BOOL Open(UINT resourceId);
    // Plays frames from..to (to -1: the end) `repeat` times (-1: endlessly).
    BOOL Play(UINT from, UINT to, UINT repeat);
    BOOL Stop();
    BOOL Close();
    BOOL Seek(UINT frame);
    BOOL IsPlaying() const;
};

inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
inline constexpr UINT ACM_OPEN = 0x0464;
inline constexpr UINT ACM_PLAY = 0x0465;
inline constexpr UINT ACM_STOP = 0x0466;
inline constexpr UINT ACM_ISPLAYING = 0x0468;
