// The BIOS data area at 0040h:0000h: where the BIOS keeps what it knows of the machine. Offsets
// from the start of the area, by the names of the fields; part of what programs see of the PC.
#pragma once

#include <cstdint>

namespace pc::bda {

// Equipment and memory, as the power-on self test leaves them.
constexpr uint16_t kSerialPorts = 0x00;   // 4 words: base ports of COM1-COM4
constexpr uint16_t kPrinterPorts = 0x08;  // 3 words: base ports of LPT1-LPT3
constexpr uint16_t kEquipment = 0x10;     // word: the INT 11h equipment list
constexpr uint16_t kMemoryKb = 0x13;      // word: conventional memory in KB (INT 12h)

// Keyboard.
constexpr uint16_t kKeyboardFlags = 0x17;  // byte: shift states
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08, kScrollLock = 0x10,
                  kNumLock = 0x20, kCapsLock = 0x40, kInsert = 0x80;
constexpr uint16_t kKeyboardFlags2 = 0x18;
constexpr uint16_t kKeyboardFlags3 = 0x96;  // byte: the enhanced keyboard's state
constexpr uint16_t kKeyBufferHead = 0x1A;   // word: offset of the next key to read
constexpr uint16_t kKeyBufferTail = 0x1C;   // word: offset where the next key goes
constexpr uint16_t kKeyBuffer = 0x1E;       // 16 words of scan and character codes
constexpr uint16_t kKeyBufferStart = 0x80;  // word: offset of the buffer's first word
constexpr uint16_t kKeyBufferEnd = 0x82;    // word: offset just past its last word

// Video.
constexpr uint16_t kVideoMode = 0x49;     // byte: the current mode
constexpr uint16_t kColumns = 0x4A;       // word: text columns
constexpr uint16_t kPageSize = 0x4C;      // word: bytes of video memory per page
constexpr uint16_t kPageStart = 0x4E;     // word: offset of the shown page
constexpr uint16_t kCursorColumn = 0x50;  // 8 pairs of bytes, column then row, one per page
constexpr uint16_t kCursorRow = 0x51;
constexpr uint16_t kCursorEnd = 0x60;      // byte: last scan line of the cursor
constexpr uint16_t kCursorStart = 0x61;    // byte: first scan line (bit 5 hides it)
constexpr uint16_t kActivePage = 0x62;     // byte
constexpr uint16_t kCrtcBase = 0x63;       // word: 3D4h for colour, 3B4h for mono
constexpr uint16_t kModeControl = 0x65;    // byte: the value last written to 3D8h
constexpr uint16_t kPaletteSelect = 0x66;  // byte: the value last written to 3D9h
constexpr uint16_t kRows = 0x84;           // byte: text rows minus one
constexpr uint16_t kCharHeight = 0x85;     // word: scan lines per character
constexpr uint16_t kVideoControl = 0x87;   // byte: EGA/VGA control
constexpr uint16_t kVideoSwitches = 0x88;  // byte
constexpr uint16_t kVgaFlags = 0x89;       // byte

// Time.
constexpr uint16_t kLastInterrupt = 0x6B;  // byte: the levels in service at an unexpected interrupt
constexpr uint16_t kTickCount = 0x6C;      // dword: ticks since midnight, 18.2 a second
constexpr uint16_t kTickCountHigh = 0x6E;  // its high word
constexpr uint16_t kMidnight = 0x70;       // byte: set when the count passed midnight
constexpr uint32_t kTicksADay = 0x1800B0;  // the count at which a day is over

// Other.
constexpr uint16_t kBreakFlag = 0x71;  // byte: bit 7 set by Ctrl+Break
constexpr uint16_t kResetFlag = 0x72;  // word: 1234h for a warm boot

}  // namespace pc::bda
