// What the processor library translates: the instructions the machine runs itself kept from it,
// the pages code came from watched for the machine's own writes, and the engine renewed before
// its buffer of translations grows large; and what it stops at (HLT, such an instruction).
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/cpu/code_pages.h"
#include "platform/cpu/instruction_check.h"
#include "platform/cpu/instruction_length.h"
#include "platform/cpu/processor.h"
#include "platform/machine.h"

namespace vpc::cpu {

static_assert(Processor::kGuestMemory == UC_PROT_ALL);

namespace {
std::string where(uint16_t cs, uint16_t ip) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", cs, ip);
  return text;
}
}  // namespace

uc_struct* Processor::open_engine() {
  uc_struct* uc = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) return nullptr;
  std::swap(uc, uc_);
  video_runs_.clear();
  video_layout_ = ~0u;
  map_memory();
  uc_hook h;
  uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Processor::on_block), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Processor::on_interrupt), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Processor::on_in), this, 1, 0, UC_X86_INS_IN);
  uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Processor::on_out), this, 1, 0, UC_X86_INS_OUT);
  uc_hook_add(uc_, &h, UC_HOOK_MEM_FETCH_PROT, reinterpret_cast<void*>(&Processor::on_fetch), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(&Processor::on_edge), this, 1, 0);
  std::swap(uc, uc_);
  return uc;
}

void Processor::renew_engine() {
  // The library's own ways to drop every translation (the control, or its buffer filling up)
  // go over the whole of its 1 GB buffer; a new engine with the same processor state starts
  // with an empty one instead.
  uc_context* state = nullptr;
  if (uc_context_alloc(uc_, &state) != UC_ERR_OK) return;
  uc_context_save(uc_, state);
  uc_struct* fresh = open_engine();
  if (fresh) {
    uc_close(uc_);
    uc_ = fresh;
    uc_context_restore(uc_, state);
  }
  uc_context_free(state);
}

bool Processor::on_fetch(uc_struct* uc, int, uint64_t address, int, int64_t, void* self) {
  auto* p = static_cast<Processor*>(self);
  const auto at = static_cast<uint32_t>(address);
  // The library fetches an instruction byte by byte, in order; its first byte is vetted.
  if (at >= p->vetted_start_ && at < p->vetted_end_) return !p->vetted_refused_;
  const bool vetted = p->vet(at);
  // Enough translated, or pages to give to the library: the slice ends, and the next one starts
  // with that done.
  if (p->translated_ >= kTranslationsKept && !p->hook_stopped_) {
    p->hook_stopped_ = true;
    uc_emu_stop(uc);
  }
  return vetted;
}

const uint8_t* Processor::code_at(uint32_t linear, std::size_t* available) {
  ExtendedMemory& high = m_.extended_memory();
  const bool wraps = linear >= 0x100000 && linear < 0x110000 && !(high.a20() && high.size() >= kHighMemory);
  if (linear >= ExtendedMemory::kStart && !wraps) {
    const uint32_t at = linear - ExtendedMemory::kStart;
    if (at >= high.size()) return nullptr;
    *available = high.size() - at;
    return high.bytes() + at;
  }
  if (wraps) linear -= 0x100000;  // the wrap at 1 MB, A20 off
  if (linear >= 0xA0000 && linear < 0xC0000) {
    uint32_t bytes = 0;
    const uint8_t* direct = m_.vga().direct_window(linear, &bytes);
    *available = bytes;
    return direct;
  }
  if (linear >= Machine::kMemoryBytes) return nullptr;
  *available = Machine::kMemoryBytes - linear;
  return memory_ + linear;
}

void Processor::on_edge(uc_struct* uc, void* current, void*, void* self) {
  // Blocks translated where the library runs pages whole, counted as they are first linked in.
  auto* p = static_cast<Processor*>(self);
  p->translated_ += static_cast<const uc_tb*>(current)->icount;
  if (p->translated_ >= kTranslationsKept && !p->hook_stopped_) {
    p->hook_stopped_ = true;
    uc_emu_stop(uc);
  }
}

