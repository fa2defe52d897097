// The Patterned Border page: the bitmap tiled over the window area around the terminal screen, or none.
// It offers the bitmaps of the installation folder, the session's current choice and any bitmap the user
// browses to, previews the chosen pattern tiled, and on OK stores the chosen file's full path (or
// "(None)") in the session's terminal data.
//
// Each list item carries the index of its own path, so the preview and the stored file are always the
// same file, and a stored choice is found by its whole path: two bitmaps whose names share a beginning
// ("Page 1", "Page 10") or an ending never stand for each other.
#pragma once

#include <memory>
#include <vector>

#include "utils/CDib.h"
#include "utils/CHelpDialog.h"

class CTeData;

namespace qrt::term::appearance {

class CPatternedBorder : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CPatternedBorder)
public:
    CPatternedBorder();
    ~CPatternedBorder() override;
    void SetTeData(CTeData* data) { m_pData = data; }

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The tiles of a W x H bitmap over a PW x PH preview: the tile size and the columns and rows drawn.
    struct Tiling {
        int width, height, columns, rows;
    };
    static Tiling TileLayout(int bitmapWidth, int bitmapHeight, int previewWidth, int previewHeight);

    // The path of the selected item ("" for "(None)"); for tests and the sheet.
    CString SelectedPath() const;
    const CDib* GetBitmap() const { return m_pBitmap.get(); }

protected:
    afx_msg void OnSelectionChange();
    afx_msg void OnBrowse();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

private:
    // Adds an item for the path (its name without folder and extension) and gives back its index.
    int AddPath(const CString& path);
    int FindItemOfPath(const CString& path) const;
    void LoadSelection();

    CTeData* m_pData = nullptr;
    CString m_strNone;
    std::vector<CString> m_paths;
    std::unique_ptr<CDib> m_pBitmap;
};

} // namespace qrt::term::appearance
