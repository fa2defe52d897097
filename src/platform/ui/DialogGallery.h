// Pictures of dialog templates, for the developer's gallery of every window of the suite (qrtgallery).
// Each template of a module is shown headless as the program shows it: a template for which the module
// registers a GallerySample by the program's own code (with sample contents; a page in its whole sheet;
// pages built in code named); otherwise a popup template as a modal dialog, a page template (a child
// with a title) in a property sheet of its own with OK and Cancel, a bar or form (a child without a title) alone in a plain
// window. Texts, lists and
// combo boxes that a program fills at run time and that its template leaves empty get samples, so that
// the picture shows the filled window. Each window is saved as a PNG file and checked
// (CheckDialogTemplate, CheckWindowLayout, CheckWindowLooks, CheckWindowAltKeys).
//
// Programs keep their templates in the program itself, which no other process can load: a program
// started with QRT_GALLERY set to a folder shows its own templates and main windows (MainWindowGallery.h)
// there from AfxWinMain, writes them as FormatGalleryWindows text to "<program>.gallery" in the folder and
// ends, without starting.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/Module.h"
#include "platform/ui/Automation.h"

namespace qrt::ui {

struct GalleryWindow {
    CString module; // the module's file name without its extension
    CString name;   // the template's number or name
    CString caption;
    CString picture; // the PNG file's name in the folder; empty when the window did not come up
    int width = 0;
    int height = 0;
    CStringArray problems;
    // A template of another module (a program's resource library) that this window pictures as its
    // program shows it, as "<module> <template>"; the gallery leaves out that module's own picture of it.
    CString shows;
};

// A page of a sheet for the gallery: its template, or a name for a page that its program builds in code
// (pictured as "<module>-<name>.png"), or neither for a page pictured in another sheet.
struct GalleryPage {
    constexpr GalleryPage() = default;
    constexpr GalleryPage(UINT id) : templateId(id) {}
    constexpr GalleryPage(const char* pageName) : name(pageName) {}
    UINT templateId = 0;
    const char* name = nullptr;
};
inline constexpr GalleryPage kPageShownElsewhere{};

// How a module shows one of its windows for the gallery: `show` runs the window modally as the program
// does (its own class, filled with samples of what the program puts in it). Defined as a static object
// beside the window's class; it stands for the template `templateId` of the module that defines it.
class GallerySample {
public:
    // What a person does in the window `show` brings up to open the window pictured (a button pressed).
    using Opener = std::function<void(ModalWindow&)>;

    GallerySample(UINT templateId, std::function<void()> show);
    // A property sheet as its program builds it, for its pages in the order of its tabs: `show` runs the
    // whole sheet modally at its first page (or, with `open`, a window from which `open` opens it), and
    // each page is pictured and checked in it after a click on its tab.
    GallerySample(std::initializer_list<GalleryPage> pages, const std::function<void()>& show,
                  const Opener& open = {});
    GallerySample(const GallerySample&) = delete;
    GallerySample& operator=(const GallerySample&) = delete;
    ~GallerySample();
};

// Shows every dialog template of `module`; the pictures are named "<module>-<template>.png".
std::vector<GalleryWindow> ShowModuleDialogs(HMODULE module, const CString& folder);
// A message box with an icon and a paragraph of text, to compare with the dialogs ("layer-messagebox").
GalleryWindow ShowSampleMessageBox(const CString& folder);

// The windows as lines of text, and back; a line that is not understood is skipped.
CString FormatGalleryWindows(const std::vector<GalleryWindow>& windows);
std::vector<GalleryWindow> ParseGalleryWindows(const CString& text);

inline constexpr char kGalleryVariable[] = "QRT_GALLERY";
// What AfxWinMain does when QRT_GALLERY is set: returns 0, or 1 when the folder cannot be written.
int RunProgramGallery(const CString& folder);

} // namespace qrt::ui
