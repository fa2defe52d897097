// The count of loops, one per thread: each thread's loops nest on its own stack.
#include "platform/InnerLoop.h"

namespace qrt {
namespace {

thread_local int t_loops = 0; // every loop, the application's included
thread_local int t_inner = 0; // those inside another

} // namespace

InnerLoop::InnerLoop(Kind kind) : m_inner(kind == Kind::Inner || (kind == Kind::Turn && t_loops > 0)) {
    ++t_loops;
    if (m_inner)
        ++t_inner;
}

InnerLoop::~InnerLoop() {
    --t_loops;
    if (m_inner)
        --t_inner;
}

int InnerLoop::Running() {
    return t_inner;
}

} // namespace qrt
