# Tests in a cross build. Included from tests/ when CMAKE_CROSSCOMPILING.
#
# There is no MinGW GoogleTest package, so GoogleTest is built here from Debian's sources
# (package googletest) with its own CMake, only as far as a test needs it.
# When the toolchain names an emulator (64-bit builds: Wine), the tests run through it; all
# of them share one Wine prefix in the build tree, made by the fixture `wine` and whose
# server that fixture ends.

set(TINDREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for the target (Debian package googletest)")
if(NOT EXISTS ${TINDREL_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${TINDREL_GTEST_SOURCE_DIR}: "
                        "install the Debian package googletest (scripts/install-deps.sh core)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TINDREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest brings its own warning flags; making them errors is for our code only.
foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib})
        set_property(TARGET ${lib} PROPERTY COMPILE_WARNING_AS_ERROR OFF)
    endif()
endforeach()

include(GoogleTest)

# The Wine server the tests start and stop in every prefix, 32-bit Wine's too
# (tests/win32/wine32-run.sh): Debian's wrapper, /usr/lib/wine/wineserver, runs this one.
set(TINDREL_WINESERVER /usr/lib/wine/wineserver64)

if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _wine_run)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 TINDREL_WINEPREFIX)
    # The prefix is made once, before any test uses it (wineboot -i, about 20 s). Then one
    # Wine session serves all the tests: a server that stays until the cleanup below (or
    # five minutes after its last program, if the run is cut short), with the system
    # processes that the first program of a session starts. So no test starts or ends a
    # session, nor races with one that is shutting down. Those processes keep the first
    # program's output open while the session lasts, and CTest would wait for it: that
    # program writes to /dev/null.
    add_test(NAME wine_prefix_setup
             COMMAND sh -c "\"$0\" \"$1\" && { WINEPREFIX=\"$1\" ${TINDREL_WINESERVER} -p300 </dev/null >/dev/null 2>&1 || true; } && \"$0\" \"$1\" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1"
                     ${_wine_run} ${TINDREL_WINEPREFIX})
    set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
    # Ends every Wine server that the tests started, in the shared prefix and in the
    # private ones next to it (TINDREL_WINEPREFIX-*).
    add_test(NAME wine_server_stop
             COMMAND sh -c "${PROJECT_SOURCE_DIR}/cmake/wine-server-stop.sh ${TINDREL_WINESERVER} \"$0\" \"$0\"-*"
                     ${TINDREL_WINEPREFIX})
    set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# Registers the GoogleTest cases of TARGET with CTest. Listing the cases would mean running
# the program under the emulator at build time, so the sources are scanned instead
# (gtest_add_tests). A build that cannot run them (no emulator: the 32-bit one) leaves
# TARGET out of its default build.
function(tindrel_cross_gtests target)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL TRUE)
        return()
    endif()
    gtest_add_tests(TARGET ${target} TEST_LIST cases)
    set_tests_properties(${cases} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endfunction()
