// A popup menu or toolbar record of the session as the thin-client session object takes it
// (IMenuCustomDataSource). While the view lives the object hands out the session's current record, so
// that the session object's note of what it already sent stays with that record; when the view goes,
// Detach leaves the object a copy of its own, because the session object may hold it longer.
#pragma once

#include <functional>
#include <memory>

#include "utils/CMenuCustomData.h"
#include "utils/IMenuCustomDataSource.h"

class CMenuCustomDataSource final : public CComObjectImpl<CMenuCustomDataSource, IMenuCustomDataSource> {
public:
    using Getter = std::function<CMenuCustomData*()>;
    explicit CMenuCustomDataSource(Getter live) : m_live(std::move(live)) {}

    CMenuCustomData* GetMenuCustomData() override;
    // From now on a copy of the current record.
    void Detach();

private:
    Getter m_live;
    std::unique_ptr<CMenuCustomData> m_owned;
};
