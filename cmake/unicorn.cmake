# The x86 processor library (Unicorn), built from Debian's source package of a fixed version
# with our fixes (unicorn/*.patch): x86 only, static, with no tests or samples. Releases before
# 2.1 took a slow path for every store to a page holding translated code, so the system's older
# package is not used.
#
# The build is made once per version, set of fixes and compiler in a cache folder shared by every
# build folder of every clone (the normal, the sanitizer and the web page's native build), and
# reused from there: ARTPACK_CACHE_DIR, by default $ARTPACK_CACHE, else $XDG_CACHE_HOME/artpack,
# else ~/.cache/artpack. The source comes from `apt-get source`, which needs a deb-src entry for a
# release that carries this version; scripts/setup.sh adds one.
#
# Gives the imported target artpack::unicorn and UNICORN_INCLUDE_DIRS (the header folder, which
# the web build compiles against).

set(ARTPACK_UNICORN_PACKAGE unicorn-engine)
# The version, and the Debian release that carries it (scripts/setup.sh reads both lines).
set(ARTPACK_UNICORN_DEBIAN_VERSION 2.1.1-2)
set(ARTPACK_UNICORN_DEBIAN_SUITE trixie)
string(REGEX REPLACE "-[^-]*$" "" artpack_unicorn_upstream "${ARTPACK_UNICORN_DEBIAN_VERSION}")

if(DEFINED ENV{ARTPACK_CACHE} AND NOT "$ENV{ARTPACK_CACHE}" STREQUAL "")
  set(artpack_cache_default "$ENV{ARTPACK_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(artpack_cache_default "$ENV{XDG_CACHE_HOME}/artpack")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(artpack_cache_default "$ENV{HOME}/.cache/artpack")
else()
  set(artpack_cache_default "${CMAKE_BINARY_DIR}/artpack-cache")
endif()
set(ARTPACK_CACHE_DIR "${artpack_cache_default}" CACHE PATH
    "Where libraries built from Debian's source packages are kept for every build folder")

# Our own fixes to the library, applied in name order over Debian's (cmake/unicorn/*.patch, each
# taken with `patch -p1`): a change to them makes another build.
file(GLOB artpack_unicorn_patches "${CMAKE_CURRENT_LIST_DIR}/unicorn/*.patch")
list(SORT artpack_unicorn_patches)
set(artpack_unicorn_patch_text "")
foreach(p ${artpack_unicorn_patches})
  file(READ "${p}" text)
  string(APPEND artpack_unicorn_patch_text "${text}")
endforeach()
string(SHA256 artpack_unicorn_patch_hash "${artpack_unicorn_patch_text}")
string(SUBSTRING "${artpack_unicorn_patch_hash}" 0 8 artpack_unicorn_patch_hash)
set(artpack_unicorn_key "unicorn-${ARTPACK_UNICORN_DEBIAN_VERSION}-${artpack_unicorn_patch_hash}-x86-")
string(APPEND artpack_unicorn_key "${CMAKE_C_COMPILER_ID}-${CMAKE_C_COMPILER_VERSION}")
set(artpack_unicorn_root "${ARTPACK_CACHE_DIR}/${artpack_unicorn_key}")
set(artpack_unicorn_prefix "${artpack_unicorn_root}/install")
set(artpack_unicorn_done "${artpack_unicorn_prefix}/complete")

# One step of making the library; a failure stops the configuration with its log named.
function(artpack_unicorn_step what log)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_FILE "${log}" ERROR_FILE "${log}.err")
  if(NOT rc EQUAL 0)
    file(READ "${log}.err" err)
    message(FATAL_ERROR "The processor library: ${what} failed (${rc}); see ${log} and ${log}.err\n${err}")
  endif()
endfunction()

