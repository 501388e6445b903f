# Lays out the site: the page, the program (.js and .wasm) and the pack's files in pack/ with a
# list of them. Run as: cmake -DSITE=dir -DPAGE=dir -DPROGRAM=artpack.js -DPACK_LIST=file -P site.cmake
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE}/pack)
file(GLOB page LIST_DIRECTORIES false ${PAGE}/*)
file(COPY ${page} DESTINATION ${SITE})
get_filename_component(program_dir ${PROGRAM} DIRECTORY)
get_filename_component(program_name ${PROGRAM} NAME_WE)
file(COPY ${program_dir}/${program_name}.js ${program_dir}/${program_name}.wasm DESTINATION ${SITE})

# The pack's files are those its layout lists, never whatever a folder holds: an earlier build
# with other content, or a form saved while trying the pack, must not reach the site.
if(NOT EXISTS ${PACK_LIST})
  message(FATAL_ERROR "${PACK_LIST}: no pack to put on the site")
endif()
file(STRINGS ${PACK_LIST} sources)
set(names "")
foreach(source ${sources})
  get_filename_component(name ${source} NAME)
  configure_file(${source} ${SITE}/pack/${name} COPYONLY)
  list(APPEND names "\"${name}\"")
endforeach()
list(SORT names)
list(JOIN names ", " joined)
file(WRITE ${SITE}/pack/index.json "[${joined}]\n")
