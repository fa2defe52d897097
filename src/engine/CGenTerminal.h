// The base class of every emulator. An emulation plug-in holds one object of a class derived from it for
// the whole process and binds it to a session's terminal data; the terminal program passes every block
// received from the host to CheckOutput, which splits it into printable runs (converted and written to
// the current page), escape sequences (matched in the emulator's table and carried out by DecodeAction)
// and control characters. A sequence cut off at the end of a block waits for the next block.
//
// Escape tables are arrays of _IOSEQUEUNCE rows sorted by sequence (bytes compared unsigned, a sequence
// before every longer one that begins with it). A row holds the bytes after ESC (for an 8-bit introducer
// the bytes after its 7-bit form); a row that is the beginning of others may stand on its own, and the
// longest row the data completes wins. No row is longer than the emulator's maximum match length.
//
// One emulator object serves one stream of host output at a time, on the user-interface thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/CObject.h"

class CDC;
class CGenTePage;
class CTeData;

struct _IOSEQUEUNCE {
    const char* sequence; // NUL-terminated, no leading ESC; an empty sequence matches a single NUL byte
    int action;           // for DecodeAction; 9999 marks a recognised sequence that is ignored
};

class CGenTerminal : public CObject {
public:
    // How many bytes of one unfinished sequence are kept for the next block. A sequence that has not
    // completed within this many bytes never will (the longest legitimate strings, soft-font and macro
    // definitions, stay well below it); it is then treated as unrecognised so that output goes on and
    // the work of re-reading a kept sequence stays bounded.
    static constexpr int kMaxSavedSequence = 64 * 1024;

    CGenTerminal();
    ~CGenTerminal() override;
    CGenTerminal(const CGenTerminal&) = delete;
    CGenTerminal& operator=(const CGenTerminal&) = delete;

    // Once per binding: the emulator sets the defaults, modes, size and character sets of the data.
    virtual void InitialiseTerminal(CTeData* data);
    // After cursor moves and before each written character: nonzero when the emulator moved the cursor
    // on (past protected cells, where its terminal does). Off the current page's protect mode it must
    // answer 0 and change nothing: the engine then does not ask.
    virtual int SkippedOver(CTeData* data, int row, int column) const = 0;
    virtual int SkippedBackOver(CTeData* data, int row, int column) const = 0;
    // With *position at the byte after ESC (or the rewritten 8-bit introducer) and *remaining bytes from
    // there: a result code, the position and count moved past what was consumed. The base recognises the
    // engine's private host sequences (CSI x ..., CSI 0 ~ p ..., CSI 0 ~ Z ...); while the session's 8-bit
    // controls are off (CTeData::m_bIgnore8BitCSI) only their 7-bit forms.
    virtual int ProcessEscape(CTeData* data, BYTE** position, int* remaining);
    // Carries out an action code. *count holds the bytes left after the matched sequence; on return the
    // further bytes consumed. 0 when those bytes are not all there yet.
    virtual int DecodeAction(CTeData* data, int action, BYTE* position, int* count) = 0;
    // The output loop. Bytes of the block may come back with rewritten 8-bit introducers.
    virtual void CheckOutput(CTeData* data, BYTE* block, int length);
    // Typed bytes as the host is sent them, into out (room for length + 1 bytes): how many were written.
    // A character the emulation cannot send is left out.
    virtual int CheckInput(CTeData* data, const char* typed, int length, BYTE* out);
    // The byte sent for a typed character, as CheckInput sends it once the byte is read as a character;
    // 0 when the emulation has none. A character beyond the system's code page (no byte to hand to
    // CheckInput) reaches the host only through this.
    virtual BYTE TypedCharacterKey(CTeData* data, WCHAR character);
    virtual void UpdateCharacterSetInfo(CTeData* data);
    // Consumes a run of printable bytes: fills both arrays (each closed by a 0 element), leaves
    // *remaining at the first byte not consumed and returns the number of characters.
    virtual int CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                                std::vector<BYTE>& raw);
    virtual void UpdateOnKeyPress(CTeData* data, unsigned key, unsigned message);
    virtual void TimerElapsed(CTeData* data);
    virtual int IsKeyLocked(CTeData* data, unsigned key);
    // Finds the row of the table that the data (the bytes after ESC; *count of them available) matches;
    // sets *count to the match length. 999 when the data may still complete a longer row, -999 when it
    // matches none. Never reads beyond the available bytes.
    virtual int MatchSequence(const BYTE* data, const _IOSEQUEUNCE* table, int rows, int maxLength,
                              int* count) const;
    // Draws cells that need the emulator's own drawing; the base draws the character stored at the cell
    // (ignoring the cell size) and returns 1.
    virtual int DrawCharacters(CDC* dc, int x, int y, int cellWidth, int cellHeight, int row, int column,
                               int count, CGenTePage* page);
    virtual CString GetDefaultTermType();
    // A hard reset (the user's command) also ends what the host left unfinished, as a new connection does.
    virtual void ResetTerminal(CTeData* data, int hard);
    // A new connection begins: nothing the last one left unfinished (a sequence, a host text or request)
    // may join what this one sends, and no state it left on (printing in place of the screen, output
    // taken for the status line) hides this one's output. What the user set stays.
    virtual void ForgetUnfinishedOutput(CTeData* data);
    virtual void HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter);
    virtual BYTE Uni2Key(unsigned short character, CGenTePage* page);

    // The bytes that, added to an unfinished sequence of an emulation's own parser, neither end it nor
    // change how it is read: those bytes are kept unread until one that is not in the set arrives.
    struct SequenceBytes {
        bool continues[256] = {};
    };
    template <class Predicate> static constexpr SequenceBytes ListSequenceBytes(Predicate continues) {
        SequenceBytes bytes;
        for (int b = 0; b < 256; ++b)
            bytes.continues[b] = continues(b);
        return bytes;
    }

    int GetSavedLength() const { return static_cast<int>(m_Saved.size()); }
    // Set once the emulator has initialised its terminal data; until then the painter hides invisible text.
    int IsInitialised() const { return m_bInitialised; }
    const BYTE* GetSavedBytes() const { return m_Saved.data(); }

