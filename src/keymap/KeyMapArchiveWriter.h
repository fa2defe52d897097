// Builds the bytes of the archives that keyboard plug-ins carry as resources (a default key map, the hot
// spots of a keyboard picture) from tables, in the framework's archive form, without linking the
// utility library: most layout plug-ins are resources only. The key-map library's tests read every
// plug-in's bytes back with the real archive and store them again to the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qrt::keymap {

// One key of a combination: a modifier (key code 16 Shift, 17 Ctrl, 18 Alt, 501 Alt Gr) or the key
// itself (its virtual-key code, with the scan code, extended bit and NumLock bit in flags).
struct ArchiveHotSpot {
    std::uint32_t keyCode;
    std::uint32_t flags;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ArchiveItem {
    std::string text;
    std::uint8_t type;
    std::string readableSequence;
    std::uint32_t direction = 1;
};

struct ArchiveRecord {
    std::vector<ArchiveHotSpot> hotSpots;
    std::vector<ArchiveItem> items;
};

class KeyMapArchiveWriter {
public:
    std::string Bytes() const { return m_bytes; }

    void U8(unsigned value) { Raw(value, 1); }
    void U16(unsigned value) { Raw(value, 2); }
    void U32(std::uint32_t value) { Raw(value, 4); }
    void I32(std::int32_t value) { Raw(static_cast<std::uint32_t>(value), 4); }
    // The counted string: one length byte up to 254, else 0xFF and 16 bits up to 65533, else 0xFF,
    // 0xFFFF and 32 bits.
    void String(const std::string& text) {
        if (text.size() < 0xFF) {
            U8(static_cast<unsigned>(text.size()));
        } else if (text.size() < 0xFFFE) {
            U8(0xFF);
            U16(static_cast<unsigned>(text.size()));
        } else {
            U8(0xFF);
            U16(0xFFFF);
            U32(static_cast<std::uint32_t>(text.size()));
        }
        m_bytes += text;
    }

    // The tag before an object: the class's name and schema the first time, its index later. Classes
    // and objects share one index counter that starts at 1.
    void ObjectTag(const char* className, unsigned& classIndex) {
        if (classIndex == 0) {
            U16(0xFFFF);
            U16(1); // schema
            const std::string name = className;
            U16(static_cast<unsigned>(name.size()));
            m_bytes += name;
            classIndex = m_nextIndex++;
        } else if (classIndex < 0x7FFF) {
            U16(0x8000 | classIndex);
        } else {
            U16(0x7FFF);
            U32(0x80000000u | classIndex);
        }
        ++m_nextIndex;
    }

    void HotSpot(const ArchiveHotSpot& hotSpot) {
        ObjectTag("CHotSpot", m_hotSpotClass);
        I32(hotSpot.left);
        I32(hotSpot.top);
        I32(hotSpot.right);
        I32(hotSpot.bottom);
        U32(hotSpot.keyCode);
        U32(hotSpot.flags);
        U8(0); // not selected
    }

    void Item(const ArchiveItem& item) {
        ObjectTag("CMapItem", m_itemClass);
        String(item.text);
        U8(0xFF); // the marker of the current item form, then its version
        U32(1);
        U8(item.type);
        U32(item.direction);
        String(item.readableSequence);
    }

    void Record(const ArchiveRecord& record) {
        ObjectTag("CMapData", m_recordClass);
        U32(static_cast<std::uint32_t>(record.hotSpots.size()));
        for (const ArchiveHotSpot& hotSpot : record.hotSpots)
            HotSpot(hotSpot);
        U32(static_cast<std::uint32_t>(record.items.size()));
        for (const ArchiveItem& item : record.items)
            Item(item);
    }

    // A whole key map, embedded, of the current archive version.
    void KeyMap(const std::string& keyboardType, const std::string& terminalLibrary,
                const std::string& pcLibrary, const std::vector<ArchiveRecord>& records) {
        U32(3);
        String(keyboardType);
        U32(0); // the terminal's Alt key is left to the window's menus
        U32(1); // embedded
        String(terminalLibrary);
        String(pcLibrary);
        U32(static_cast<std::uint32_t>(records.size()));
        for (const ArchiveRecord& record : records)
            Record(record);
    }

    // A keyboard picture's hot spots: the picture's path (not used), the hot spots, and the rectangles
    // of the Num Lock, Caps Lock and Scroll Lock lights.
    void HotSpotList(const std::vector<ArchiveHotSpot>& hotSpots, const std::int32_t (&lights)[12]) {
        String("");
        U32(static_cast<std::uint32_t>(hotSpots.size()));
        for (const ArchiveHotSpot& hotSpot : hotSpots)
            HotSpot(hotSpot);
        for (std::int32_t value : lights)
            I32(value);
    }

private:
    void Raw(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            m_bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    std::string m_bytes;
    unsigned m_nextIndex = 1;
    unsigned m_recordClass = 0;
    unsigned m_hotSpotClass = 0;
    unsigned m_itemClass = 0;
};

} // namespace qrt::keymap
