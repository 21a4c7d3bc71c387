# Shared part of the MinGW-w64 toolchain files; the caller sets TINDREL_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix compilers: their libstdc++ has std::thread and friends.
set(CMAKE_C_COMPILER   ${TINDREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TINDREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TINDREL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TINDREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: libgcc, libstdc++ and winpthread go inside it, so it needs
# nothing but the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The static runtime brings its DWARF sections along; a release file ships without them.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