protected:
    // What the parser learnt of an unfinished sequence when it answered 999, so that the next block costs
    // only its own bytes: bytes that cannot end the sequence are added to the kept ones unread, and a
    // text is searched for its end only from where the last search stopped. Without it (a short beginning
    // of a table row) the kept bytes are read again whole.
    struct PendingSequence {
        enum Kind { None, ControlSequence, Intermediates, HostText, Listed };
        Kind kind = None;
        const SequenceBytes* listed = nullptr; // Listed: the bytes that continue it
        int terminator = -1;                   // HostText: a packet's own terminator byte; -1 for ST
        bool sevenBitOnly = false;             // HostText: only ESC and a backslash end the text
        bool bellEnds = false;                 // HostText with ST: BEL ends the text too
        int scanned = 0;                       // HostText: bytes from the parser's start known to hold no end
    };

    void SaveBuffer(const BYTE* bytes, int length);
    void RemoveSaveBuffer();
    // The dimensions an emulation starts from: 80 normal and 132 wide columns, `lines` lines of which
    // the given ones are reserved.
    static void SetStandardDimensions(CTeData* data, int lines, int reservedTop, int reservedBottom);
    // The reset emulations share: unless the session keeps its settings (the flag is then cleared and
    // false returned), `lines` rows in normal columns, cleared with `clearFlag` and a line end sent while
    // connected, and a scrolling region over the whole page.
    static bool ResetScreenUnlessKept(CTeData* data, int lines, int clearFlag);
    // The start of every output loop: the caret leaves the screen (or follows a scroll-back cursor)
    // and the view returns to the live screen.
    static void BeginOutput(CTeData* data, CGenTePage* page);
    // True when the whole block continues the kept sequence without ending it: the bytes are added to
    // it and there is nothing else to do.
    bool AbsorbIntoKeptSequence(const BYTE* block, int length);
    // The bytes to parse: the unfinished sequence kept from the last block followed by this block. When
    // something was kept, the two are joined in `joined` (which the caller keeps alive while parsing)
    // and the kept bytes are released; otherwise the block itself is used.
    BYTE* JoinSavedBytes(BYTE* block, int length, std::vector<BYTE>& joined, int& total);
    // The end of every output loop: the caret is placed again and the cell it left is repainted.
    void EndOutput(CTeData* data, int oldRow, int oldColumn);
    // Keeps the unfinished sequence from start to end (taking over `joined` when it starts there); false
    // when it is too long to keep.
    bool KeepSequence(const BYTE* start, const BYTE* end, std::vector<BYTE>& joined);
    // A sequence from start (its introducer restored) too long to keep: its introducer is dropped and the
    // parsing goes on after it, where the rest is shown as output. Returns where to go on.
    BYTE* DropIntroducer(BYTE* start);
    // Before the parser runs on the sequence at `start`: where a text search may resume, when it is the
    // kept sequence read again.
    void PrepareParse(const BYTE* start, const std::vector<BYTE>& joined);

    std::vector<BYTE> m_Saved; // the unfinished sequence, from its introducer
    PendingSequence m_Pending;
    // While the kept sequence is parsed again: from where its text may be searched for its end.
    int m_nResumeScan = 0;
    // Within one output loop, after a text was dropped as too long: the bytes before this point from where
    // it began hold no string terminator (no 0x9C as well unless m_bNoTerminatorSevenBitOnly). A host text
    // that begins inside it resumes its search there: a flood of unended texts is otherwise read again
    // from each of their introducers, quadratic in the length kept.
    const BYTE* m_pNoTerminatorBefore = nullptr;
    bool m_bNoTerminatorSevenBitOnly = false;
    // Set while ProcessEscape runs for an 8-bit introducer that the output loop rewrote to its 7-bit
    // byte; an emulator with an output loop of its own sets it the same way.
    int m_bEightBitIntroducer = 0;
    CString m_strText;
    int m_bInitialised = 1;
};
