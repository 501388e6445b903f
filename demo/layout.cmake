# Lays out the pack folder from a list of its files, so that it holds exactly those: a file an
# earlier layout put there (another content folder's art) goes, while what a person made in the
# folder since (a saved .APP) stays, as the folder's list of its own files tells them apart.
# Run as: cmake -DPACK=dir -DLIST=file -P layout.cmake; LIST holds one source path a line.
file(MAKE_DIRECTORY ${PACK})
file(REMOVE ${PACK}/.ready)
file(STRINGS ${LIST} sources)
set(names "")
foreach(source ${sources})
  get_filename_component(name ${source} NAME)
  list(APPEND names ${name})
endforeach()

if(EXISTS ${PACK}/.pack)
  file(STRINGS ${PACK}/.pack earlier)
  foreach(name ${earlier})
    list(FIND names ${name} kept)
    if(kept EQUAL -1 AND NOT name MATCHES "[/\\\\]" AND NOT name MATCHES "^\\.")
      file(REMOVE ${PACK}/${name})
    endif()
  endforeach()
endif()

foreach(source ${sources})
  get_filename_component(name ${source} NAME)
  # A link left by an earlier layout would be written through: it goes first.
  if(IS_SYMLINK ${PACK}/${name})
    file(REMOVE ${PACK}/${name})
  endif()
  file(COPY_FILE ${source} ${PACK}/${name} ONLY_IF_DIFFERENT)
endforeach()
list(JOIN names "\n" listed)
file(WRITE ${PACK}/.pack "${listed}\n")
file(TOUCH ${PACK}/.ready)
