// The frames of an uncompressed AVI clip resource, for the run dialog to draw: the windowing layer's
// clip control keeps a clip's state but shows no frames. Only what the program's own clips hold is read
// (one video stream of 24-bit DIB frames); every size is checked against the data.
#pragma once

#include <vector>

#include "platform/Types.h"
#include "platform/ui/GdiObjects.h"

class CClipFrames {
public:
    // Reads the clip resource of the program; false (and no frames) when it is missing or not such a clip.
    bool Load(UINT resourceId);
    bool Read(const BYTE* data, std::size_t size);

    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    const BYTE* Frame(int index) const { return m_frames.at(static_cast<std::size_t>(index)); }
    const BITMAPINFO& Info() const { return m_info; }
    // Milliseconds from one frame to the next.
    UINT FrameMilliseconds() const { return m_frameMilliseconds; }

private:
    BITMAPINFO m_info{};
    UINT m_frameMilliseconds = 0;
    std::vector<const BYTE*> m_frames; // into the resource, which lives as long as the program
};
