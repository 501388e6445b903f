# The site's page is named after the pack it carries: site.cmake run over each settings file of
# the table, with a stand-in for the program, and the title of the page it lays out compared.
# Run as: cmake -DSOURCE=repo -DWORK=dir -P site_title_test.cmake
set(page ${SOURCE}/frontends/web/site)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/program)
file(WRITE ${WORK}/program/artpack.js "")
file(WRITE ${WORK}/program/artpack.wasm "")
file(WRITE ${WORK}/ART.ANS "art")
file(WRITE ${WORK}/pack-files.txt "${WORK}/ART.ANS\n")

set(failures 0)
# check(SETTINGS EXPECTED): SETTINGS is a settings file, or "" for none.
function(check settings expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSITE=${WORK}/site -DPAGE=${page} -DPROGRAM=${WORK}/program/artpack.js
            -DPACK_LIST=${WORK}/pack-files.txt -DSETTINGS=${settings} -P ${SOURCE}/frontends/web/site.cmake
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${settings}: site.cmake failed: ${error}")
    return()
  endif()
  file(READ ${WORK}/site/index.html html)
  string(REGEX MATCHALL "<title>[^<]*</title>" titles "${html}")
  if(NOT titles STREQUAL "<title>${expected}</title>")
    message(SEND_ERROR "${settings}: the page's title is '${titles}', not '<title>${expected}</title>'")
  endif()
  # The rest of the page stays as written.
  file(READ ${page}/index.html original)
  string(REGEX REPLACE "<title>[^<]*</title>" "" original "${original}")
  string(REGEX REPLACE "<title>[^<]*</title>" "" html "${html}")
  if(NOT html STREQUAL original)
    message(SEND_ERROR "${settings}: the page changed beyond its title")
  endif()
endfunction()

file(WRITE ${WORK}/quoted.txt "# a comment naming group_name = Wrong\nhq = x\n  group_name = \" <Q&A> \"  \n")
file(WRITE ${WORK}/backslash.txt "group_name = a\\1;b\n")
file(WRITE ${WORK}/unnamed.txt "hq = Somewhere\n")

check(${SOURCE}/appgen/content/settings.txt "tAVRO art pack")
check(${SOURCE}/examples/nocturn/appgen/settings.txt "Nocturn art pack")
check(${WORK}/quoted.txt "&lt;Q&amp;A&gt; art pack")
check(${WORK}/backslash.txt "a\\1;b art pack")
check(${WORK}/unnamed.txt "Art pack")
check("" "Art pack")