bool Processor::vet(uint32_t address) {
  std::size_t available = 0;
  const uint8_t* code = code_at(address, &available);
  if (!code) {
    // Code the machine cannot look at without reading through the card (planar video memory):
    // left to the library.
    vetted_start_ = vetted_end_ = ~0u;
    return true;
  }
  available = std::min<std::size_t>(available, 15);
  ++translated_;
  if (address < 0xA0000 || address >= 0xC0000)
    code_pages_->translated(address >= 0x100000 ? address - 0x100000 : address);
  vetted_start_ = address;
  vetted_end_ = address + static_cast<uint32_t>(instruction_length(code, available));
  // Refused twice in a row at the same place: the library's fetch there was not the start of an
  // instruction after all, and what it translates is its own.
  vetted_refused_ =
      special_instruction(code, available) != Special::none && !(refused_ == address && stop_at_ == address);
  if (vetted_refused_) refused_ = address;
  return !vetted_refused_;
}

uint32_t Processor::last_instruction() {
  uint32_t at = last_block_, last = at;
  const uint32_t end = at + last_block_size_;
  while (at < end) {
    last = at;
    std::size_t available = 0;
    const uint8_t* code = code_at(at, &available);
    if (!code) return ~0u;
    at += static_cast<uint32_t>(instruction_length(code, std::min<std::size_t>({available, end - at, 15})));
  }
  return last;
}

void Processor::drop_translations(uint64_t start, uint64_t end) {
  uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), start, end);
  // The same memory seen at 1 MB, where the wrap shows the first 64 KB again.
  if (start < 0x10000)
    uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), start + 0x100000,
           std::min<uint64_t>(end, 0x10000) + 0x100000);
  vetted_start_ = vetted_end_ = ~0u;
}

void Processor::drop_all_translations() {
  if (translated_ >= kTranslationsKept) {
    renew_engine();
  } else {
    uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
  }
  code_pages_->clear();
  translated_ = 0;
  vetted_start_ = vetted_end_ = ~0u;
}

void Processor::stopped_by_library(uint16_t cs, uint16_t ip) {
  const uint32_t at = (static_cast<uint32_t>(cs) << 4) + ip;
  // HLT ends the block it is in, and the library stops after it.
  const bool after_block =
      last_block_ != ~0u && last_block_size_ <= 0x1000 && last_block_ + last_block_size_ == at;
  if (after_block) {
    const uint32_t last = last_instruction();
    std::size_t available = 0;
    const uint8_t* code = last != ~0u ? code_at(last, &available) : nullptr;
    if (code && available &&
        code[instruction_length(code, std::min<std::size_t>(available, 15)) - 1] == 0xF4) {
      last_block_ = ~0u;  // the next stop here is not this HLT again
      halt(cs, ip);
      return;
    }
  }
  if (at == stop_at_ || at == refused_) run_special(at);
}

void Processor::halt(uint16_t cs, uint16_t ip) {
  uint32_t flags = 0;
  uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
  if (!(flags & Registers::kInterrupt))
    fault("the program halted the processor with interrupts off at " + where(cs, ip));
  // Asleep until an interrupt is taken: events come and go (the retrace, a key let go) without
  // waking the processor unless they raise a request that the controller passes on.
  while (m_.pics().pending() < 0) {
    if ((m_.pics().master().imr & 0xFF) == 0xFF)
      fault("the program halted the processor with every interrupt masked at " + where(cs, ip));
    m_.advance_to(std::max(m_.timeline().next_event(), m_.now() + 1));
  }
  anchor();
}

bool Processor::run_special(uint32_t linear) {
  stop_at_ = kNoStop;
  refused_ = ~0u;
  std::size_t available = 0;
  const uint8_t* code = code_at(linear, &available);
  if (!code) return false;
  available = std::min<std::size_t>(available, 15);
  Registers r = registers();
  switch (special_instruction(code, available)) {
    case Special::none: return false;
    case Special::invalid:
      if (m_.vectors().in_rom(6)) fault("invalid opcode at " + where(r.cs, static_cast<uint16_t>(r.eip)));
      // The program's own handler, with IP on the instruction, as a 486 raises the fault.
      enter_interrupt(6, r);
      break;
    case Special::rdtsc: {
      // Cycles of the processor's clock since power-on, from virtual time: a run repeats.
      const auto tsc = static_cast<uint64_t>(m_.now()) * m_.cycles_per_ms / 1'000'000;
      r.eax = static_cast<uint32_t>(tsc);
      r.edx = static_cast<uint32_t>(tsc >> 32);
      r.eip = (r.eip + static_cast<uint32_t>(instruction_length(code, available))) & 0xFFFF;
      ++executed_;
      break;
    }
  }
  set_registers(r);
  return true;
}

}  // namespace vpc::cpu
