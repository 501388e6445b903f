# The processor cores behind the engine seam (cpu/engine.h): the interpreter over libx86emu,
# which the browser build can run, and the translating core over Unicorn for comparison. The
# browser build finds libx86emu where scripts/web.sh built it from Debian's source package
# (X86EMU_ROOT); a native build takes Debian's libx86emu-dev.
set(X86EMU_ROOT "" CACHE PATH "Where libx86emu was built (include/, lib/), for a browser build")
if(EMSCRIPTEN)
  # Only the browser's own build: the host's header and library are for another machine.
  find_path(X86EMU_INCLUDE_DIR x86emu.h PATHS ${X86EMU_ROOT}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(X86EMU_LIBRARY NAMES x86emu PATHS ${X86EMU_ROOT}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
else()
  find_path(X86EMU_INCLUDE_DIR x86emu.h HINTS ${X86EMU_ROOT}/include)
  find_library(X86EMU_LIBRARY NAMES x86emu HINTS ${X86EMU_ROOT}/lib)
endif()
if(NOT X86EMU_INCLUDE_DIR OR NOT X86EMU_LIBRARY)
  message(STATUS "libx86emu not found (scripts/setup.sh installs libx86emu-dev): no interpreter core")
  return()
endif()

# Unicorn is the processor's own library (cmake/unicorn.cmake); a browser page has only the
# stand-ins of cpu/unicorn_absent.cpp, so there the translating core is never available.
add_library(vpc_engines STATIC cpu/engine.cpp cpu/engine_memory.cpp cpu/x86emu_engine.cpp cpu/x86emu_corrections.cpp cpu/x86emu_ops.cpp
  cpu/unicorn_engine.cpp)
target_include_directories(vpc_engines PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(vpc_engines SYSTEM PRIVATE ${X86EMU_INCLUDE_DIR})
target_include_directories(vpc_engines PRIVATE ${UNICORN_INCLUDE_DIRS})
target_link_libraries(vpc_engines PUBLIC vpc PRIVATE ${X86EMU_LIBRARY})
# Checks the interpreter and tells its speed: natively, and under Node.js as the page runs it.
add_executable(engine_check cpu/engine_check.cpp)
target_link_libraries(engine_check PRIVATE vpc_engines)
if(NOT EMSCRIPTEN)
  target_link_libraries(vpc_engines PRIVATE artpack::unicorn)
  add_subdirectory(cpu/tests)
endif()
