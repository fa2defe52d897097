// The VT220 emulator of plug-in qrtvt220, derived from the VT100 one: four designated sets G0-G3 with
// locking and single shifts and a right half (GR), the user-preferred supplemental set, national and
// multinational modes, 7- and 8-bit controls and conformance levels, selective erase, the secondary and
// keyboard reports, user-defined keys (DECUDK) and a downloadable soft font (DECDLD) drawn from bitmaps.
// The class is exported whole: the VT320 plug-in derives from it.
//
// Replies to the host use 8-bit controls from the start until the host asks for 7-bit ones (S7C1T,
// DECSCL), as a host on a link that is 7-bit or carries UTF-8 must. The eight-bit flag of the VT100 part
// says how received bytes 0x80-0x9F and the national sets are taken.
//
// Host-programmed keys go into the session's key map, which keeps them for the session only; a locked
// set of keys (DECUDK with lock 0) stays locked for the host until a new session binds the emulator or
// the user unlocks it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "emulations/vt100/CVT100TE.h"
#include "platform/CObject.h"

// One downloadable character: its bitmap (a foreground pixel is a 0 bit) and the rows it was built
// from, the leftmost pixel in the highest of 16 bits.
class CSoftFontChar : public CObject {
    DECLARE_DYNCREATE(CSoftFontChar)

public:
    static constexpr int kRows = 10;

    CSoftFontChar();
    explicit CSoftFontChar(unsigned code);
    ~CSoftFontChar() override;
    CSoftFontChar(const CSoftFontChar&) = delete;
    CSoftFontChar& operator=(const CSoftFontChar&) = delete;

    // The character's monochrome bitmap (foreground pixels 0), made from its rows when first drawn, so
    // that loading a font needs no windowing layer; null for a character not loaded.
    HBITMAP GetBitmap() const;
    // Forgets the character.
    void Clear();
    // Loads the character: rows of 16 bits, a set bit a foreground pixel.
    void SetRows(const std::array<WORD, kRows>& rows, int width);
    const std::array<WORD, kRows>& GetRows() const { return m_Rows; }
    int GetWidth() const { return m_nWidth; }
    unsigned GetCode() const { return m_nCode; }
    int IsLoaded() const { return m_bLoaded; }

private:
    void FreeBitmap();

    mutable HBITMAP m_hBitmap = nullptr; // owned
    unsigned m_nCode = 0;
    int m_bLoaded = 0;
    std::array<WORD, kRows> m_Rows{};
    int m_nWidth = 0;
};

class CVT220TE : public CVT100TE {
public:
    static constexpr int kSoftChars = 100;
    static constexpr WCHAR kFirstSoftChar = 0xF101;
    // A soft font holds at most 94 characters, one per graphic position.
    static constexpr int kMaxFontCharacters = 94;
    // DECUDK: the bytes one key may send; a longer definition is refused.
    static constexpr int kMaxKeyBytes = 127;

    CVT220TE();
    ~CVT220TE() override;

    // ---- Overrides ----
    void InitialiseTerminal(CTeData* data) override;
    int ProcessEscape(CTeData* data, BYTE** position, int* remaining) override;
    int DecodeAction(CTeData* data, int action, BYTE* position, int* count) override;
    int CheckInput(CTeData* data, const char* typed, int length, BYTE* out) override;
    BYTE TypedCharacterKey(CTeData* data, WCHAR character) override;
    void UpdateCharacterSetInfo(CTeData* data) override;
    int CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                        std::vector<BYTE>& raw) override;
    CString GetDefaultTermType() override { return "vt220"; }
    void ResetTerminal(CTeData* data, int hard) override;
    int DrawCustomCharacter(WCHAR character, CDC* dc, HFONT smallFont, int x0, int y, int x, int xMiddle,
                            int yMiddle, TEXTMETRICA* metrics, int cellWidth, int cellHeight) override;
    void FreeG0Table() override;
    void FreeG1Table() override;
    void RestoreCursor(CTeData* data) override;
    void SaveCursor(CGenTePage* page) override;
    void WriteDeviceAttributeReport(CTeData* data) override;

    // ---- Operations added by the VT220 ----
    // The table a designator names: the VT100 ones, '<' the user-preferred supplemental set, 'd' the
    // soft font; null for any other.
    virtual CUnicodeMapping* LoadUnicodeTable(CTeData* data, BYTE designator);
    // DECDLD after '{': 1 done (*count reduced by the bytes read), 999 more bytes needed, -999 refused.
    virtual int DecodeSoftChars(int* parameters, BYTE* bytes, int* count);
    // The soft font's set name: up to two intermediates and a final byte.
    virtual int DecodeSetName(int* count, BYTE* bytes);
    // Reads sixel data of up to 94 characters into the font data; the number read.
    virtual int BuildFontData(BYTE* bytes, int* count, int width);
    virtual void BuildSoftCharBitmaps(int first, int characters, int width, int height);
    // DECUDK after '|' (modifier unused here): as DecodeSoftChars.
    virtual int ProcessFunctionKeys(CTeData* data, BYTE* bytes, int* count, int clear, int lock,
                                    int modifier);
    virtual void FreeG2Table();
    virtual void FreeG3Table();
    virtual void WriteSecondaryDeviceAttributeReport(CTeData* data);

    // Lets the host program keys again (the user's unlocking in set-up).
    void UnlockUserDefinedKeys() { m_bUDKLock = 0; }

    // ---- State, read by the tests and the derived emulators ----
    CUnicodeMapping* GetSet(int set) const;
    CUnicodeMapping* GetGR() const { return m_pGR; }
    CUnicodeMapping* GetSupplemental() const { return m_pSupplemental.get(); }
    BYTE GetDesignator(int set) const;
    int GetGRSet() const { return m_nGRSet; }
    int GetEightBit() const { return m_bEightBit; }
    int GetEightBitReplies() const { return m_bEightBitReplies; }
    int GetUDKLock() const { return m_bUDKLock; }
    int GetNationalMode() const { return m_nNationalMode; }
    const std::string& GetSoftFontName() const { return m_strSoftFontName; }
    const CSoftFontChar* GetSoftChar(int index) const;

