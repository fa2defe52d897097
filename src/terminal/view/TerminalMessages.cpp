// The registered messages of the terminal program.
#include "terminal/view/TerminalMessages.h"

void TerminalMessages::Register() {
    struct Entry {
        UINT* number;
        const char* name;
    };
    static const Entry kEntries[] = {
        {&ReadThread, "WM_READTHREAD"},
        {&KeyMapThread, "WM_KEYMAPTHREAD"},
        {&IconDragDrop, "WM_ICONDRAGDROP"},
        {&ParseDetails, "WM_PARSEDETAILS"},
        {&IconStatus, "WM_ICONSTATUS"},
        {&RulesAgentParent, "QRTQuorbis2000RulesAgentParent"},
        {&VendrelRuleClick, "QRT_VENDREL_RULE_CLICK"},
        {&VendrelPopupRequest, "QRT_VENDREL_POPUP_REQUEST"},
        {&VendrelSendText, "QRT_VENDREL_SEND_TEXT"},
        {&VendrelMouseMessage, "QRT_VENDREL_MOUSE_MESSAGE"},
        {&VendrelRemoteDisconnect, "QRT_VENDREL_REMOTE_DISCONNECT"},
    };
    for (const Entry& entry : kEntries) {
        if (*entry.number == 0)
            *entry.number = RegisterWindowMessage(entry.name);
    }
}
