# The interpreting x86 core (libx86emu), built from Debian's source package of a fixed version as
# a static library, the same C the page's build compiles to WebAssembly. Its own Makefile makes a
# shared library only, so its few C files are compiled here.
#
# Made once per version and compiler in the cache folder cmake/unicorn.cmake sets up
# (ARTPACK_CACHE_DIR), from `apt-get source` through the deb-src entry scripts/setup.sh adds for
# the processor library's release, which carries this version too. Where that cannot be had,
# Debian's libx86emu-dev is used instead.
#
# Gives the imported target artpack::x86emu.

set(ARTPACK_X86EMU_PACKAGE libx86emu)
set(ARTPACK_X86EMU_DEBIAN_VERSION 3.5-1.1)
string(REGEX REPLACE "-[^-]*$" "" artpack_x86emu_upstream "${ARTPACK_X86EMU_DEBIAN_VERSION}")
set(artpack_x86emu_key "x86emu-${ARTPACK_X86EMU_DEBIAN_VERSION}-${CMAKE_C_COMPILER_ID}-${CMAKE_C_COMPILER_VERSION}")
set(artpack_x86emu_root "${ARTPACK_CACHE_DIR}/${artpack_x86emu_key}")
set(artpack_x86emu_done "${artpack_x86emu_root}/install/complete")

function(artpack_make_x86emu)
  set(root "${artpack_x86emu_root}")
  set(src "${root}/${ARTPACK_X86EMU_PACKAGE}-${artpack_x86emu_upstream}")
  if(NOT EXISTS "${src}/include/x86emu.h")
    message(STATUS "The interpreting core: fetching Debian's source package "
                   "${ARTPACK_X86EMU_PACKAGE} ${ARTPACK_X86EMU_DEBIAN_VERSION}")
    file(REMOVE_RECURSE "${root}/fetch")
    file(MAKE_DIRECTORY "${root}/fetch")
    # apt-get checks the files against the release's signed index before unpacking them.
    execute_process(
      COMMAND apt-get source -q "${ARTPACK_X86EMU_PACKAGE}=${ARTPACK_X86EMU_DEBIAN_VERSION}"
      WORKING_DIRECTORY "${root}/fetch" RESULT_VARIABLE rc
      OUTPUT_FILE "${root}/fetch.log" ERROR_FILE "${root}/fetch.log.err")
    set(unpacked "${root}/fetch/${ARTPACK_X86EMU_PACKAGE}-${artpack_x86emu_upstream}")
    if(NOT rc EQUAL 0 OR NOT EXISTS "${unpacked}/include/x86emu.h")
      set(artpack_x86emu_failed "`apt-get source ${ARTPACK_X86EMU_PACKAGE}=${ARTPACK_X86EMU_DEBIAN_VERSION}` failed (see ${root}/fetch.log.err)" PARENT_SCOPE)
      return()
    endif()
    file(RENAME "${unpacked}" "${src}")
    file(REMOVE_RECURSE "${root}/fetch")
  endif()
  message(STATUS "The interpreting core: building ${artpack_x86emu_key} in ${root}")
  set(objects "${root}/objects")
  file(REMOVE_RECURSE "${objects}" "${root}/install")
  file(MAKE_DIRECTORY "${objects}" "${root}/install/lib" "${root}/install/include")
  file(GLOB sources "${src}/*.c")
  set(object_files "")
  foreach(c ${sources})
    get_filename_component(name "${c}" NAME_WE)
    execute_process(
      COMMAND "${CMAKE_C_COMPILER}" -O2 -fPIC -fvisibility=hidden -fomit-frame-pointer -w -c "${c}"
              -o "${objects}/${name}.o"
      WORKING_DIRECTORY "${src}" RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      set(artpack_x86emu_failed "compiling ${name}.c failed:\n${err}" PARENT_SCOPE)
      return()
    endif()
    list(APPEND object_files "${objects}/${name}.o")
  endforeach()
  execute_process(COMMAND "${CMAKE_AR}" rcs "${root}/install/lib/libx86emu.a" ${object_files}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    set(artpack_x86emu_failed "archiving failed:\n${err}" PARENT_SCOPE)
    return()
  endif()
  file(COPY "${src}/include/x86emu.h" DESTINATION "${root}/install/include")
  file(REMOVE_RECURSE "${objects}")
  file(WRITE "${artpack_x86emu_done}" "${ARTPACK_X86EMU_PACKAGE} ${ARTPACK_X86EMU_DEBIAN_VERSION}\n")
endfunction()

if(NOT EMSCRIPTEN)
  set(artpack_x86emu_failed "")
  if(NOT EXISTS "${artpack_x86emu_done}")
    file(MAKE_DIRECTORY "${ARTPACK_CACHE_DIR}")
    file(LOCK "${artpack_x86emu_root}.lock" GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE locked)
    if(locked EQUAL 0 AND NOT EXISTS "${artpack_x86emu_done}")
      artpack_make_x86emu()
    endif()
    file(LOCK "${artpack_x86emu_root}.lock" RELEASE)
  endif()
  if(EXISTS "${artpack_x86emu_done}")
    add_library(artpack::x86emu STATIC IMPORTED)
    set_target_properties(artpack::x86emu PROPERTIES
      IMPORTED_LOCATION "${artpack_x86emu_root}/install/lib/libx86emu.a"
      INTERFACE_INCLUDE_DIRECTORIES "${artpack_x86emu_root}/install/include")
    message(STATUS "The interpreting core: ${ARTPACK_X86EMU_PACKAGE} ${ARTPACK_X86EMU_DEBIAN_VERSION} "
                   "from ${artpack_x86emu_root}/install")
  else()
    find_path(artpack_x86emu_include x86emu.h)
    find_library(artpack_x86emu_library NAMES x86emu)
    if(artpack_x86emu_include AND artpack_x86emu_library)
      message(STATUS "The interpreting core: ${artpack_x86emu_failed}; the system's libx86emu is used")
      add_library(artpack::x86emu UNKNOWN IMPORTED)
      set_target_properties(artpack::x86emu PROPERTIES
        IMPORTED_LOCATION "${artpack_x86emu_library}"
        INTERFACE_INCLUDE_DIRECTORIES "${artpack_x86emu_include}")
    else()
      message(FATAL_ERROR "The interpreting core: ${artpack_x86emu_failed}, and libx86emu-dev is "
                          "not installed. Run scripts/setup.sh.")
    endif()
  endif()
else()
  # The page's build: scripts/web.sh compiles the same source with Emscripten (X86EMU_ROOT).
  set(X86EMU_ROOT "" CACHE PATH "Where libx86emu was built for the page (include/, lib/)")
  find_path(artpack_x86emu_include x86emu.h PATHS ${X86EMU_ROOT}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(artpack_x86emu_library NAMES x86emu PATHS ${X86EMU_ROOT}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(artpack_x86emu_include AND artpack_x86emu_library)
    add_library(artpack::x86emu STATIC IMPORTED)
    set_target_properties(artpack::x86emu PROPERTIES
      IMPORTED_LOCATION "${artpack_x86emu_library}"
      INTERFACE_INCLUDE_DIRECTORIES "${artpack_x86emu_include}")
  else()
    message(FATAL_ERROR "The interpreting core: no libx86emu in X86EMU_ROOT (${X86EMU_ROOT}); "
                        "scripts/web.sh builds it for the page")
  endif()
endif()
