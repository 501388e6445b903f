// The module player library, opened the first time a song is loaded: most runs play none, and
// loaded with every run it was a good part of the start of one. These are the library's own entry
// points, each handing on to the library's; without the library no song loads.
#include <xmp.h>

#include "platform/shared_library.h"

namespace {

void* library() {
  static void* const handle = vpc::open_library({"libxmp.so.4", "libxmp.so"});
  return handle;
}

template <typename F>
F entry(const char* name) {
  return vpc::library_entry<F>(library(), name);
}

}  // namespace

extern "C" {

xmp_context xmp_create_context() {
  static const auto f = entry<decltype(&xmp_create_context)>("xmp_create_context");
  return f ? f() : nullptr;
}

// Only a context the library made reaches these.
void xmp_free_context(xmp_context c) {
  static const auto f = entry<decltype(&xmp_free_context)>("xmp_free_context");
  f(c);
}
void xmp_release_module(xmp_context c) {
  static const auto f = entry<decltype(&xmp_release_module)>("xmp_release_module");
  f(c);
}
void xmp_end_player(xmp_context c) {
  static const auto f = entry<decltype(&xmp_end_player)>("xmp_end_player");
  f(c);
}

int xmp_load_module_from_memory(xmp_context c, const void* data, long size) {
  static const auto f = entry<decltype(&xmp_load_module_from_memory)>("xmp_load_module_from_memory");
  return f(c, data, size);
}

void xmp_get_module_info(xmp_context c, struct xmp_module_info* info) {
  static const auto f = entry<decltype(&xmp_get_module_info)>("xmp_get_module_info");
  f(c, info);
}

int xmp_start_player(xmp_context c, int rate, int format) {
  static const auto f = entry<decltype(&xmp_start_player)>("xmp_start_player");
  return f(c, rate, format);
}

int xmp_play_frame(xmp_context c) {
  static const auto f = entry<decltype(&xmp_play_frame)>("xmp_play_frame");
  return f(c);
}

void xmp_get_frame_info(xmp_context c, struct xmp_frame_info* info) {
  static const auto f = entry<decltype(&xmp_get_frame_info)>("xmp_get_frame_info");
  f(c, info);
}

int xmp_channel_vol(xmp_context c, int channel, int volume) {
  static const auto f = entry<decltype(&xmp_channel_vol)>("xmp_channel_vol");
  return f(c, channel, volume);
}

}  // extern "C"
