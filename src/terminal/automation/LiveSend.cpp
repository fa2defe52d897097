// Long sends that keep the window live (LiveSend.h).
#include "terminal/automation/LiveSend.h"

#include <memory>

#include "engine/CTeData.h"
#include "platform/ui/CWinApp.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term {

BOOL SendKeepingWindowLive(CZnltermDoc& document, const CString& bytes, BOOL translate) {
    const CSessionAutomation* session = CSessionAutomation::Find(document);
    CTeData* data = document.GetTeData();
    if (!session || !data)
        return document.SendToHost(bytes.data(), static_cast<UINT>(bytes.size()), CZnltermDoc::kLearnPlain,
                                   translate, FALSE) != 0;
    const std::weak_ptr<const void> alive = session->GetLifeToken();
    const unsigned long connection = data->GetConnection();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (sent > 0) {
            KeepWindowsLive(CZnltermDoc::kSendPieceGapMs);
            // Anything may have happened meanwhile: the session closed, disconnected or connected again.
            if (alive.expired() || !document.GetTeData() ||
                document.GetTeData()->GetConnection() != connection)
                return FALSE;
        }
        const std::size_t end = CZnltermDoc::SendPieceEnd(bytes, sent, FALSE);
        if (!document.SendToHost(bytes.data() + sent, static_cast<UINT>(end - sent), CZnltermDoc::kLearnPlain,
                                 translate, FALSE))
            return FALSE;
        sent = end;
    }
    return TRUE;
}

} // namespace qrt::term
