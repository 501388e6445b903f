// What the library translates: the size of its buffer, the translations counted, the pages they
// came from watched for what the machine writes there between runs, and the library renewed
// before its buffer of translations grows large.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "platform/cpu/unicorn_engine.h"

namespace vpc::cpu {

namespace {
constexpr uint32_t kPageSize = PageTable<int>::kPageSize;
}

void UnicornEngine::size_translations(uc_struct* uc) {
  // Taken only before the library sets itself up, which its first hook or mapping does.
  uc_ctl_set_tcg_buffer_size(uc, kTranslationBuffer);
}

void UnicornEngine::on_edge(uc_struct* uc, void* current, void*, void* self) {
  // Blocks translated where the library runs pages whole, counted as they are first linked in.
  auto* e = static_cast<UnicornEngine*>(self);
  e->translated_ += static_cast<const uc_tb*>(current)->icount;
  if (e->translated_ >= kTranslationsKept && !e->renew_due_) {
    e->renew_due_ = true;
    uc_emu_stop(uc);
  }
}

void UnicornEngine::retranslated(uint32_t count) {
  translated_ += count + last_block_count_;
  if (translated_ >= kTranslationsKept) renew_due_ = true;
}

void UnicornEngine::watch(uint32_t page) {
  last_page_ = page;
  const Page* found = pages_.find(page);
  if (!found || found->watched || !found->ram) return;
  Page& p = pages_.at(page);
  p.watched = true;
  auto& copy = code_copies_[page];
  copy = std::make_unique<uint8_t[]>(kPageSize);
  std::memcpy(copy.get(), p.ram, kPageSize);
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
  // By physical address: the library's own control goes through the guest's page tables.
  uc_x86_drop_physical(uc_, start, end);
}

void UnicornEngine::renew() {
  // Every translation goes with the library itself: a new library with the same processor
  // state starts with an empty buffer, and with no page of code left writable from an earlier
  // store, so that its next store into translated code is seen again.
  renew_due_ = false;
  uc_context* state = nullptr;
  if (uc_context_alloc(uc_, &state) != UC_ERR_OK) return;
  uc_context_save(uc_, state);
  if (replace_library()) uc_context_restore(uc_, state);
  uc_context_free(state);
}

bool UnicornEngine::replace_library() {
  // A new library with the same memory mapped and nothing translated; the processor as it
  // powers on.
  uc_struct* fresh = open_library();
  if (!fresh) return false;
  uc_close(uc_);
  uc_ = fresh;
  for (auto& [start, m] : mappings_) place(start, m);
  for (const auto& [page, copy] : code_copies_) pages_.at(page).watched = false;
  last_page_ = ~0u;
  code_copies_.clear();
  translated_ = 0;
  return true;
}

}  // namespace vpc::cpu
