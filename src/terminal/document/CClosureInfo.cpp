// The closure options of a session and their archive form.
#include "terminal/document/CClosureInfo.h"

#include "platform/CArchive.h"
#include "platform/CException.h"
#include "utils/CRemoteSequence.h"

IMPLEMENT_SERIAL(CClosureInfo, CObject, 1)

CClosureInfo::CClosureInfo() = default;

CClosureInfo::CClosureInfo(BOOL closeOnDisconnect, BOOL sendSequence, LPCSTR sequenceText,
                           BOOL promptToSave) {
    SetInfo(closeOnDisconnect, sendSequence, sequenceText, promptToSave);
}

CClosureInfo::CClosureInfo(const CClosureInfo& other) : CObject() {
    // The sequence is rebuilt from its readable text through SetSendSequence, so the copy owns a
    // sequence of its own; the text is ignored when the other does not send one.
    SetInfo(other.GetCloseOnDisconnect(), other.GetSendSequence(), other.GetReadableSequence().c_str(),
            other.GetPromptToSave());
}

CClosureInfo::~CClosureInfo() = default;

void CClosureInfo::SetInfo(BOOL closeOnDisconnect, BOOL sendSequence, LPCSTR sequenceText,
                           BOOL promptToSave) {
    // Clearing the flags and dropping the sequence first means nothing from earlier calls
    // survives, not even the default prompt-to-save flag when promptToSave is FALSE.
    m_dwFlags = 0;
    m_pSequence.reset();
    SetCloseOnDisconnect(closeOnDisconnect);
    if (sendSequence)
        SetSendSequence(TRUE, sequenceText);
    SetPromptToSave(promptToSave);
}

void CClosureInfo::SetCloseOnDisconnect(BOOL on) {
    // For example, flags 0x5 with on FALSE become 0x4; the other bits are untouched.
    m_dwFlags = on ? (m_dwFlags | flagCloseOnDisconnect) : (m_dwFlags & ~flagCloseOnDisconnect);
}

void CClosureInfo::SetPromptToSave(BOOL on) {
    m_dwFlags = on ? (m_dwFlags | flagPromptToSave) : (m_dwFlags & ~flagPromptToSave);
}

void CClosureInfo::SetSendSequence(BOOL send, LPCSTR text) {
    if (!send) {
        // Turning sending off leaves the sequence object in place, so GetReadableSequence and
        // GetRealSequence may still return text while GetSendSequence gives 0.
        m_dwFlags &= ~flagSendSequence;
        return;
    }
    m_dwFlags |= flagSendSequence;
    if (!m_pSequence)
        m_pSequence = std::make_unique<CRemoteSequence>();
    // A null text is stored as an empty sequence.
    m_pSequence->SetSequence(text ? text : "", TRUE, FALSE);
}

CString CClosureInfo::GetReadableSequence() const {
    return m_pSequence ? m_pSequence->GetReadable() : CString();
}

CString CClosureInfo::GetRealSequence() const {
    return m_pSequence ? m_pSequence->GetRealSequence() : CString();
}

void CClosureInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(m_dwFlags);
        ar.WriteObject(m_pSequence.get());
        return;
    }
    // Both values are read before any member changes, so a read that throws leaves the previous
    // flags and sequence; a null reference gives no sequence, and reset deletes the old one.
    DWORD flags = 0;
    ar >> flags;
    CObject* read = ar.ReadNewObject(RUNTIME_CLASS(CRemoteSequence));
    m_dwFlags = flags;
    m_pSequence.reset(static_cast<CRemoteSequence*>(read));
}
