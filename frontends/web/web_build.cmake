# The browser build, made by scripts/web.sh with Debian's Emscripten: the platform and the
# programs compiled to WebAssembly with the web front end, and the site around them. Content is
# converted by the converters of a native build of the same tree, which also lays out the pack.
set(ARTPACK_HOST_BUILD "" CACHE PATH "A native build of this tree: its converters and its demo pack")
set(ARTPACK_CONSOLEFONTS "/usr/share/consolefonts" CACHE PATH "Folder with the console-data PSF fonts")
if(NOT EXISTS "${ARTPACK_HOST_BUILD}/host-tools.cmake")
  message(FATAL_ERROR "ARTPACK_HOST_BUILD must name a native build of this tree (scripts/web.sh makes one)")
endif()
include(${ARTPACK_HOST_BUILD}/host-tools.cmake)
include(cmake/content.cmake)

# The programs end by unwinding to the machine (DOS exit from any depth), so the page needs C++
# exceptions, which Emscripten leaves off unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

find_package(PkgConfig REQUIRED)
pkg_check_modules(XMP REQUIRED libxmp)  # built for the browser by scripts/web.sh
# Emscripten's toolchain looks for libraries in its own sysroot only, so pkg-config's -lxmp
# needs its folder named.
link_directories(${XMP_LIBRARY_DIRS})

# The test folders are configured with the rest but never built here (the build asks for the
# site only); these stand-ins let them name the test libraries.
foreach(lib GTest::gtest GTest::gtest_main GTest::gmock GTest::gmock_main)
  add_library(${lib} INTERFACE IMPORTED)
endforeach()
function(gtest_discover_tests)
endfunction()

# The processor's emulator library has no browser build: the page links none, so a DOS program
# that is not one of the pack's own gets the interpreter's message. Its header is the one the
# native build made the library with, reached through a folder of its own so that no other host
# header comes along.
# Looked for at every configure: a change to our fixes moves the native library to another folder.
unset(unicorn_header CACHE)
find_file(unicorn_header unicorn/unicorn.h PATHS ${ARTPACK_HOST_UNICORN_INCLUDE_DIRS}
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT unicorn_header)
  message(FATAL_ERROR "unicorn/unicorn.h not found in the native build's processor library "
                      "(${ARTPACK_HOST_UNICORN_INCLUDE_DIRS}); configure the native build again")
endif()
get_filename_component(unicorn_dir ${unicorn_header} DIRECTORY)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/unicorn-headers)
file(CREATE_LINK ${unicorn_dir} ${CMAKE_BINARY_DIR}/unicorn-headers/unicorn SYMBOLIC)
set(UNICORN_INCLUDE_DIRS ${CMAKE_BINARY_DIR}/unicorn-headers)
include(cmake/x86emu.cmake)  # the page's processor core
add_subdirectory(platform)
# libxmp's header pulls in emscripten.h inside its extern "C" block, where C++ templates cannot
# be declared; having it included first makes that inclusion a no-op.
target_compile_options(modkit PRIVATE "SHELL:-include emscripten.h")
include(frontends/programs.cmake)
foreach(program IN LISTS ARTPACK_PROGRAMS)
  add_subdirectory(${program})
endforeach()
add_subdirectory(frontends/web)
