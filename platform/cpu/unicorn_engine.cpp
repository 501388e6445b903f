#include "platform/cpu/unicorn_engine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>

#include "platform/cpu/instruction_check.h"
#include "platform/cpu/instruction_length.h"

namespace vpc::cpu {

namespace {

constexpr uint32_t kPageSize = PageTable<int>::kPageSize;

constexpr int kRegisterIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX,    UC_X86_REG_ECX, UC_X86_REG_EDX,
                                UC_X86_REG_ESI, UC_X86_REG_EDI,    UC_X86_REG_EBP, UC_X86_REG_ESP,
                                UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS,  UC_X86_REG_DS,
                                UC_X86_REG_ES,  UC_X86_REG_SS,     UC_X86_REG_FS,  UC_X86_REG_GS};
constexpr int kRegisterCount = sizeof kRegisterIds / sizeof kRegisterIds[0];

std::string where(uint32_t linear_or_cs, uint32_t ip) {
  char text[24];
  std::snprintf(text, sizeof text, "%04X:%04X", linear_or_cs, ip);
  return text;
}

uint64_t device_read(uc_struct*, uint64_t offset, unsigned size, void* run) {
  auto* r = static_cast<UnicornEngine::DeviceRun*>(run);
  uint64_t v = 0;
  for (unsigned i = 0; i < size; ++i)
    v |= static_cast<uint64_t>(r->device->read(static_cast<uint32_t>(r->base + offset + i))) << (8 * i);
  return v;
}

void device_write(uc_struct*, uint64_t offset, unsigned size, uint64_t value, void* run) {
  auto* r = static_cast<UnicornEngine::DeviceRun*>(run);
  for (unsigned i = 0; i < size; ++i)
    r->device->write(static_cast<uint32_t>(r->base + offset + i), static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::unique_ptr<Engine> make_unicorn_engine() { return std::make_unique<UnicornEngine>(); }

UnicornEngine::UnicornEngine() : block_counts_(std::make_unique<std::array<BlockCount, 1 << 14>>()) {
  uc_ = open_library();
}

UnicornEngine::~UnicornEngine() {
  if (uc_) uc_close(uc_);
}

uc_struct* UnicornEngine::open_library() {
  uc_struct* uc = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) return nullptr;
  // ET set, as a 486 with its coprocessor has it (the library starts with CR0 clear).
  uint32_t cr0 = 0x10;
  uc_reg_write(uc, UC_X86_REG_CR0, &cr0);
  size_translations(uc);
  uc_hook h;
  uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&UnicornEngine::on_block), this, 1, 0);
  uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&UnicornEngine::on_interrupt), this, 1, 0);
  uc_hook_add(uc, &h, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&UnicornEngine::on_invalid), this, 1, 0);
  uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&UnicornEngine::on_in), this, 1, 0,
              UC_X86_INS_IN);
  uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&UnicornEngine::on_out), this, 1, 0,
              UC_X86_INS_OUT);
  uc_hook_add(uc, &h, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(&UnicornEngine::on_edge), this, 1, 0);
  return uc;
}

// ---- memory -----------------------------------------------------------------------------------

void UnicornEngine::set_pages(uint32_t address, uint32_t size, uint8_t* ram, bool mapped) {
  for (uint64_t at = address; at < static_cast<uint64_t>(address) + size; at += kPageSize) {
    pages_.at(static_cast<uint32_t>(at)) = {ram ? ram + (at - address) : nullptr, mapped, false};
    code_copies_.erase(static_cast<uint32_t>(at));
  }
  last_page_ = ~0u;
}

void UnicornEngine::place(uint32_t start, Mapping& m) {
  if (m.host) {
    uc_mem_map_ptr(uc_, start, m.size, UC_PROT_ALL, m.host);
  } else {
    m.run = std::make_unique<DeviceRun>(DeviceRun{m.device, start});
    uc_mmio_map(uc_, start, m.size, &device_read, m.run.get(), &device_write, m.run.get());
  }
}

void UnicornEngine::add_mapping(uint32_t address, uint32_t size, uint8_t* host, MemoryDevice* device) {
  Mapping& m = mappings_[address];
  m = {size, host, device, nullptr};
  place(address, m);
  set_pages(address, size, host, true);
}

