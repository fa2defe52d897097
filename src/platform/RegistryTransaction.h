// Several registry calls made as one: for a value that is read, changed and written back while other
// programs of the suite may change it too (Registry.h holds the calls themselves).
#pragma once

#include <functional>

#include "platform/Types.h"

// Runs body as one write transaction of the registry calls it makes: another process sees all of their
// changes or none, and writes nothing between them, so that a value read there and written back changed
// loses no other process's change. body returns ERROR_SUCCESS to commit; any other result, returned
// here, rolls every change back. A call in body that fails undoes its own changes only; a transaction
// inside body joins this one.
LONG RegTransaction(const std::function<LONG()>& body);
