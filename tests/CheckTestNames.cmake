# Fails when CTest lists a test under a name of anything but letters, digits, "_", "/" and ".". A name
# that carries a case's printed value (raw bytes of a struct, addresses) changes from build to build:
# `ctest -R` cannot pick such a test and two runs cannot be compared. Fails too when a case of a
# value-parameterised suite has only the number GoogleTest gives a case its suite does not name.
#
#   cmake -D CTEST=<ctest> -D BUILD_DIR=<build folder> -P CheckTestNames.cmake
execute_process(COMMAND "${CTEST}" -N
    WORKING_DIRECTORY "${BUILD_DIR}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ctest -N failed (${result}):\n${listing}")
endif()

string(REGEX MATCH "Total Tests: ([0-9]+)" total "${listing}")
set(total ${CMAKE_MATCH_1})
# Whole lines only, so that a name is plain only when nothing follows its plain part.
string(REGEX MATCHALL "Test +#[0-9]+: [A-Za-z0-9_./]+\n" plain "${listing}\n")
list(LENGTH plain plainCount)
if(NOT total OR NOT plainCount EQUAL total)
    string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*[^A-Za-z0-9_./\n][^\n]*" others "${listing}")
    string(REPLACE ";Test" "\n  Test" others "${others}")
    message(FATAL_ERROR "${plainCount} of ${total} tests have plain names; the others:\n  ${others}")
endif()

string(REGEX MATCHALL "Test +#[0-9]+: [A-Za-z0-9_./]*/[0-9]+\n" numbered "${listing}\n")
if(numbered)
    string(REPLACE "\n;" "\n  " numbered "${numbered}")
    string(STRIP "${numbered}" numbered)
    message(FATAL_ERROR "Cases named only by their number:\n  ${numbered}")
endif()
message(STATUS "All ${total} test names are plain")
