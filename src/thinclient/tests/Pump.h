// Dispatches the thread's messages until a condition holds (bounded).
#pragma once

#include <functional>

bool PumpUntil(const std::function<bool()>& condition, unsigned timeoutMs);
