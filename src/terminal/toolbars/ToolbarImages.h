// The picture of a toolbar entry, as the toolbar, its configuration page and the button dialog show it:
// the entry's embedded image, the bitmap of its icon library, or its bitmap file; the program's
// missing-image picture when the library or the file has no such picture.
#pragma once

#include "platform/ui/CImageList.h"

class CceBase;

namespace qrt::term::toolbars {

// Appends the entry's picture to the list (masked on RGB(255, 0, 255)) and returns its index. When the
// entry's icon library cannot be loaded, the user is told and -1 comes back with the list unchanged.
int AddEntryPicture(CImageList& list, const CceBase& entry);
// Appends one of the program's pictures (separator, missing image); its index or -1.
int AddProgramPicture(CImageList& list, UINT bitmapId);

} // namespace qrt::term::toolbars
