// What a session does when it ends: close the terminal when the connection ends, send a closing
// sequence to the remote application on disconnect, ask to save changes on exit. Owned by the session
// document, stored in the session file and edited on the session options.
#pragma once

#include <memory>

#include "platform/CObject.h"

class CArchive;
class CRemoteSequence;

class CClosureInfo : public CObject {
    DECLARE_SERIAL(CClosureInfo)
public:
    enum : DWORD {
        flagCloseOnDisconnect = 0x1,
        flagSendSequence = 0x2,
        flagPromptToSave = 0x4,
    };

    // Only "prompt to save" set; no sequence.
    CClosureInfo();
    CClosureInfo(BOOL closeOnDisconnect, BOOL sendSequence, LPCSTR sequenceText, BOOL promptToSave);
    // The flags and the other's sequence in readable form; no sequence when the other does not send one.
    CClosureInfo(const CClosureInfo& other);
    CClosureInfo& operator=(const CClosureInfo&) = delete;
    ~CClosureInfo() override;

    // Starts from no flags and no sequence; the sequence is made only when send is TRUE.
    void SetInfo(BOOL closeOnDisconnect, BOOL sendSequence, LPCSTR sequenceText, BOOL promptToSave);
    BOOL GetCloseOnDisconnect() const { return (m_dwFlags & flagCloseOnDisconnect) ? 1 : 0; }
    BOOL GetSendSequence() const { return (m_dwFlags & flagSendSequence) ? 1 : 0; }
    BOOL GetPromptToSave() const { return (m_dwFlags & flagPromptToSave) ? 1 : 0; }
    void SetCloseOnDisconnect(BOOL on);
    void SetPromptToSave(BOOL on);
    // TRUE stores the text (making the sequence when needed); FALSE keeps the sequence as it is.
    void SetSendSequence(BOOL send, LPCSTR text);
    CString GetReadableSequence() const;
    CString GetRealSequence() const;
    DWORD GetFlags() const { return m_dwFlags; }

    // The flags, then the sequence as an object reference (or the null reference).
    void Serialize(CArchive& ar) override;

private:
    DWORD m_dwFlags = flagPromptToSave;
    std::unique_ptr<CRemoteSequence> m_pSequence;
};
