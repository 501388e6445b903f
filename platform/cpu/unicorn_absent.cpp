// The page's build has no processor library (it generates host code at run time, which
// WebAssembly cannot run): the processor is never made here, and a DOS program that is not one of
// the pack's own gets the interpreter's message. These entry points stand in for the library's so
// the processor compiles as it does natively.
#include <unicorn/unicorn.h>

extern "C" {

uc_err uc_open(uc_arch, uc_mode, uc_engine**) { return UC_ERR_ARCH; }
uc_err uc_close(uc_engine*) { return UC_ERR_HANDLE; }
const char* uc_strerror(uc_err) { return "this build has no x86 processor library"; }
uc_err uc_reg_read(uc_engine*, int, void*) { return UC_ERR_HANDLE; }
uc_err uc_reg_write(uc_engine*, int, const void*) { return UC_ERR_HANDLE; }
uc_err uc_reg_write_batch(uc_engine*, int*, void* const*, int) { return UC_ERR_HANDLE; }
uc_err uc_reg_read_batch(uc_engine*, int*, void**, int) { return UC_ERR_HANDLE; }
uc_err uc_emu_start(uc_engine*, uint64_t, uint64_t, uint64_t, size_t) { return UC_ERR_HANDLE; }
uc_err uc_emu_stop(uc_engine*) { return UC_ERR_HANDLE; }
uc_err uc_hook_add(uc_engine*, uc_hook*, int, void*, void*, uint64_t, uint64_t, ...) { return UC_ERR_HANDLE; }
uc_err uc_mem_map_ptr(uc_engine*, uint64_t, size_t, uint32_t, void*) { return UC_ERR_HANDLE; }
uc_err uc_mmio_map(uc_engine*, uint64_t, size_t, uc_cb_mmio_read_t, void*, uc_cb_mmio_write_t, void*) {
  return UC_ERR_HANDLE;
}
uc_err uc_mem_unmap(uc_engine*, uint64_t, size_t) { return UC_ERR_HANDLE; }
uc_err uc_ctl(uc_engine*, uc_control_type, ...) { return UC_ERR_HANDLE; }
uc_err uc_context_alloc(uc_engine*, uc_context**) { return UC_ERR_HANDLE; }
uc_err uc_context_save(uc_engine*, uc_context*) { return UC_ERR_HANDLE; }
uc_err uc_context_restore(uc_engine*, uc_context*) { return UC_ERR_HANDLE; }
uc_err uc_context_free(uc_context*) { return UC_ERR_HANDLE; }
uc_err uc_x86_deliver(uc_engine*) { return UC_ERR_HANDLE; }
uc_err uc_x86_raise(uc_engine*, int, bool) { return UC_ERR_HANDLE; }
uc_err uc_x86_segment(uc_engine*, int, uint64_t*, uint32_t*, uint32_t*) { return UC_ERR_HANDLE; }
uc_err uc_x86_physical(uc_engine*, uint64_t, uint64_t*) { return UC_ERR_HANDLE; }
uc_err uc_x86_drop_physical(uc_engine*, uint64_t, uint64_t) { return UC_ERR_HANDLE; }
bool uc_x86_shut_down(uc_engine*) { return false; }

}  // extern "C"
