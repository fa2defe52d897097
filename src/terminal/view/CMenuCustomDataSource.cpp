// A session's menu or toolbar record handed to the thin-client session object.
#include "terminal/view/CMenuCustomDataSource.h"

CMenuCustomData* CMenuCustomDataSource::GetMenuCustomData() {
    if (m_live) {
        if (CMenuCustomData* record = m_live())
            return record;
    }
    if (!m_owned)
        m_owned = std::make_unique<CMenuCustomData>();
    return m_owned.get();
}

void CMenuCustomDataSource::Detach() {
    if (!m_live)
        return;
    if (CMenuCustomData* record = m_live()) {
        m_owned = std::make_unique<CMenuCustomData>(*record);
        m_owned->m_nSentToThinClient = record->m_nSentToThinClient;
    }
    m_live = nullptr;
}
