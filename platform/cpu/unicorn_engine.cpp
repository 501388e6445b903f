#include "platform/cpu/unicorn_engine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>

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

UnicornEngine::UnicornEngine() {
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK) {
    uc_ = nullptr;
    return;
  }
  uc_hook h;
  uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&UnicornEngine::on_block), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&UnicornEngine::on_interrupt), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&UnicornEngine::on_in), this, 1, 0,
              UC_X86_INS_IN);
  uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&UnicornEngine::on_out), this, 1, 0,
              UC_X86_INS_OUT);
}

UnicornEngine::~UnicornEngine() {
  if (uc_) uc_close(uc_);
}

// ---- memory -----------------------------------------------------------------------------------

void UnicornEngine::release(uint32_t address, uint32_t size) {
  // The library takes an unmap of any part of a mapping; runs of mapped pages go one by one.
  const uint64_t end = static_cast<uint64_t>(address) + size;
  auto mapped = [&](uint64_t at) {
    const Page* page = pages_.find(static_cast<uint32_t>(at));
    return page && page->mapped;
  };
  for (uint64_t at = address; at < end;) {
    if (!mapped(at)) {
      at += kPageSize;
      continue;
    }
    uint64_t run_end = at;
    while (run_end < end && mapped(run_end)) run_end += kPageSize;
    uc_mem_unmap(uc_, at, static_cast<size_t>(run_end - at));
    for (uint64_t p = at; p < run_end; p += kPageSize) pages_.at(static_cast<uint32_t>(p)) = {};
    at = run_end;
  }
  for (auto it = devices_.lower_bound(address); it != devices_.end() && it->first < end;)
    it = devices_.erase(it);
}

void UnicornEngine::set_pages(uint32_t address, uint32_t size, uint8_t* ram) {
  for (uint64_t at = address; at < static_cast<uint64_t>(address) + size; at += kPageSize)
    pages_.at(static_cast<uint32_t>(at)) = {ram ? ram + (at - address) : nullptr, true};
}

void UnicornEngine::map_ram(uint32_t address, uint32_t size, uint8_t* host) {
  if (!uc_) return;
  release(address, size);
  uc_mem_map_ptr(uc_, address, size, UC_PROT_ALL, host);
  set_pages(address, size, host);
}

void UnicornEngine::map_device(uint32_t address, uint32_t size, MemoryDevice& device) {
  if (!uc_) return;
  release(address, size);
  auto run = std::make_unique<DeviceRun>(DeviceRun{&device, address});
  uc_mmio_map(uc_, address, size, &device_read, run.get(), &device_write, run.get());
  devices_[address] = std::move(run);
  set_pages(address, size, nullptr);
}

void UnicornEngine::unmap(uint32_t address, uint32_t size) {
  if (uc_) release(address, size);
}

bool UnicornEngine::read_code(uint32_t linear, uint8_t* out, uint32_t bytes) const {
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t at = linear + i;
    const Page* page = pages_.find(at);
    if (!page || !page->ram) return false;
    out[i] = page->ram[at & (kPageSize - 1)];
  }
  return true;
}

uint32_t UnicornEngine::count(uint32_t linear, uint32_t bytes) const {
  uint8_t code[4096];
  bytes = std::min<uint32_t>(bytes, sizeof code);
  if (bytes == 0) return 0;
  return read_code(linear, code, bytes) ? count_instructions(code, bytes) : 1;
}

// ---- hooks ------------------------------------------------------------------------------------

void UnicornEngine::on_block(uc_struct* uc, uint64_t address, uint32_t size, void* self) {
  // Stopping here leaves the block unrun, with IP at its start.
  auto* e = static_cast<UnicornEngine*>(self);
  if (e->executed_ >= e->budget_end_ || e->stop_requested_) {
    uc_emu_stop(uc);
    return;
  }
  e->before_block_ = e->executed_;
  e->block_ = static_cast<uint32_t>(address);
  e->block_size_ = size;
  e->executed_ += e->count(static_cast<uint32_t>(address), size);
}

void UnicornEngine::on_interrupt(uc_struct* uc, uint32_t number, void* self) {
  auto* e = static_cast<UnicornEngine*>(self);
  e->interrupted_ = true;
  e->interrupt_number_ = static_cast<uint8_t>(number);
  uc_emu_stop(uc);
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
  uint32_t values[kRegisterCount] = {
      r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp, r.esp, r.eip, r.eflags | 0x0002,
      r.cs,  r.ds,  r.es,  r.ss,  r.fs,  r.gs};
  void* ptrs[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) ptrs[i] = &values[i];
  uc_reg_write_batch(uc_, const_cast<int*>(kRegisterIds), ptrs, kRegisterCount);
}

