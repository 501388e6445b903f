// INT 21h console services: keys, characters and lines through standard input and output.
#include "platform/dos/int21.h"

namespace vpc::dos::console {

namespace {

// 06h's direct output makes no check; the others stop at Ctrl+S and break at Ctrl+C, as the
// built-in programs' output does.
void write_out(Dos& d, uint8_t c, bool check = true) {
  if (check) d.host().check_ctrl_c();
  d.host().step(cost::kConsoleChar);
  d.write_stdout(&c, 1);
}

}  // namespace

// 01h with echo, 07h and 08h without.
ServiceResult read_key_echo(Dos& d, Registers& r) {
  if (!d.host().key_pending()) return ServiceResult::wait;
  const uint8_t c = d.host().read_key();
  r.set_al(c);
  if (r.ah() == 0x01 && c) d.host().console_write(c);
  return kDone;
}

ServiceResult write_char(Dos& d, Registers& r) {
  write_out(d, r.dl());
  return kDone;
}

ServiceResult direct_io(Dos& d, Registers& r) {
  if (r.dl() != 0xFF) {
    write_out(d, r.dl(), false);
    return kDone;
  }
  if (!d.host().key_waiting()) {
    r.set_zero(true);
    r.set_al(0);
    return kDone;
  }
  r.set_zero(false);
  r.set_al(d.host().read_key());
  return kDone;
}

ServiceResult write_string(Dos& d, Registers& r) {
  for (uint32_t i = 0; i < 0x10000; ++i) {
    const uint8_t c = peek(d, r.ds, r.dx() + i);
    if (c == '$') break;
    write_out(d, c);
  }
  r.set_al('$');
  return kDone;
}

// A line through the DOS line editor into the caller's buffer: its size, then the count and the
// characters, ending with CR.
ServiceResult read_line(Dos& d, Registers& r) {
  const int max = peek(d, r.ds, r.dx());
  if (max == 0) return kDone;
  int n = 0;
  for (;;) {
    const int c = d.stdin_getc();
    if (c < 0 || c == '\n') break;
    if (n < max - 1) poke(d, r.ds, r.dx() + 2u + static_cast<uint32_t>(n++), static_cast<uint8_t>(c));
  }
  poke(d, r.ds, r.dx() + 1u, static_cast<uint8_t>(n));
  poke(d, r.ds, r.dx() + 2u + static_cast<uint32_t>(n), 0x0D);
  return kDone;
}

ServiceResult input_status(Dos& d, Registers& r) {
  r.set_al(d.host().key_waiting() ? 0xFF : 0x00);
  return kDone;
}

// The flush comes once, when the call is made: a read that waits for a key is repeated from
// its INT until the key is there, and that key must not be flushed away.
ServiceResult flush_and_read(Dos& d, Registers& r) {
  if (!d.flushed_for_read) d.host().flush_keys();
  d.flushed_for_read = false;
  const uint8_t then = r.al();
  if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
    r.set_ah(then);
    const ServiceResult result = d.int21(r);
    d.flushed_for_read = result == ServiceResult::wait;
    return result;
  }
  return kDone;
}

}  // namespace vpc::dos::console
