# 32-bit Windows (the released Tindrel.exe), cross-built with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TINDREL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
