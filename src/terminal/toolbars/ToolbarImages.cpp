// Pictures of toolbar entries.
#include "terminal/toolbars/ToolbarImages.h"

#include "platform/Module.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Icons.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "utils/CBitmapFromFile.h"
#include "utils/CceBase.h"

namespace qrt::term::toolbars {

// Gets the picture from LoadProgramPicture and appends it with kButtonMaskColour as the
// transparent colour; if that load fails, -1 comes back before the list is touched.
int AddProgramPicture(CImageList& list, UINT bitmapId) {
    CBitmap bitmap;
    if (!LoadProgramPicture(bitmap, bitmapId))
        return -1;
    return list.Add(&bitmap, kButtonMaskColour);
}

// The sources are tried in a fixed order: embedded image, then the icon library's resource, then
// the bitmap file. A source that yields no picture gives the missing-image picture instead. Only a
// library that cannot be loaded returns -1.
int AddEntryPicture(CImageList& list, const CceBase& entry) {
    if (entry.GetEmbedBMPImageStatus()) {
        // The handle from embedded slot 0 is held for this scope only. A null handle and a failed
        // Add both fall back to the missing image.
        UniqueIcon icon(entry.EmbeddedImageExtractIcon(0));
        const int index = icon ? list.Add(icon.get()) : -1;
        return index >= 0 ? index : AddProgramPicture(list, IDB_MISSING_IMAGE);
    }
    if (entry.GetResourceID() != 0) {
        HMODULE library = LoadLibrary(entry.GetResourceModuleName());
        if (!library) {
            AfxMessageBox(ToolbarText(IDS_ICON_LIBRARY_FAILED).c_str(), MB_OK);
            return -1;
        }
        int index = -1;
        // FreeLibrary below runs whether or not the bitmap was found, so no path out of this
        // branch keeps the library loaded.
        if (HBITMAP handle = ::LoadBitmap(library, MAKEINTRESOURCE(entry.GetResourceID()))) {
            CBitmap bitmap;
            bitmap.Attach(handle);
            index = list.Add(&bitmap, kButtonMaskColour);
        }
        FreeLibrary(library);
        return index >= 0 ? index : AddProgramPicture(list, IDB_MISSING_IMAGE);
    }
    // An empty file name goes straight to the missing image, without trying to load a file.
    if (*entry.GetBMPFileName() == '\0')
        return AddProgramPicture(list, IDB_MISSING_IMAGE);
    CBitmapFromFile file;
    // Both the load and a non-null CBitmap are required; otherwise the missing image is used.
    if (file.LoadBitmapA(entry.GetBMPFileName()) && file.GetCBitmap())
        return list.Add(file.GetCBitmap(), kButtonMaskColour);
    return AddProgramPicture(list, IDB_MISSING_IMAGE);
}

} // namespace qrt::term::toolbars
