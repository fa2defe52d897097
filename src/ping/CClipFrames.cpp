// Reading the frames of the program's clips.
#include "ping/CClipFrames.h"

#include <cstring>

#include "ping/PingResources.h"
#include "platform/Resources.h"

namespace {

// Reads a little-endian 32-bit value one byte at a time, so the data needs no alignment. The last
// byte is widened before its shift so that bit 31 does not land in an int's sign. For example,
// bytes 01 00 00 80 give 0x80000001.
DWORD Read32(const BYTE* p) {
    return static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24);
}

// Compares exactly four bytes, so the tag's terminator is never compared.
bool IsTag(const BYTE* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

} // namespace

// A missing resource still goes through Read, which clears the members just as it does for a
// malformed clip.
bool CClipFrames::Load(UINT resourceId) {
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(resourceId), kAviResourceType);
    if (!found)
        return Read(nullptr, 0);
    return Read(static_cast<const BYTE*>(LockResource(found)), SizeofResource(nullptr, found));
}

// The outputs are cleared first, so any false return leaves no frames. On success the frame
// pointers point into data, so data must outlive this object's use of them.
bool CClipFrames::Read(const BYTE* data, std::size_t size) {
    m_frames.clear();
    m_info = BITMAPINFO{};
    m_frameMilliseconds = 0;
    if (!data || size < 12 || !IsTag(data, "RIFF") || !IsTag(data + 8, "AVI "))
        return false;
    // The RIFF size counts from after its own field, hence the 8. It is clamped to the buffer: a
    // declared 1000 with size 500 gives end 500.
    const std::size_t end = std::min<std::size_t>(size, 8 + static_cast<std::size_t>(Read32(data + 4)));
    DWORD frameBytes = 0;
    std::vector<const BYTE*> frames;
    // Walks the chunks, descending into every LIST.
    std::size_t at = 12;
    while (at + 8 <= end) {
        const BYTE* chunk = data + at;
        const std::size_t length = Read32(chunk + 4);
        // Written as a subtraction so a huge length cannot overflow. The loop test keeps end - at
        // - 8 from going below zero.
        if (length > end - at - 8)
            return false;
        if (IsTag(chunk, "LIST")) {
            if (length < 4)
                return false;
            // Skips the list's header and its 4-byte type, then walks the contained chunks as if
            // they were flat.
            at += 12; // into the list: its chunks follow its type
            continue;
        }
        const BYTE* body = chunk + 8;
        if (IsTag(chunk, "avih") && length >= 56) {
            // The first avih field is microseconds per frame: 66666 gives 66 ms. Anything under
            // 1000 gives 0, which fails the final check.
            m_frameMilliseconds = Read32(body) / 1000;
        } else if (IsTag(chunk, "strf") && length >= sizeof(BITMAPINFOHEADER)) {
            std::memcpy(&m_info.bmiHeader, body, sizeof(BITMAPINFOHEADER));
            const BITMAPINFOHEADER& h = m_info.bmiHeader;
            if (h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biWidth > 256 ||
                h.biHeight <= 0 || h.biHeight > 256)
                return false;
            // DIB rows are padded to 4 bytes. A width of 10 needs 30 bytes, padded to 32, times
            // the height. The 256 caps keep this at most 768*256.
            frameBytes = static_cast<DWORD>((h.biWidth * 3 + 3) / 4 * 4 * h.biHeight);
        } else if (IsTag(chunk, "00db") || IsTag(chunk, "00dc")) {
            // A frame chunk before any strf leaves frameBytes at 0 and rejects the whole clip.
            if (frameBytes == 0 || length < frameBytes)
                return false;
            frames.push_back(body);
        }
        // Chunk bodies are padded to an even length.
        at += 8 + length + (length & 1);
    }
    // At least one frame and a nonzero rate are needed. Otherwise m_frames stays empty.
    if (frames.empty() || m_frameMilliseconds == 0)
        return false;
    m_frames = std::move(frames);
    return true;
}
