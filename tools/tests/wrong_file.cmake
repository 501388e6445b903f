# One case of the table of wrong content files: the content folder CASE must fail the build,
# and the build's output must say the text in the file EXPECTED.
#   cmake -DCASE=DIR -DEXPECTED=FILE -DWORK=DIR -DHOST_BUILD=DIR -DCONSOLEFONTS=DIR -P wrong_file.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/probe -B ${WORK} -DARTPACK_CONTENT=${CASE}
          -DARTPACK_HOST_BUILD=${HOST_BUILD} -DARTPACK_CONSOLEFONTS=${CONSOLEFONTS}
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the probe build did not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(built EQUAL 0)
  message(FATAL_ERROR "the build took the wrong file of ${CASE}")
endif()
file(READ ${EXPECTED} expect)
string(FIND "${out}" "${expect}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the build failed without saying\n  ${expect}\nit said:\n${out}")
endif()
