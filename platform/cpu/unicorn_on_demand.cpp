// The emulator library behind the processor, opened the first time a DOS program runs on it. It
// is large: loaded with every run, it was most of the start of one that never runs a guest
// program. These are the library's own entry points, each handing on to the library's.
#include <unicorn/unicorn.h>

#include <cstdarg>
#include <cstring>

#include "platform/shared_library.h"

namespace {

void* library() {
  static void* const handle = vpc::open_library({"libunicorn.so.2", "libunicorn.so"});
  return handle;
}

template <typename F>
F entry(const char* name) {
  return vpc::library_entry<F>(library(), name);
}

}  // namespace

extern "C" {

uc_err uc_open(uc_arch arch, uc_mode mode, uc_engine** uc) {
  static const auto f = entry<decltype(&uc_open)>("uc_open");
  return f ? f(arch, mode, uc) : UC_ERR_HANDLE;
}

uc_err uc_close(uc_engine* uc) {
  static const auto f = entry<decltype(&uc_close)>("uc_close");
  return f ? f(uc) : UC_ERR_HANDLE;
}

const char* uc_strerror(uc_err code) {
  static const auto f = entry<decltype(&uc_strerror)>("uc_strerror");
  return f ? f(code) : "the processor's emulator library (libunicorn) cannot be loaded";
}

uc_err uc_reg_read(uc_engine* uc, int regid, void* value) {
  static const auto f = entry<decltype(&uc_reg_read)>("uc_reg_read");
  return f ? f(uc, regid, value) : UC_ERR_HANDLE;
}

uc_err uc_reg_write_batch(uc_engine* uc, int* regs, void* const* vals, int count) {
  static const auto f = entry<decltype(&uc_reg_write_batch)>("uc_reg_write_batch");
  return f ? f(uc, regs, vals, count) : UC_ERR_HANDLE;
}

uc_err uc_reg_read_batch(uc_engine* uc, int* regs, void** vals, int count) {
  static const auto f = entry<decltype(&uc_reg_read_batch)>("uc_reg_read_batch");
  return f ? f(uc, regs, vals, count) : UC_ERR_HANDLE;
}

uc_err uc_emu_start(uc_engine* uc, uint64_t begin, uint64_t until, uint64_t timeout, size_t count) {
  static const auto f = entry<decltype(&uc_emu_start)>("uc_emu_start");
  return f ? f(uc, begin, until, timeout, count) : UC_ERR_HANDLE;
}

uc_err uc_emu_stop(uc_engine* uc) {
  static const auto f = entry<decltype(&uc_emu_stop)>("uc_emu_stop");
  return f ? f(uc) : UC_ERR_HANDLE;
}

uc_err uc_hook_add(uc_engine* uc, uc_hook* hh, int type, void* callback, void* user_data, uint64_t begin,
                   uint64_t end, ...) {
  static const auto f = entry<decltype(&uc_hook_add)>("uc_hook_add");
  if (!f) return UC_ERR_HANDLE;
  // An instruction hook names its instruction after the range; the hooks used here have no
  // other arguments.
  va_list more;
  va_start(more, end);
  const int instruction = (type & UC_HOOK_INSN) ? va_arg(more, int) : 0;
  va_end(more);
  return f(uc, hh, type, callback, user_data, begin, end, instruction);
}

uc_err uc_mem_map_ptr(uc_engine* uc, uint64_t address, size_t size, uint32_t perms, void* ptr) {
  static const auto f = entry<decltype(&uc_mem_map_ptr)>("uc_mem_map_ptr");
  return f ? f(uc, address, size, perms, ptr) : UC_ERR_HANDLE;
}

uc_err uc_mmio_map(uc_engine* uc, uint64_t address, size_t size, uc_cb_mmio_read_t read_cb,
                   void* user_data_read, uc_cb_mmio_write_t write_cb, void* user_data_write) {
  static const auto f = entry<decltype(&uc_mmio_map)>("uc_mmio_map");
  return f ? f(uc, address, size, read_cb, user_data_read, write_cb, user_data_write) : UC_ERR_HANDLE;
}

uc_err uc_mem_unmap(uc_engine* uc, uint64_t address, size_t size) {
  static const auto f = entry<decltype(&uc_mem_unmap)>("uc_mem_unmap");
  return f ? f(uc, address, size) : UC_ERR_HANDLE;
}

uc_err uc_context_alloc(uc_engine* uc, uc_context** context) {
  static const auto f = entry<decltype(&uc_context_alloc)>("uc_context_alloc");
  return f ? f(uc, context) : UC_ERR_HANDLE;
}

uc_err uc_context_save(uc_engine* uc, uc_context* context) {
  static const auto f = entry<decltype(&uc_context_save)>("uc_context_save");
  return f ? f(uc, context) : UC_ERR_HANDLE;
}

uc_err uc_context_restore(uc_engine* uc, uc_context* context) {
  static const auto f = entry<decltype(&uc_context_restore)>("uc_context_restore");
  return f ? f(uc, context) : UC_ERR_HANDLE;
}

uc_err uc_context_free(uc_context* context) {
  static const auto f = entry<decltype(&uc_context_free)>("uc_context_free");
  return f ? f(context) : UC_ERR_HANDLE;
}

// The control's type is an enumeration, but what is passed is a type code made up of bit fields
// (UC_CTL_WRITE(...)), which is not one of its values: it is read as the number it is.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
uc_err uc_ctl(uc_engine* uc, uc_control_type control, ...) {
  static const auto f = entry<decltype(&uc_ctl)>("uc_ctl");
  if (!f) return UC_ERR_HANDLE;
  uint32_t code = 0;
  std::memcpy(&code, &control, sizeof code);
  // The controls used here: dropping the translations of a range (two addresses) or all of them.
  switch (code & ((1u << 26) - 1)) {
    case UC_CTL_TB_REMOVE_CACHE: {
      va_list more;
      va_start(more, control);
      const uint64_t start = va_arg(more, uint64_t), end = va_arg(more, uint64_t);
      va_end(more);
      return f(uc, static_cast<uc_control_type>(code), start, end);
    }
    case UC_CTL_TB_FLUSH: return f(uc, static_cast<uc_control_type>(code));
    default: return UC_ERR_ARG;
  }
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // extern "C"
