// The one interface the programs use: ports, memory windows, interrupts, the BIOS, DOS and the
// console, as a real-mode program on a PC with VGA sees them. Every call runs on the machine that
// is running the program; the programs never learn what drives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bios/bda.h"

namespace pc {

// ---- ports --------------------------------------------------------------------------------
// Each access costs ISA bus time. Reading Input Status 1 in a loop is how a program waits for the
// retrace or for blanking.
void outb(uint16_t port, uint8_t value);
uint8_t inb(uint16_t port);
// Reads the port until (value AND mask) equals want, exactly as a loop of inb would, and returns
// the last value read. The machine passes over the reads that cannot succeed.
uint8_t poll_port(uint16_t port, uint8_t mask, uint8_t want);

// ---- memory windows -------------------------------------------------------------------------
// B800h:0000h, the 32 KB colour text window: character, attribute, character, attribute...
uint8_t* text_memory();
constexpr std::size_t kTextWindowBytes = 0x8000;
// A000h:0000h as the sequencer and graphics controller map it right now: the mode 13h frame
// buffer, or the plane selected for reading (plane 2 holds the character generator) while a
// program has planar access switched on. 64 KB.
uint8_t* graphics_window();
// A block copy into video memory (a window above), taking the time the ISA bus takes to move it;
// the display can show a copy half done, as it can on the real card.
void video_copy(uint8_t* destination, const uint8_t* source, std::size_t bytes);
// 0040h:0000h, the BIOS data area (256 bytes), its fields named in pc::bda. The BIOS keeps the
// fields it owns current.
uint8_t* bios_data();
uint16_t bios_data_word(uint16_t offset);

// ---- interrupts ----------------------------------------------------------------------------
// A handler runs at the next platform call after its interrupt comes due, with interrupts
// disabled, as the CPU would enter it; returning from it is the IRET.
using InterruptHandler = void (*)(void* context);
struct Vector {
  InterruptHandler handler = nullptr;
  void* context = nullptr;
  bool operator==(const Vector&) const = default;
};
void cli();
void sti();
// Run the handler a vector holds, as a far call with the flags pushed: how a handler chains.
void call_vector(const Vector& vector);

// ---- BIOS video (INT 10h) ------------------------------------------------------------------
void bios_set_mode(uint8_t mode);                                       // AH=00h
uint8_t bios_video_mode(uint8_t* columns = nullptr);                    // AH=0Fh
void bios_set_cursor_shape(uint8_t start, uint8_t end);                 // AH=01h
struct CursorInfo {
  uint8_t row, column, start, end;
};
CursorInfo bios_cursor();                                               // AH=03h, page 0
void bios_set_cursor(uint8_t row, uint8_t column);                      // AH=02h, page 0
void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);                                     // AH=06h
uint16_t bios_read_cell();                                              // AH=08h: attr<<8 | char
void bios_teletype(uint8_t ch);                                         // AH=0Eh
const uint8_t* bios_font(uint8_t which);                                // AX=1130h, BH=2, 3, 6

// ---- BIOS keyboard (INT 16h) ----------------------------------------------------------------
bool bios_key_waiting(uint16_t* key = nullptr);                         // AH=01h: scan<<8 | ascii
uint16_t bios_read_key();                                               // AH=00h

// ---- the BIOS tick count, read as the BIOS documents: interrupts off for the two halves -----
uint32_t bios_tick_count();

