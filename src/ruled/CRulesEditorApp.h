// The rules editor program qrtruled: edits rules files (".zzr") and, handed a session-form rules file
// by the terminal, the rules of a running session. Start-up (policy, folders, the document template,
// the command line, the offer to upgrade old URL-parsing settings), File Open in session-rules mode
// (the session then refers to the chosen file), the recent-file rule and help routing.
#pragma once

#include <memory>

#include "platform/ui/CWinApp.h"
#include "platform/ui/TerminationRequest.h"

class CRulesEditorInPlace;

class CRulesEditorApp : public CWinApp {
public:
    CRulesEditorApp();
    ~CRulesEditorApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    CDocument* OpenDocumentFile(LPCSTR path) override;
    void AddToRecentFileList(LPCSTR path) override;
    void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;
    BOOL OnIdle(LONG count) override;

    CString m_strAppDataFolder;
    CString m_strPersonalFolder;
    BOOL m_bSessionRules = FALSE;
    BOOL m_bAddToRecentList = TRUE;
    BOOL m_bStartingUp = FALSE;
    BOOL m_bSetupRun = FALSE;
    CString m_strFirstDocument;
    // The program's arguments after its name, as main() received them (a path with blanks stays one).
    CStringArray m_arguments;
    // The container's channel when the editor was started to edit in place ("/Embedding <channel>").
    CString m_strEmbedding;
    std::unique_ptr<CRulesEditorInPlace> m_pInPlace;
    // Editing an object that a container holds (not a session's rules): its only copy is the container's.
    bool IsEmbeddedObject() const { return !m_strEmbedding.empty() && !m_bSessionRules; }
    // Removes the terminal's end of the link to a session that has ended, when nobody listens there.
    void RemoveEndedLink();
    // When the terminal that handed the session's rules over has ended with nobody left to ask (the name
    // it put its hand-off file aside under says so), the editor asks nobody either: every loop ends, and
    // its exit keeps its unsaved rules. Whether it was so.
    bool EndIfLeftUnasked();

private:
    // The session's terminal has gone (or let go of the editor): its rules become the editor's own.
    void OnSessionGone();
    // Keeps unsaved rules at an end with nobody to ask (CRulesEditorDoc::KeepUnsavedRules).
    void KeepUnsavedWork();
    // The link to the session that ended.
    CString m_strEndedLink;
    // The session's hand-off file the editor was started with; empty for any other file.
    CString m_strHandOff;
    void RemoveLeftUnaskedFile();
    std::unique_ptr<qrt::ui::StopKeeper> m_pKeeper;
    // The program's own exit keeps its work; a keep at any other time is the display's end, which ends the
    // terminal on it too.
    bool m_bExiting = false;

protected:
    afx_msg void OnAppAbout();
    afx_msg void OnHelpTopics();
    afx_msg void OnUpdateBuildDefaultSystemWide(CCmdUI* ui);

    DECLARE_MESSAGE_MAP()
};

CRulesEditorApp* RulesEditorApp();
