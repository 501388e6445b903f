// A shared library opened the first time it is needed, so that a run which never uses it does
// not pay for loading it: the first of the names it goes by that opens, and its entry points.
#pragma once

#include <dlfcn.h>

#include <initializer_list>

namespace vpc {

// The library under the first of `names` that opens, or nullptr where none does.
inline void* open_library(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return library;
  return nullptr;
}

// The entry point `name` of an opened library as a pointer of type F; nullptr where the library
// is not there or lacks it.
template <typename F>
F library_entry(void* library, const char* name) {
  return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

}  // namespace vpc
