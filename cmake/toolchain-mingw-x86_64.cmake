# 64-bit Windows, cross-built with MinGW-w64. Its programs run here under 64-bit Wine,
# which is how CTest runs the cross-built tests.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TINDREL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Tests run in a Wine prefix of the build tree's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine64-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
