// A found item: one match of a rule on a screen line, as the matcher returns it. It holds the
// highlighted text and where it starts, the rule's appearance and action type, the full target built
// from the action text, the tooltip, the substitute text, the popup-menu parameters and copies of the
// rule's sound and message-box actions.
//
// Ownership: an item is reference counted. Every holder takes a reference (AddRef) and lets it go
// (Release); the holder that lets go of the last one deletes the item. The matcher's list is such a
// holder: each link holds a reference to the item after it, and the caller holds the head through a
// CParsedURLPtr. Screen cells that show an item hold references of their own, so letting go of the list
// never frees an item that a cell still shows. Items are made with new.
#pragma once

#include <string>

#include "platform/CObject.h"
#include "platform/Types.h"
#include "rules/CMessageBoxAction.h"
#include "rules/CSoundAction.h"
#include "rules/RuleTokens.h"

class CActiveRule;
class CAttributeMap;
class CParsedURL;

// A reference to a found item, taken when made and let go when it goes.
class CParsedURLPtr {
public:
    CParsedURLPtr() = default;
    CParsedURLPtr(std::nullptr_t) {}
    // Takes a reference to the item.
    explicit CParsedURLPtr(CParsedURL* item);
    CParsedURLPtr(const CParsedURLPtr& other);
    CParsedURLPtr(CParsedURLPtr&& other) noexcept : m_item(other.m_item) { other.m_item = nullptr; }
    CParsedURLPtr& operator=(CParsedURLPtr other) noexcept;
    ~CParsedURLPtr();

    CParsedURL* get() const { return m_item; }
    CParsedURL* operator->() const { return m_item; }
    CParsedURL& operator*() const { return *m_item; }
    explicit operator bool() const { return m_item != nullptr; }
    bool operator==(std::nullptr_t) const { return m_item == nullptr; }
    bool operator==(const CParsedURLPtr& other) const { return m_item == other.m_item; }
    // Hands the reference over to the caller, who must Release it.
    CParsedURL* Detach();
    void reset() { *this = CParsedURLPtr(); }

private:
    CParsedURL* m_item = nullptr;
};

class CParsedURL : public CObject {
    DECLARE_SERIAL(CParsedURL)

public:
    CParsedURL() = default;
    explicit CParsedURL(const CString& url);
    // Copies the item itself, not its place in a list (Next stays empty), its references (a copy starts
    // with none) nor its substitute text.
    CParsedURL(const CParsedURL& other);
    CParsedURL& operator=(const CParsedURL&) = delete;
    ~CParsedURL() override;

    void AddRef() { ++UseCount; }
    // Deletes the item when the last reference goes.
    void Release();

    void CopySingle(const CParsedURL& other);

    const CString& GetURL() const { return URL; }
    void SetURL(const CString& url);
    void SetFullURL(const CString& url, BOOL trim);
    // The full target made of the action's own text and the match's parameters.
    void SetFullURL(const FilledText& parts);
    // The full target; with keepEmpty 0 an empty target is first set from the trimmed found text.
    CString GetFullURL(BOOL keepEmpty);
    // GetFullURL(FALSE) in parts: the text that came from the screen (the parameters, or the found text
    // standing for an empty target) apart from the action's own.
    FilledText GetFullURLParts();
    void SetStartPos(int column);
    int GetStartPos() const { return StartPos; }
    int GetState() const { return State; }
    void SetState(int state) { State = state; }
    const CParsedURLPtr& GetNext() const { return Next; }
    void SetNext(CParsedURLPtr next) { Next = std::move(next); }
    const CString& GetToolTip() const { return ToolTip; }
    void SetToolTip(const CString& text) { ToolTip = text; }
    // Source 0: no tooltip; 1: the full target; 2: the rule's comment.
    void SetToolTip(const CActiveRule* rule, int source);
    CSoundAction* GetSoundEvent() { return &SoundEvent; }
    CMessageBoxAction* GetMessageBoxEvent() { return &MessageBoxEvent; }

    // Sets the substitute text; each <?C=n> token in it becomes the character with UTF-16 code n in the
    // wide form that GetParsedTextSubString gives.
    void SetParsedTextSubString(const CString& text);
    const CString& GetParsedTextSubStringText() const { return ParsedTextSubString; }
    const WCHAR* GetParsedTextSubString() const { return m_strSubstitute.c_str(); }
    int GetParsedTextSubStringLength() const { return static_cast<int>(m_strSubstitute.size()); }

    void SetParsedRect(const RECT& rect) { ParsedRect = rect; }
    RECT* GetParsedRect() { return &ParsedRect; }

    CStringArray& GetParameters() { return Parameters; }
    CAttributeMap* GetAppearance() const { return m_pAttributeMap; }
    void SetAppearance(CAttributeMap* appearance) { m_pAttributeMap = appearance; }
    int GetActionType() const { return ActionType; }
    void SetActionType(int type) { ActionType = type; }
    int GetIsAreaItem() const { return IsAreaItem; }
    void SetIsAreaItem(int isArea) { IsAreaItem = isArea; }
    // The number of holders: the screen cells that show the item and the list or pointer that holds it.
    int GetUseCount() const { return UseCount; }

    // Read by the terminal engine's screen cells.
    LONG UseCount = 0;
    // The rule's appearance; the rule owns it.
    CAttributeMap* m_pAttributeMap = nullptr;
    // left = StartPos, right = StartPos + columns of URL - 1; top and bottom 0.
    RECT ParsedRect{};
    // The substitute text with its character codes resolved.
    std::u16string m_strSubstitute;

private:
    void UpdateRect();

    int StartPos = -1;
    CString URL;
    CString FullURL;
    // FullURL in parts when it holds screen text; empty when it is the action's own text only.
    FilledText FullURLParts;
    CString ToolTip;
    int State = 0;
    CParsedURLPtr Next;
    CSoundAction SoundEvent;
    CMessageBoxAction MessageBoxEvent;
    CString ParsedTextSubString;
    CStringArray Parameters;
    int ActionType = 0;
    int IsAreaItem = 0;
};
