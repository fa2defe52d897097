#pragma once

// The wake-up of a thread that waits for a connection's data without a limit. A thread that reads a
// connection until something arrives installs one; a connection's read on that thread then waits for
// data or for Signal (from any thread), and elsewhere keeps to its brief wait. A Signal given while no
// read waits ends the next one at once.
class CReadWake {
public:
    CReadWake();
    ~CReadWake();
    CReadWake(const CReadWake&) = delete;
    CReadWake& operator=(const CReadWake&) = delete;

    bool Valid() const { return m_fd >= 0; }
    void Signal();
    // For the calling thread's reads from now on; the wake-up must outlive them.
    void Install();
    // The calling thread's wake-up descriptor (for WSAPoll), or -1 when it installed none.
    static int ThreadDescriptor();
    // Takes the signals given so far, after a wait on the descriptor saw one.
    static void Take(int descriptor);

private:
    int m_fd = -1;
};