void UnicornEngine::release(uint32_t address, uint32_t size) {
  // A mapping the range reaches into is taken away whole, and what lies outside the range is
  // mapped again: the library splits plain memory but not a device's.
  const uint64_t end = static_cast<uint64_t>(address) + size;
  auto it = mappings_.upper_bound(address);
  if (it != mappings_.begin()) --it;
  while (it != mappings_.end() && it->first < end) {
    const uint32_t start = it->first;
    const uint64_t m_end = static_cast<uint64_t>(start) + it->second.size;
    if (m_end <= address) {
      ++it;
      continue;
    }
    Mapping m = std::move(it->second);
    it = mappings_.erase(it);
    uc_mem_unmap(uc_, start, m.size);
    set_pages(start, m.size, nullptr, false);
    if (start < address) add_mapping(start, address - start, m.host, m.device);
    if (m_end > end) {
      const auto tail = static_cast<uint32_t>(end);
      add_mapping(tail, static_cast<uint32_t>(m_end - end), m.host ? m.host + (tail - start) : nullptr,
                  m.device);
      break;
    }
  }
}

void UnicornEngine::map_ram(uint32_t address, uint32_t size, uint8_t* host) {
  if (!uc_) return;
  release(address, size);
  add_mapping(address, size, host, nullptr);
}

void UnicornEngine::map_device(uint32_t address, uint32_t size, MemoryDevice& device) {
  if (!uc_) return;
  release(address, size);
  add_mapping(address, size, nullptr, &device);
}

void UnicornEngine::unmap(uint32_t address, uint32_t size) {
  if (uc_) release(address, size);
}

unsigned UnicornEngine::read_code(uint32_t linear, uint8_t* out, unsigned bytes) const {
  // As far as plain memory goes.
  uint32_t physical = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    uint32_t at = linear + i;
    if (paging_) {
      // Through the page tables once a page.
      if ((i == 0 || (at & (kPageSize - 1)) == 0) && !physical_of(at, &physical)) return i;
      at = (physical & ~(kPageSize - 1)) | (at & (kPageSize - 1));
    }
    const Page* page = pages_.find(at);
    if (!page || !page->ram) return i;
    out[i] = page->ram[at & (kPageSize - 1)];
  }
  return bytes;
}

UnicornEngine::BlockCount& UnicornEngine::block_count(uint32_t linear, uint32_t bytes) {
  BlockCount& c = (*block_counts_)[(linear ^ (linear >> 14)) & ((1 << 14) - 1)];
  if (c.address == linear && c.size == bytes) return c;
  c = {linear, bytes, bytes ? 1u : 0u, ~0u};
  uint8_t code[4096];
  if (bytes == 0 || bytes > sizeof code || read_code(linear, code, bytes) != bytes) return c;
  // The instructions one by one, and the first that the processor carries out itself, in the
  // code segment's size as it is now (a block seen again at the same place and length is taken
  // to be the same code).
  const bool wide = code32();
  c.count = 0;
  for (uint32_t offset = 0; offset < bytes; ++c.count) {
    const std::size_t left = std::min<std::size_t>(bytes - offset, 15);
    if (c.special == ~0u && special_instruction(code + offset, left, wide) != Special::none)
      c.special = offset;
    offset += static_cast<uint32_t>(instruction_length(code + offset, left, wide));
  }
  if (!c.count) c.count = 1;
  return c;
}

// ---- hooks ------------------------------------------------------------------------------------

void UnicornEngine::on_block(uc_struct* uc, uint64_t address, uint32_t size, void* self) {
  // Stopping here leaves the block unrun, with IP at its start.
  auto* e = static_cast<UnicornEngine*>(self);
  if (e->executed_ >= e->budget_end_ || e->stop_requested_ || e->renew_due_) {
    uc_emu_stop(uc);
    return;
  }
  const BlockCount& c = e->block_count(static_cast<uint32_t>(address), size);
  if (c.special != ~0u) {
    // The block is left unrun, and translated again to end before that instruction.
    e->refused_ = static_cast<uint32_t>(address) + c.special;
    e->refused_block_ = static_cast<uint32_t>(address);
    uc_emu_stop(uc);
    return;
  }
  // A block that starts inside the one before, or where it started but shorter, follows a store
  // into translated code: the library threw the block away and translates it again.
  if (address >= e->block_ && address < uint64_t{e->block_} + e->block_size_ &&
      !(address == e->block_ && size == e->block_size_))
    e->retranslated(c.count);
  e->last_block_count_ = c.count;
  const auto page = static_cast<uint32_t>(address) & ~(kPageSize - 1);
  if (page != e->last_page_) e->watch_code(page);
  e->before_block_ = e->executed_;
  e->block_ = static_cast<uint32_t>(address);
  e->block_size_ = size;
  e->executed_ += c.count;
}

