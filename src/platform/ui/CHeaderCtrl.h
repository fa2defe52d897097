// The header control ("SysHeader32"): a row of column titles with their widths, as report lists show
// above their columns. Items are added and read with HDITEM records; HitTest tells which item (or the
// divider after it) lies under a point.
#pragma once

#include "platform/ui/CWnd.h"

inline constexpr UINT HDM_GETITEMCOUNT = 0x1200;
inline constexpr UINT HDM_INSERTITEM = 0x1201;
inline constexpr UINT HDM_DELETEITEM = 0x1202;
inline constexpr UINT HDM_GETITEM = 0x1203;
inline constexpr UINT HDM_SETITEM = 0x1204;
inline constexpr UINT HDM_HITTEST = 0x1206;
inline constexpr UINT HDM_GETITEMRECT = 0x1207;

inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;

inline constexpr UINT HHT_NOWHERE = 0x0001;
inline constexpr UINT HHT_ONHEADER = 0x0002;
inline constexpr UINT HHT_ONDIVIDER = 0x0004;
inline constexpr UINT HHT_TORIGHT = 0x0400;
inline constexpr UINT HHT_TOLEFT = 0x0800;

struct HDITEM {
    UINT mask = 0;
    int cxy = 0;             // width
    LPSTR pszText = nullptr; // in: the title; out: filled up to cchTextMax
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
};

struct HDHITTESTINFO {
    POINT pt{};
    UINT flags = 0;
    int iItem = -1;
};

class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetItemCount() const;
    // Inserts before `index` (past the end: appends); the new item's index, -1 on failure.
    int InsertItem(int index, const HDITEM* item);
    BOOL DeleteItem(int index);
    BOOL GetItem(int index, HDITEM* item) const;
    BOOL SetItem(int index, const HDITEM* item);
    BOOL GetItemRect(int index, RECT* rect) const;
    // The item under info->pt (-1 for none) with its HHT_ flags.
    int HitTest(HDHITTESTINFO* info) const;
};
