// What a session document offers other programs: its automation object (dispatch interface and
// control interface), the session object it hands out, and its DDE topic; and what they follow of the
// running session (hints, received data, connection changes). The terminal program installs it for
// every document it makes (Install); the rules editor and other in-process users reach a session
// through Find.
//
// Usage rules:
// - One per document, made and destroyed with it, on the user-interface thread.
// - GetDispatch and GetControl return the document's object with a reference the caller releases.
#pragma once

#include <memory>
#include <vector>

#include "terminal/automation/AutomationInterfaces.h"
#include "terminal/automation/CTypedTextQueue.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term {

class CDdeTopic;
class CZnltermDocDispatch;

class CSessionAutomation final : public ISessionWatcher {
public:
    explicit CSessionAutomation(CZnltermDoc& document);
    ~CSessionAutomation() override;
    CSessionAutomation(const CSessionAutomation&) = delete;
    CSessionAutomation& operator=(const CSessionAutomation&) = delete;

    // Every document made from now on gets its automation.
    static void Install();
    // The automation of a document (NULL when it has none), and of the process's sessions in the
    // order they were made.
    static CSessionAutomation* Find(const CZnltermDoc& document);
    static const std::vector<CSessionAutomation*>& Sessions();
    // Idle time: the DDE region items are compared when the session reports changes when idle.
    static void OnIdle();

    CZnltermDoc& GetDocument() const { return m_document; }
    CZnltermDocDispatch& GetDispatchObject() const { return *m_dispatch; }
    CComPtr<IDispatch> GetDispatch() const;
    CComPtr<IControl> GetControl() const;
    CDdeTopic& GetDdeTopic() const { return *m_pTopic; }
    // Expires when the session's automation goes with its document: work that let the window run
    // (a long send) looks at it before it touches the document again.
    std::weak_ptr<const void> GetLifeToken() const { return m_life; }
    // Where other programs' text waits to be typed.
    CTypedTextQueue& GetTypedTextQueue() { return *m_typed; }

    void OnSessionHint(int hint, const RECT* cells) override;
    void OnSessionReceived(const char* data, UINT length) override;
    void OnSessionConnected() override;
    void OnSessionDisconnecting() override;
    void OnScreenChangedWhenIdle() override;
    CString LinkFormatData(const RECT& cells, BOOL block) override;
    BOOL HasOrganiser() const override;
    BOOL HasSessionObject() const override;
    BOOL ClientKeepsWindowHidden() const override;
    void AddToOrganiser(BOOL briefcase, const CString& text, const CString& url) override;

private:
    CZnltermDoc& m_document;
    CComPtr<CZnltermDocDispatch> m_dispatch;
    std::unique_ptr<CDdeTopic> m_pTopic;
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
    std::unique_ptr<CTypedTextQueue> m_typed;
};

} // namespace qrt::term
