// INT 21h services of memory and programs: the arena, EXEC, exit and the PSP.
#include <cstring>

#include "platform/dos/int21.h"

namespace vpc::dos::process {

namespace {

uint16_t running_psp(Dos& d) { return d.process() ? d.process()->psp : 0; }

// DOS checks the chain before it changes it: one a program wrote over answers error 7.
bool arena_destroyed(Dos& d, Registers& r) {
  if (d.arena().intact()) return false;
  r.fail(7);
  return true;
}

}  // namespace

ServiceResult allocate(Dos& d, Registers& r) {
  if (arena_destroyed(d, r)) return kDone;
  uint16_t largest = 0;
  if (auto seg = d.arena().allocate(r.bx(), running_psp(d), &largest)) {
    r.set_ax(*seg);
  } else {
    r.fail(8);
    r.set_bx(largest);
  }
  return kDone;
}

ServiceResult free(Dos& d, Registers& r) {
  if (arena_destroyed(d, r)) return kDone;
  if (!d.arena().free(r.es)) r.fail(9);
  return kDone;
}

ServiceResult resize(Dos& d, Registers& r) {
  if (arena_destroyed(d, r)) return kDone;
  uint16_t largest = 0;
  if (!d.arena().owner(r.es)) {
    r.fail(9);
  } else if (!d.arena().resize(r.es, r.bx(), &largest)) {
    r.fail(8);
    r.set_bx(largest);
  }
  // The PSP's memory-top word stays what the program was loaded with, as under DOS: a program
  // that shrinks itself still reads there how far it could grow back.
  return kDone;
}

ServiceResult exec(Dos& d, Registers& r) {
  if (r.al() == 0x03) {
    // ES:BX: the segment to load at, and the relocation factor.
    const uint16_t error =
        d.load_overlay(asciiz(d, r.ds, r.dx()), peek16(d, r.es, r.bx()), peek16(d, r.es, r.bx() + 2u));
    if (error) r.fail(error);
    return kDone;
  }
  if (r.al() != 0x00) {
    d.unknown(r, 0x21, 0x4B00 | r.al());
    return kDone;
  }
  const std::string path = asciiz(d, r.ds, r.dx());
  const uint16_t tail_off = peek16(d, r.es, r.bx() + 2u);
  const uint16_t tail_seg = peek16(d, r.es, r.bx() + 4u);
  uint8_t tail[130] = {};
  tail[0] = std::min<uint8_t>(peek(d, tail_seg, tail_off), 126);
  copy_from_guest(d, tail_seg, tail_off + 1u, tail + 1, tail[0]);
  tail[1 + tail[0]] = 0x0D;
  const Registers saved = r;
  const bool ok = d.exec(path, tail);
  r = saved;
  if (!ok)
    r.fail(d.child_status() ? d.child_status() : 2);
  else
    r.set_carry(false);
  return kDone;
}

ServiceResult exit(Dos& d, Registers& r) { d.exit_program(r.al()); }

ServiceResult keep(Dos& d, Registers& r) {
  if (auto* p = d.process()) {
    p->ends_resident = true;
    p->resident = r.dx();
  }
  d.exit_program(r.al());
}

ServiceResult child_status(Dos& d, Registers& r) {
  r.set_ax(d.child_status());
  return kDone;
}

ServiceResult set_psp(Dos& d, Registers& r) {
  if (auto* p = d.process()) p->reported_psp = r.bx();
  return kDone;
}

ServiceResult get_psp(Dos& d, Registers& r) {
  r.set_bx(d.process() ? d.process()->reported_psp : 0);
  return kDone;
}

}  // namespace vpc::dos::process
