// Handles of drawing objects, declared without the windowing layer that makes them, so that window-less
// code can hold and pass them on.
#pragma once

// Handles of drawing objects. HGDIOBJ is the generic form every typed handle converts to.
using HGDIOBJ = void*;
struct HPEN__;
using HPEN = HPEN__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HRGN__;
using HRGN = HRGN__*;
struct HDC__;
using HDC = HDC__*;
struct HICON__;
using HICON = HICON__*;