void UnicornEngine::on_interrupt(uc_struct* uc, uint32_t number, void* self) {
  auto* e = static_cast<UnicornEngine*>(self);
  if (e->protected_mode()) {
    // Through the guest's IDT, and the run goes on at its handler. A fault counts the
    // instructions of its block before it; an INT n ends its block.
    e->count_to(e->linear_ip());
    e->block_ = ~0u;
    uc_x86_deliver(uc);
    return;
  }
  e->interrupted_ = true;
  e->interrupt_number_ = static_cast<uint8_t>(number);
  uc_emu_stop(uc);
}

void UnicornEngine::count_to(uint32_t at) {
  if (block_ != ~0u && at >= block_ && at < block_ + block_size_)
    executed_ = before_block_ + count(block_, at - block_);
}

bool UnicornEngine::physical_of(uint32_t linear, uint32_t* physical) const {
  uint64_t p = linear;
  if (paging_ && uc_x86_physical(uc_, linear, &p) != UC_ERR_OK) return false;
  *physical = static_cast<uint32_t>(p);
  return true;
}

void UnicornEngine::watch_code(uint32_t page) {
  // The page the code is in, where the guest's page tables put it.
  uint32_t physical = page;
  if (!physical_of(page, &physical)) return;
  watch(physical);
  last_page_ = page;
}

bool UnicornEngine::on_invalid(uc_struct*, void* self) {
  // In protected mode the guest's own handler takes it; in real mode the processor does.
  return static_cast<UnicornEngine*>(self)->protected_mode();
}

void UnicornEngine::defer() {
  deferred_ = std::current_exception();
  stop_requested_ = true;
  uc_emu_stop(uc_);
}

uint32_t UnicornEngine::on_in(uc_struct*, uint32_t port, int size, void* self) {
  auto* e = static_cast<UnicornEngine*>(self);
  const uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
  if (!e->ports_ || e->deferred_) return mask;
  try {
    return e->ports_->in(static_cast<uint16_t>(port), size) & mask;
  } catch (...) {
    e->defer();
  }
  return mask;
}

void UnicornEngine::on_out(uc_struct*, uint32_t port, int size, uint32_t value, void* self) {
  auto* e = static_cast<UnicornEngine*>(self);
  if (!e->ports_ || e->deferred_) return;
  try {
    e->ports_->out(static_cast<uint16_t>(port), size, value);
  } catch (...) {
    e->defer();
  }
}

// ---- registers --------------------------------------------------------------------------------

Registers UnicornEngine::registers() {
  Registers r;
  if (!uc_) return r;
  uint32_t values[kRegisterCount] = {};
  void* ptrs[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) ptrs[i] = &values[i];
  uc_reg_read_batch(uc_, const_cast<int*>(kRegisterIds), ptrs, kRegisterCount);
  r.eax = values[0], r.ebx = values[1], r.ecx = values[2], r.edx = values[3];
  r.esi = values[4], r.edi = values[5], r.ebp = values[6], r.esp = values[7];
  r.eip = values[8], r.eflags = values[9];
  r.cs = static_cast<uint16_t>(values[10]), r.ds = static_cast<uint16_t>(values[11]);
  r.es = static_cast<uint16_t>(values[12]), r.ss = static_cast<uint16_t>(values[13]);
  r.fs = static_cast<uint16_t>(values[14]), r.gs = static_cast<uint16_t>(values[15]);
  return r;
}

void UnicornEngine::set_registers(const Registers& r) {
  if (!uc_) return;
  const Registers now = registers();
  if (now.cs != r.cs || now.eip != r.eip) shadow_ = false;
  // Only what changed is written: a segment register written is loaded again, and the loading
  // must not touch the hidden part of one the guest set up (a descriptor's base and limit).
  const uint32_t was[kRegisterCount] = {now.eax, now.ebx, now.ecx, now.edx,    now.esi, now.edi,
                                        now.ebp, now.esp, now.eip, now.eflags, now.cs,  now.ds,
                                        now.es,  now.ss,  now.fs,  now.gs};
  uint32_t values[kRegisterCount] = {
      r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp, r.esp, r.eip, r.eflags | 0x0002,
      r.cs,  r.ds,  r.es,  r.ss,  r.fs,  r.gs};
  int ids[kRegisterCount];
  void* ptrs[kRegisterCount];
  int n = 0;
  for (int i = 0; i < kRegisterCount; ++i) {
    if (values[i] == was[i]) continue;
    ids[n] = kRegisterIds[i];
    ptrs[n++] = &values[i];
  }
  if (n) uc_reg_write_batch(uc_, ids, ptrs, n);
}

uint32_t UnicornEngine::cr0() {
  uint32_t v = 0;
  if (uc_) uc_reg_read(uc_, UC_X86_REG_CR0, &v);
  return v;
}

