// What the library translates: each instruction vetted before it is, the pages it came from
// watched for what the machine writes there between runs, and the library renewed before its
// buffer of translations grows large.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "platform/cpu/instruction_check.h"
#include "platform/cpu/instruction_length.h"
#include "platform/cpu/unicorn_engine.h"

namespace vpc::cpu {

namespace {
constexpr uint32_t kPageSize = PageTable<int>::kPageSize;
}

bool UnicornEngine::on_fetch(uc_struct* uc, int, uint64_t address, int, int64_t, void* self) {
  auto* e = static_cast<UnicornEngine*>(self);
  const auto at = static_cast<uint32_t>(address);
  // The library fetches an instruction byte by byte, in order; its first byte is vetted.
  if (at >= e->vetted_start_ && at < e->vetted_end_) return !e->vetted_refused_;
  if (e->translated_ == kTranslationsKept) {
    // Enough translated: the run ends, and the next one starts with none kept.
    e->renew_due_ = true;
    e->stop_requested_ = true;
    uc_emu_stop(uc);
  }
  return e->vet(at);
}

bool UnicornEngine::vet(uint32_t address) {
  uint8_t code[15];
  const unsigned available = read_code(address, code, sizeof code);
  if (available == 0) {
    // Code the engine cannot look at without reading through a device (planar video memory):
    // left to the library.
    vetted_start_ = vetted_end_ = ~0u;
    return true;
  }
  ++translated_;
  const uint32_t end = address + static_cast<uint32_t>(instruction_length(code, available));
  watch(address & ~(kPageSize - 1));
  if (((end - 1) & ~(kPageSize - 1)) != (address & ~(kPageSize - 1))) watch((end - 1) & ~(kPageSize - 1));
  vetted_start_ = address;
  vetted_end_ = end;
  // Refused twice in a row at the same place: the library's fetch there was not the start of an
  // instruction after all, and what it translates is its own.
  vetted_refused_ =
      special_instruction(code, available) != Special::none && !(refused_ == address && stop_at_ == address);
  if (vetted_refused_) refused_ = address;
  return !vetted_refused_;
}

void UnicornEngine::watch(uint32_t page) {
  auto& copy = code_copies_[page];
  if (copy) return;
  const Page* p = pages_.find(page);
  if (!p || !p->ram) {
    code_copies_.erase(page);
    return;
  }
  copy = std::make_unique<uint8_t[]>(kPageSize);
  std::memcpy(copy.get(), p->ram, kPageSize);
}

void UnicornEngine::drop_changed_code() {
  // The library sees the guest's own stores into translated code, but not what the machine
  // wrote there (a program loaded, a file read, a BIOS buffer filled).
  for (auto& [page, copy] : code_copies_) {
    const Page* p = pages_.find(page);
    if (!p || !p->ram || std::memcmp(copy.get(), p->ram, kPageSize) == 0) continue;
    drop_translations(page, page + kPageSize);
    std::memcpy(copy.get(), p->ram, kPageSize);
  }
}

void UnicornEngine::drop_translations(uint32_t start, uint32_t end) {
  uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), static_cast<uint64_t>(start),
         static_cast<uint64_t>(end));
  vetted_start_ = vetted_end_ = ~0u;
}

void UnicornEngine::renew() {
  // The library's own ways to drop every translation (the control, or its buffer filling up)
  // go over the whole of its buffer; a new library with the same processor state starts with
  // an empty one instead.
  renew_due_ = false;
  uc_context* state = nullptr;
  if (uc_context_alloc(uc_, &state) != UC_ERR_OK) return;
  uc_context_save(uc_, state);
  uc_struct* fresh = open_library();
  if (fresh) {
    uc_close(uc_);
    uc_ = fresh;
    for (auto& [start, m] : mappings_) place(start, m);
    uc_context_restore(uc_, state);
    code_copies_.clear();
    translated_ = 0;
    vetted_start_ = vetted_end_ = ~0u;
  }
  uc_context_free(state);
}

}  // namespace vpc::cpu