uint32_t UnicornEngine::cr0() {
  uint32_t v = 0;
  if (uc_) uc_reg_read(uc_, UC_X86_REG_CR0, &v);
  return v;
}

bool UnicornEngine::interrupt_shadow() { return shadow_; }

uint32_t UnicornEngine::linear_ip() {
  const Registers r = registers();
  return (static_cast<uint32_t>(r.cs) << 4) + static_cast<uint16_t>(r.eip);
}

void UnicornEngine::stop() {
  stop_requested_ = true;
  if (uc_) uc_emu_stop(uc_);
}

// ---- running ----------------------------------------------------------------------------------

bool UnicornEngine::block_holds_interrupts(uint32_t at) const {
  // A block ends after STI, MOV SS and POP SS: the last instruction of the last block, where the
  // run stopped right after it.
  if (block_ == ~0u || block_ + block_size_ != at) return false;
  uint8_t code[4096];
  const uint32_t size = std::min<uint32_t>(block_size_, sizeof code);
  if (!read_code(block_, code, size)) return false;
  uint32_t i = 0, last = 0;
  while (i < size) {
    last = i;
    i += static_cast<uint32_t>(instruction_length(code + i, std::min<uint32_t>(size - i, 15)));
  }
  while (last < size &&
         (code[last] == 0x26 || code[last] == 0x2E || code[last] == 0x36 || code[last] == 0x3E ||
          code[last] == 0x64 || code[last] == 0x65 || code[last] == 0x66 || code[last] == 0x67))
    ++last;
  if (last >= size) return false;
  const uint8_t op = code[last];
  return op == 0xFB || op == 0x17 || (op == 0x8E && last + 1 < size && ((code[last + 1] >> 3) & 7) == 2);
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
  const uint64_t start = executed_;
  budget_end_ = executed_ + budget;
  stop_requested_ = interrupted_ = false;
  block_ = ~0u;
  const uint32_t began = linear_ip();
  // The library starts at a linear address and takes CS as it stands.
  const uc_err err = uc_emu_start(uc_, began, 0xFFFFFFFFull, 0, 0);
  const Registers now = registers();
  const uint32_t at = linear_ip();
  const std::string here = where(now.cs, now.eip & 0xFFFF);
  auto byte = [&](uint32_t a) {
    uint8_t b = 0;
    read_code(a, &b, 1);
    return b;
  };
  // An exception leaves IP on its instruction, inside the block that was counted whole.
  auto count_to_ip = [&]() {
    if (block_ != ~0u && at >= block_ && at < block_ + block_size_)
      executed_ = before_block_ + count(block_, at - block_);
  };
  if (err != UC_ERR_OK) {
    count_to_ip();
    r.reason = StopReason::fault;
    switch (err) {
      case UC_ERR_INSN_INVALID: r.fault = Fault::invalid_opcode, r.vector = 6; break;
      case UC_ERR_FETCH_UNMAPPED:
      case UC_ERR_FETCH_PROT: r.fault = Fault::unmapped_fetch; break;
      case UC_ERR_READ_UNMAPPED:
      case UC_ERR_WRITE_UNMAPPED: r.fault = Fault::unmapped_access; break;
      default: r.fault = Fault::other; break;
    }
    r.detail = std::string(uc_strerror(err)) + " at " + here;
  } else if (interrupted_) {
    const uint8_t n = interrupt_number_;
    r.vector = n;
    r.software = (byte(at - 2) == 0xCD && byte(at - 1) == n) || (n == 3 && byte(at - 1) == 0xCC) ||
                 (n == 4 && byte(at - 1) == 0xCE);
    if (!r.software) count_to_ip();
    if (n == 6 && !r.software) {
      r.reason = StopReason::fault;
      r.fault = Fault::invalid_opcode;
      r.detail = "invalid opcode at " + here;
    } else {
      r.reason = StopReason::interrupt;
    }
  } else if (stop_requested_) {
    r.reason = StopReason::stopped;
  } else if (executed_ < budget_end_ && at != began && byte(at - 1) == 0xF4) {
    r.reason = StopReason::halted;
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