function(artpack_make_unicorn)
  set(root "${artpack_unicorn_root}")
  set(src "${root}/${ARTPACK_UNICORN_PACKAGE}-${artpack_unicorn_upstream}")
  set(build "${root}/build")
  if(NOT EXISTS "${src}/CMakeLists.txt")
    # apt-get checks the files against the release's signed index before unpacking them.
    message(STATUS "The processor library: fetching Debian's source package "
                   "${ARTPACK_UNICORN_PACKAGE} ${ARTPACK_UNICORN_DEBIAN_VERSION}")
    file(REMOVE_RECURSE "${root}/fetch")
    file(MAKE_DIRECTORY "${root}/fetch")
    execute_process(
      COMMAND apt-get source -q "${ARTPACK_UNICORN_PACKAGE}=${ARTPACK_UNICORN_DEBIAN_VERSION}"
      WORKING_DIRECTORY "${root}/fetch" RESULT_VARIABLE rc
      OUTPUT_FILE "${root}/fetch.log" ERROR_FILE "${root}/fetch.log.err")
    set(unpacked "${root}/fetch/${ARTPACK_UNICORN_PACKAGE}-${artpack_unicorn_upstream}")
    if(NOT rc EQUAL 0 OR NOT EXISTS "${unpacked}/CMakeLists.txt")
      file(READ "${root}/fetch.log.err" err)
      message(FATAL_ERROR
        "The processor library: `apt-get source "
        "${ARTPACK_UNICORN_PACKAGE}=${ARTPACK_UNICORN_DEBIAN_VERSION}` failed. Run scripts/setup.sh, "
        "which adds the deb-src entry of the Debian release that carries it.\n${err}")
    endif()
    foreach(p ${artpack_unicorn_patches})
      get_filename_component(name "${p}" NAME)
      execute_process(COMMAND patch -p1 --forward --batch -i "${p}" WORKING_DIRECTORY "${unpacked}"
                      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "The processor library: ${name} does not apply\n${out}")
      endif()
    endforeach()
    file(RENAME "${unpacked}" "${src}")
    file(REMOVE_RECURSE "${root}/fetch")
  endif()

  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(cores GREATER 6)
    set(cores 6)  # a shared machine; the library builds in well under a minute anyway
  endif()
  message(STATUS "The processor library: building ${artpack_unicorn_key} in ${root}")
  file(REMOVE_RECURSE "${build}" "${artpack_unicorn_prefix}")
  artpack_unicorn_step("configuring" "${root}/configure.log"
    ${CMAKE_COMMAND} -S "${src}" -B "${build}" -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}" "-DCMAKE_INSTALL_PREFIX=${artpack_unicorn_prefix}"
      -DCMAKE_INSTALL_LIBDIR=lib
      -DBUILD_SHARED_LIBS=OFF -DUNICORN_ARCH=x86 -DUNICORN_BUILD_TESTS=OFF -DUNICORN_INSTALL=ON)
  artpack_unicorn_step("building" "${root}/build.log" ${CMAKE_COMMAND} --build "${build}" --parallel ${cores})
  artpack_unicorn_step("installing" "${root}/install.log" ${CMAKE_COMMAND} --install "${build}")
  file(REMOVE_RECURSE "${build}")
  file(WRITE "${artpack_unicorn_done}" "${ARTPACK_UNICORN_PACKAGE} ${ARTPACK_UNICORN_DEBIAN_VERSION}\n")
endfunction()

if(NOT EXISTS "${artpack_unicorn_done}")
  file(MAKE_DIRECTORY "${ARTPACK_CACHE_DIR}")
  # Two build folders configured at once make it once: the second waits, then finds it made.
  file(LOCK "${artpack_unicorn_root}.lock" GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    message(FATAL_ERROR "The processor library: could not lock ${artpack_unicorn_root}.lock: ${locked}")
  endif()
  if(NOT EXISTS "${artpack_unicorn_done}")
    artpack_make_unicorn()
  endif()
  file(LOCK "${artpack_unicorn_root}.lock" RELEASE)
endif()

find_package(Threads REQUIRED)
add_library(artpack::unicorn STATIC IMPORTED)
set_target_properties(artpack::unicorn PROPERTIES
  IMPORTED_LOCATION "${artpack_unicorn_prefix}/lib/libunicorn.a"
  INTERFACE_INCLUDE_DIRECTORIES "${artpack_unicorn_prefix}/include"
  INTERFACE_LINK_LIBRARIES "Threads::Threads;m"
  # The programs export their symbols for the modules they open; the library's stay inside, so
  # they can never stand in for a same-named symbol of a library loaded beside it.
  INTERFACE_LINK_OPTIONS "LINKER:--exclude-libs,libunicorn.a")
set(UNICORN_INCLUDE_DIRS "${artpack_unicorn_prefix}/include")
message(STATUS "The processor library: ${ARTPACK_UNICORN_PACKAGE} ${ARTPACK_UNICORN_DEBIAN_VERSION} "
               "from ${artpack_unicorn_prefix}")
