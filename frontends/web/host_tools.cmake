# Tells a browser build (scripts/web.sh) where this native build's converters are: the browser
# build cannot run programs it compiles itself, so it imports these under the same target names.
function(artpack_collect_executables dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    artpack_collect_executables(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

artpack_collect_executables(${PROJECT_SOURCE_DIR}/tools artpack_tools)
set(content "# Made by the native build: its converters, for the browser build.\n")
foreach(t ${artpack_tools})
  string(APPEND content "add_executable(${t} IMPORTED)\n"
         "set_target_properties(${t} PROPERTIES IMPORTED_LOCATION \"$<TARGET_FILE:${t}>\")\n")
endforeach()
# The browser build compiles against the processor library's header, the one of this build.
string(APPEND content "set(ARTPACK_HOST_UNICORN_INCLUDE_DIRS \"${UNICORN_INCLUDE_DIRS}\")\n")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/host-tools.cmake CONTENT "${content}")