protected:
    // Writes a report's control-sequence introducer and body: CSI as ESC [ or the byte 0x9B.
    void WriteCsiReport(CTeData* data, const char* body);
    // A string's introducer and terminator as the reply mode wants them (DCS ... ST).
    std::string DcsIntroducer() const;
    std::string StringTerminator() const;

    CUnicodeMapping*& SetTable(int set);
    BYTE& SetDesignatorRef(int set);
    void FreeSet(int set);
    // Puts a table into a set, GL and GR following where they invoke it.
    void DesignateSet(CTeData* data, int set, CUnicodeMapping* table, BYTE designator);
    void InvokeGL(CTeData* data, int set);
    void InvokeGR(int set);
    bool IsSharedTable(const CUnicodeMapping* table) const;
    void MultinationalMode(CTeData* data);
    void NationalMode(CTeData* data);
    // The bytes of a device control string from after its introducer 'P': parameters, then the handler
    // by the final byte. Unknown strings are skipped to their terminator.
    int ProcessDeviceControlString(CTeData* data, BYTE** position, int* remaining);
    // Where the string starting at bytes ends: the offset just past its terminator, or -1 when the bytes
    // run out first. *terminatorLength is 0 when the string was cut by a new ESC sequence.
    // With bellEnds, BEL ends the string too.
    static int FindStringEnd(const BYTE* bytes, int count, int* terminatorLength, bool bellEnds = false);
    // A string introduced by ESC ] (bellEnds), ESC ^ or ESC _ (position at that byte): skipped with its
    // terminator, or held until the terminator arrives.
    int SkipControlString(BYTE** position, int* remaining, bool bellEnds);
    // A complete string: its intermediate byte (0 for none), final byte, parameters and data without
    // the terminator.
    virtual int HandleDeviceControlString(CTeData* data, BYTE intermediate, BYTE final, int* parameters,
                                          BYTE* bytes, int* count);
    int SingleShift(CTeData* data, int set, BYTE* position, int available, int* count);
    void WriteCharacter(CTeData* data, WORD character, BYTE raw);

    std::unique_ptr<CUnicodeMapping> m_pSupplemental;
    CUnicodeMapping* m_pG2 = nullptr; // owned unless a shared table
    CUnicodeMapping* m_pG3 = nullptr; // likewise
    BYTE m_cGRDesignator = 'B';
    BYTE m_cG2Designator = '<';
    BYTE m_cG3Designator = '<';
    int m_nSavedGRSet = 0;
    BYTE m_cSavedGRDesignator = 'B';
    std::string m_strSoftFontName;
    int m_bUDKLock = 0;
    std::array<std::unique_ptr<CSoftFontChar>, kSoftChars> m_SoftChars;
    std::array<int, 4> m_bSupplemental{0, 0, 1, 0};
    std::array<int, 4> m_bSavedSupplemental{0, 0, 1, 0};
    int m_bEightBitReplies = 0;
    // Font data of the DECDLD being read: per character, the sixels of the upper and lower rows.
    struct FontCharacter {
        std::array<BYTE, 8> upper{};
        std::array<BYTE, 8> lower{};
    };
    std::array<FontCharacter, kMaxFontCharacters> m_FontData{};
};

// Shared by the plug-ins of the VT220 family: the VT220's parsing of a host's key programming.
int VT220ProgramTerminalKey(CString& programming);