bool UnicornEngine::interrupt_shadow() { return shadow_; }

bool UnicornEngine::protected_mode() { return cr0() & 1; }

void UnicornEngine::reset_to_real_mode() {
  // A new library holds the processor as it powers on; the memory stays as it is.
  if (!replace_library()) return;
  shadow_ = false;
  paging_ = false;
}

bool UnicornEngine::raise(uint8_t vector, bool hardware) {
  // What is raised waits inside the library for the next run, and a renewed library would start
  // without it (the controller has already acknowledged the request): a renewal due is made first.
  if (uc_ && (renew_due_ || translated_ > kTranslationsKept)) renew();
  if (!uc_ || uc_x86_raise(uc_, vector, hardware) != UC_ERR_OK) return false;
  raised_ = true;
  return true;
}

bool UnicornEngine::code32() {
  uint64_t base = 0;
  uint32_t limit = 0, flags = 0;
  return uc_ && uc_x86_segment(uc_, UC_X86_REG_CS, &base, &limit, &flags) == UC_ERR_OK &&
         (flags & (1u << 22));  // the descriptor's D bit
}

unsigned UnicornEngine::code_at_ip(uint8_t* out, unsigned bytes) {
  paging_ = cr0() & 0x80000000u;
  return read_code(linear_ip(), out, bytes);
}

uint32_t UnicornEngine::start_address() {
  uint32_t cs = 0, eip = 0;
  uc_reg_read(uc_, UC_X86_REG_CS, &cs);
  uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
  return ((cs & 0xFFFF) << 4) + eip;
}

uint32_t UnicornEngine::linear_ip() {
  uint64_t base = 0;
  uint32_t limit = 0, flags = 0, eip = 0;
  uc_x86_segment(uc_, UC_X86_REG_CS, &base, &limit, &flags);
  uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
  return static_cast<uint32_t>(base) + eip;
}

void UnicornEngine::stop() {
  // The run ends where the next block would begin (on_block). Stopping the library from inside
  // a port handler leaves EIP at the start of the block while what the block did before the
  // port access stays done: run again, a PUSH before an OUT would push twice.
  stop_requested_ = true;
}

// ---- running ----------------------------------------------------------------------------------

bool UnicornEngine::last_in_block(uint32_t at, uint8_t* code, uint32_t* last) {
  if (block_ == ~0u || block_ + block_size_ != at || block_size_ > 4096) return false;
  if (read_code(block_, code, block_size_) != block_size_) return false;
  uint32_t i = 0;
  *last = 0;
  const bool wide = code32();
  while (i < block_size_) {
    *last = i;
    i += static_cast<uint32_t>(instruction_length(code + i, std::min<uint32_t>(block_size_ - i, 15), wide));
  }
  return true;
}

bool UnicornEngine::block_holds_interrupts(uint32_t at) {
  // A block ends after STI, MOV SS and POP SS: the last instruction of the last block, where the
  // run stopped right after it.
  uint8_t code[4096];
  uint32_t last = 0;
  if (!last_in_block(at, code, &last)) return false;
  while (last < block_size_ &&
         (code[last] == 0x26 || code[last] == 0x2E || code[last] == 0x36 || code[last] == 0x3E ||
          code[last] == 0x64 || code[last] == 0x65 || code[last] == 0x66 || code[last] == 0x67))
    ++last;
  if (last >= block_size_) return false;
  const uint8_t op = code[last];
  return op == 0xFB || op == 0x17 ||
         (op == 0x8E && last + 1 < block_size_ && ((code[last + 1] >> 3) & 7) == 2);
}

bool UnicornEngine::block_ended_in_halt(uint32_t at) {
  // HLT ends the block it is in, and the library stops after it.
  uint8_t code[4096];
  uint32_t last = 0;
  if (!last_in_block(at, code, &last)) return false;
  return code[block_size_ - 1] == 0xF4 &&
         instruction_length(code + last, std::min<uint32_t>(block_size_ - last, 15), code32()) ==
             block_size_ - last;
}

// What stopped the library, as the processor tells it to the program.
static Fault fault_of(uc_err err) {
  switch (err) {
    case UC_ERR_INSN_INVALID: return Fault::invalid_opcode;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT: return Fault::unmapped_fetch;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED: return Fault::unmapped_access;
    default: return Fault::other;
  }
}

