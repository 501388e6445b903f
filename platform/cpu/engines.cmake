# The processor cores behind the engine seam (cpu/engine.h), in the platform library: the
# translating core over Unicorn (cmake/unicorn.cmake; in the page only the stand-ins of
# cpu/unicorn_absent.cpp, so there it is never available) and the interpreter over libx86emu
# (cmake/x86emu.cmake), which runs in the page too.
target_sources(vpc PRIVATE cpu/engine.cpp cpu/engine_memory.cpp cpu/x86emu_engine.cpp cpu/x86emu_corrections.cpp
  cpu/x86emu_ops.cpp cpu/unicorn_engine.cpp cpu/unicorn_translation.cpp)
target_link_libraries(vpc PRIVATE artpack::x86emu)
# Checks the interpreter and tells its speed: natively, and under Node.js as the page runs it.
add_executable(engine_check cpu/engine_check.cpp)
target_link_libraries(engine_check PRIVATE vpc)
if(NOT EMSCRIPTEN)
  add_subdirectory(cpu/tests)
endif()
