# Release builds on Linux get the flags a Debian package is built with: what dpkg-buildflags
# gives with every hardening feature on (stack protector, fortified functions, PIE, full
# RELRO with immediate binding), at Debian's -O2. CMake reads no CPPFLAGS, so the
# preprocessor's (-D_FORTIFY_SOURCE) go in with the compiler's. Other configurations keep
# CMake's flags: fortifying needs optimisation, and the Debug build's warnings stay its own.
find_program(TINDREL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TINDREL_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags not found (Debian package dpkg-dev): "
                    "the Release build is not hardened")
    return()
endif()

# Asked from the source tree, so that its path maps to "." in the debug information
# (-ffile-prefix-map), as a package build asks from its source tree.
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${TINDREL_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(_dpkg_${kind} "${_flags}")
endforeach()

set(CMAKE_CXX_FLAGS_RELEASE "${_dpkg_CPPFLAGS} ${_dpkg_CXXFLAGS} -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "${_dpkg_LDFLAGS}")