int UnicornEngine::run_library(uint32_t& began) {
  uc_err err = UC_ERR_OK;
  // A block that holds an instruction the processor carries out itself: what the library made
  // of it is dropped, and the guest runs up to that instruction (a few times over at most, should
  // the library's blocks and ours disagree).
  for (int tries = 0;; ++tries) {
    block_ = ~0u;
    refused_block_ = ~0u;
    began = linear_ip();
    err = uc_emu_start(uc_, start_address(), stop_at_, 0, 0);
    if (refused_block_ == ~0u || err != UC_ERR_OK || interrupted_ || deferred_ || stop_requested_) break;
    uint32_t block = refused_block_;
    physical_of(refused_block_, &block);
    drop_translations(block, block + 1);
    stop_at_ = refused_;
    if (tries == 3 || executed_ >= budget_end_) break;
  }
  return err;
}

RunResult UnicornEngine::run(uint64_t budget) {
  RunResult r;
  if (!uc_) {
    r.reason = StopReason::fault;
    r.fault = Fault::other;
    r.detail = uc_strerror(UC_ERR_HANDLE);
    return r;
  }
  if (budget == 0) return r;
  if (renew_due_ || translated_ > kTranslationsKept) renew();
  drop_changed_code();
  paging_ = cr0() & 0x80000000u;
  const uint64_t start = executed_;
  budget_end_ = executed_ + budget;
  stop_requested_ = interrupted_ = false;
  uint32_t began = 0;
  // A run that began by taking an interrupt (protected mode) may come back to a HLT right
  // before where it began: `hlt / jmp` again after the handler's IRET.
  const bool raised = raised_;
  raised_ = false;
  const uc_err err = static_cast<uc_err>(run_library(began));
  paging_ = cr0() & 0x80000000u;
  const bool shut_down = uc_x86_shut_down(uc_);
  const Registers now = registers();
  const uint32_t at = linear_ip();
  // Only for a message: most runs end with none.
  auto here = [&]() { return where(now.cs, protected_mode() ? now.eip : now.eip & 0xFFFF); };
  auto byte = [&](uint32_t a) {
    uint8_t b = 0;
    read_code(a, &b, 1);
    return b;
  };
  // An exception leaves IP on its instruction, inside the block that was counted whole.
  auto count_to_ip = [&]() { count_to(at); };
  if (shut_down) {
    r.reason = StopReason::fault;
    r.fault = Fault::shut_down;
    r.detail = "a triple fault shut the processor down at " + here();
  } else if (err != UC_ERR_OK) {
    count_to_ip();
    r.reason = StopReason::fault;
    r.fault = fault_of(err);
    if (r.fault == Fault::invalid_opcode) r.vector = 6;
    r.detail = std::string(uc_strerror(err)) + " at " + here();
  } else if (interrupted_) {
    const uint8_t n = interrupt_number_;
    r.vector = n;
    r.software = (byte(at - 2) == 0xCD && byte(at - 1) == n) || (n == 3 && byte(at - 1) == 0xCC) ||
                 (n == 4 && byte(at - 1) == 0xCE);
    if (!r.software) count_to_ip();
    if (!r.software && n >= kFirstSoftwareOnly && at != rerun_at_) {
      // Nothing but INT n raises this vector in real mode, yet no INT n stands before IP: the
      // library ran what it had translated of an INT that a handler has since written over (an
      // arithmetic emulator turns its INT 34h-3Dh into the coprocessor's instructions and
      // returns onto them). What stands there now runs instead.
      rerun_at_ = at;
      drop_translations(at - 2, at);
      Registers back = now;
      back.eip = (back.eip - 2) & 0xFFFF;
      set_registers(back);
      r.reason = StopReason::budget;
    } else if (n == 6 && !r.software) {
      rerun_at_ = ~0u;
      r.reason = StopReason::fault;
      r.fault = Fault::invalid_opcode;
      r.detail = "invalid opcode at " + here();
    } else {
      rerun_at_ = ~0u;
      r.reason = StopReason::interrupt;
    }
  } else if (stop_requested_) {
    r.reason = StopReason::stopped;
  } else if (executed_ < budget_end_ && (at != began || raised) && block_ended_in_halt(at)) {
    r.reason = StopReason::halted;
  } else if (at == stop_at_ || at == refused_) {
    stop_at_ = kNoStop;
    refused_ = ~0u;
    r.reason = StopReason::special;
  } else {
    r.reason = StopReason::budget;
  }
  r.executed = executed_ - start;
  shadow_ = r.reason == StopReason::budget && block_holds_interrupts(at);
  if (deferred_) {
    std::exception_ptr e = deferred_;
    deferred_ = nullptr;
    std::rethrow_exception(e);
  }
  return r;
}

}  // namespace vpc::cpu
