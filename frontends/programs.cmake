# The programs, from the one list in frontends/program_list.h: ARTPACK_PROGRAMS (each a folder
# with a library <name>_prog that holds its entry point), ARTPACK_PROGRAM_LIBS, and
# ARTPACK_DOS_NAME_<name>, the DOS file name it answers to.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/program_list.h artpack_program_lines REGEX "^ARTPACK_PROGRAM\\(")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/program_list.h)
set(ARTPACK_PROGRAMS "")
set(ARTPACK_PROGRAM_LIBS "")
foreach(line IN LISTS artpack_program_lines)
  string(REGEX REPLACE "^ARTPACK_PROGRAM\\(([a-z_]+), \"([A-Z0-9_.]+)\".*" "\\1;\\2" fields "${line}")
  list(GET fields 0 program)
  list(GET fields 1 dos_name)
  list(APPEND ARTPACK_PROGRAMS ${program})
  list(APPEND ARTPACK_PROGRAM_LIBS ${program}_prog)
  set(ARTPACK_DOS_NAME_${program} ${dos_name})
endforeach()
