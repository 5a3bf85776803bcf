# Lists a test program's suites after it is built and writes one ctest entry per suite, named
# FOLDER.SUITE, that runs the suite's tests in one process. A process per test spent most of the
# suite's time starting (loading the program's ~100 libraries); a suite's tests still run apart
# from every other suite's.
#   cmake -D PROGRAM=... -D FOLDER=... -D WORKDIR=... -D OUT=... -D TIMEOUT=... -P gtest_suites.cmake
execute_process(COMMAND ${PROGRAM} --gtest_list_tests WORKING_DIRECTORY ${WORKDIR} OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${errors}")
endif()
# Suite lines start in the first column and end with a dot (a comment may follow: typed suites).
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suites "${listing}")
set(content "")
foreach(suite ${suites})
    string(STRIP "${suite}" suite)
    string(REGEX REPLACE "\\.$" "" suite "${suite}")
    set(name "${FOLDER}.${suite}")
    # A suite whose every test skipped says so with exit status 77 (the test main's own rule).
    string(APPEND content
           "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==] --gtest_brief=1)\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
           "TIMEOUT ${TIMEOUT} SKIP_RETURN_CODE 77 ENVIRONMENT KAVRO_ALL_SKIPPED_STATUS=77)\n")
endforeach()
file(WRITE "${OUT}.new" "${content}")
# Unchanged lists keep their time stamp, so ctest's own files are not rewritten for nothing.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
