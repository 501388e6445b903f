// A page loads no libraries at run time: opening one (the processor's emulator library) finds
// none, as on a host where it is not installed, instead of stopping the page. The link sends
// every dlopen() here (--wrap=dlopen).
extern "C" void* __wrap_dlopen(const char*, int) { return nullptr; }
