// The sample control: an owner-drawn button that draws a short text the way an appearance would show
// it on the terminal screen (colours, effects, text style, border, image, substitute text, blinking).
// The appearance page shows one as its live sample; the default-appearance dialog draws its previews
// with windowless ones (DrawItemHere into any device context).
//
// Blinking: the first sample that erases its background owns a 500 ms timer that flips the
// module-wide phase l_bBlinkCurrentlyOff (LibraryStartup.h) and repaints that sample while its
// appearance blinks. Windows that draw samples themselves set the phase before drawing.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Fonts.h"
#include "rules/CAttributeMap.h"

class CPalette;

class CSampleText : public CButton {
public:
    static constexpr UINT_PTR kBlinkTimer = 101;
    static constexpr UINT kBlinkInterval = 500;

    CSampleText();
    ~CSampleText() override;

    // Fonts of the sample, not owned; the first is the text font (none: the device context's font).
    void SetFontHandles(const HFONT* fonts);
    const HFONT* GetFontHandles() const { return m_fonts; }
    // Gives meaning to palette-index colours; not owned.
    void SetOptionalPalette(CPalette* palette);
    // The text drawn when the sample has no window (a window draws its own text).
    void SetSampleText(const CString& text) { m_sampleText = text; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void DrawItemHere(CDC* dc, const RECT& rect);
    // The appearance's border around the text rectangle, and between its cells unless cells of the
    // same appearance merge horizontally; colour is the pen of the simple and dashed borders.
    void DrawBorder(CDC* dc, const RECT& textRect, int cellWidth, COLORREF colour);

    // The text a sample shows for an appearance: its substitute text, shortened to 27 characters and
    // "..." (at the front for right alignment) when longer than 29; otherwise the given text.
    static CString DisplayText(const CAttributeMap& appearance, const CString& text);

    // What is drawn.
    CAttributeMap m_appearance;
    // Whose image is drawn when the appearance takes the image of what it is based on.
    CAttributeMap m_underlying;
    // Colours used when a colour style is not custom, and kinds that force the system's colours.
    COLORREF m_defaultForeground = RGB(192, 192, 192);
    COLORREF m_defaultBackground = RGB(0, 0, 0);
    int m_defaultForegroundKind = 0;
    int m_defaultBackgroundKind = 0;

protected:
    afx_msg BOOL OnEraseBkgnd();
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    // The first sample drawn in a window owns the blink timer; the owner notes whether it blinks.
    void NoteBlinking();
    void StopBlinkTimer();
    // Paints the appearance's image over the text rectangle by its style; FALSE when it has none.
    BOOL PaintImage(CDC* dc, CAttributeMap& owner, const RECT& textRect, int cellWidth);

    const HFONT* m_fonts = nullptr;
    CPalette* m_palette = nullptr;
    CString m_sampleText;
    UINT_PTR m_blinkTimer = 0;
    // Computed at each drawing from the background.
    COLORREF m_shadow = 0;
    COLORREF m_highlight = 0;
};