// ---- DOS (INT 21h) ---------------------------------------------------------------------------
void dos_putchar(uint8_t ch);                                           // AH=02h
uint8_t dos_read_key();                                                 // AH=07h
bool dos_key_waiting();                                                 // AH=0Bh
Vector dos_get_vector(uint8_t number);                                  // AH=35h
void dos_set_vector(uint8_t number, Vector vector);                     // AH=25h
void dos_set_vector(uint8_t number, InterruptHandler handler, void* context = nullptr);
uint8_t dos_switch_char();                                              // AX=3700h
bool dos_resize_memory(uint16_t paragraphs);                            // AH=4Ah
bool dos_allocate(uint16_t paragraphs, uint16_t* segment);              // AH=48h
void dos_free(uint16_t segment);                                        // AH=49h
void dos_set_time(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t hundredths);  // AH=2Dh
[[noreturn]] void dos_exit(uint8_t status);                             // AH=4Ch
std::string dos_environment(std::string_view name);                     // from the environment block
// AX=4B00h: run a program with a command tail (length byte, text, CR as DOS builds it). Returns
// false when the program could not be started; dos_child_status then holds the DOS error.
bool dos_exec(std::string_view path, const uint8_t* command_tail);
uint16_t dos_child_status();                                            // AH=4Dh
// Why the last dos_exec could not start its program, in the machine's words, where DOS's own for
// dos_child_status would not say it (a program for protected mode); empty otherwise.
std::string dos_exec_failure();
// The DOS name (an alias) of the folder's file whose host name is `typed`, for a message to a
// person who typed the host name; empty when no file has that host name.
std::string dos_name_of_host_file(std::string_view typed);

// Files on handles (3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 4400h). Handles 0-2 are the console.
// A negative result is minus the DOS error code.
enum : int { kDosFileNotFound = 2, kDosPathNotFound = 3, kDosAccessDenied = 5, kDosInvalidHandle = 6 };
int dos_create(std::string_view name);
int dos_open(std::string_view name, uint8_t mode);                      // mode 0 read, 1 write, 2 both
bool dos_close(int handle);
int dos_read(int handle, void* buffer, int count);
int dos_write(int handle, const void* data, int count);
long dos_seek(int handle, long offset, uint8_t whence);
bool dos_is_device(int handle);
// The interpreter's < and >: standard input (0) or output (1) of the running program and the
// programs it starts from now on goes to an open handle, the null device or the console. Returns
// where it went before, to be given back when the program has run.
enum : int { kStandardConsole = -1, kStandardNul = -2 };
int dos_redirect(int standard, int target);

// Find first / next (1Ah, 4Eh, 4Fh). The data transfer area holds the search between calls.
struct FindRecord {
  uint8_t reserved[21];  // the search state DOS keeps between calls
  uint8_t attribute;
  uint16_t time, date;
  uint32_t size;
  char name[13];  // NUL-terminated 8.3 name, as at offset 1Eh
};
void dos_set_dta(FindRecord* record);
bool dos_find_first(std::string_view pattern, uint16_t attributes);
bool dos_find_next();

// Folders (39h, 3Ah, 3Bh, 47h): 0, or minus the DOS error code. The current directory is C:'s,
// from its root, without the drive and the backslash ("" at the root).
int dos_make_dir(std::string_view path);
int dos_remove_dir(std::string_view path);
int dos_change_dir(std::string_view path);
std::string dos_current_dir();

// ---- the console ---------------------------------------------------------------------------
// Standard output through the console device (ANSI escape sequences), as a C runtime writes it
// in text mode: every LF goes out as CR LF.
void stdout_write(std::string_view text);
void stdout_putc(char ch);
// Standard input in text mode, buffered: the DOS line editor fills the buffer a line at a time,
// a read takes what it needs, the rest stays pending. Returns -1 at end of input (Ctrl+Z).
int stdin_getc();
// A file shown on the console is data, not a program: the cursor position reports it asks for
// while it is shown are taken back out of the keyboard input when it ends, and the keys the user
// typed meanwhile stay. Brackets the output of a file (TYPE); nests.
void console_begin_shown_file();
void console_end_shown_file();

// Direct console output into text memory at the BIOS cursor, with a current attribute.
void console_startup(bool set_text_mode);  // mode rule, window, attribute from the cell under the cursor
void direct_set_colour(uint8_t colour);    // attribute = (attribute AND 70h) OR (colour AND 8Fh)
uint8_t direct_attribute();
void direct_goto(int column, int row);      // 1-based
void direct_clear();                        // the window blank in the current attribute, cursor home
void direct_write(std::string_view text);   // BEL, BS, LF, CR interpreted; wraps and scrolls
int console_rows();                          // rows of the console window

// The millisecond pause: timer channel 0 and the tick count, as the C library's delay reads them.
void delay_ms(unsigned milliseconds);

// A counted busy loop: the time that many empty iterations take on the machine.
void busy_loop(long iterations);

}  // namespace pc
