# The pack folder laid out twice, from two packs' lists: the second holds its own files and the
# form a person saved there, never the first pack's art.
# Run as: cmake -DLAYOUT=layout.cmake -DWORK=dir -P layout_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/one ${WORK}/two)
file(WRITE ${WORK}/one/CASTLE.ANS "castle")
file(WRITE ${WORK}/one/NEWS.ANS "first news")
file(WRITE ${WORK}/two/NEWS.ANS "second news")
file(WRITE ${WORK}/two/MOONLIT.ANS "moon")
file(WRITE ${WORK}/one.txt "${WORK}/one/CASTLE.ANS\n${WORK}/one/NEWS.ANS\n")
file(WRITE ${WORK}/two.txt "${WORK}/two/NEWS.ANS\n${WORK}/two/MOONLIT.ANS\n")

function(lay_out list)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPACK=${WORK}/pack -DLIST=${list} -P ${LAYOUT} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the layout of ${list} failed")
  endif()
endfunction()

lay_out(${WORK}/one.txt)
file(WRITE ${WORK}/pack/FORM.APP "a form saved while trying the pack")
lay_out(${WORK}/two.txt)

file(GLOB held RELATIVE ${WORK}/pack ${WORK}/pack/*)
list(FILTER held EXCLUDE REGEX "^\\.")  # the layout's own hidden list and mark
list(SORT held)
if(NOT held STREQUAL "FORM.APP;MOONLIT.ANS;NEWS.ANS")
  message(FATAL_ERROR "the pack holds ${held}, not FORM.APP;MOONLIT.ANS;NEWS.ANS")
endif()
file(READ ${WORK}/pack/NEWS.ANS news)
if(NOT news STREQUAL "second news")
  message(FATAL_ERROR "NEWS.ANS holds '${news}', not the second pack's")
endif()
if(NOT EXISTS ${WORK}/pack/.ready)
  message(FATAL_ERROR "the layout did not mark the pack ready")
endif()
