# Release builds on Linux get the flags a Debian package is built with: what dpkg-buildflags
# gives with every hardening feature on (stack protector, fortified functions, PIE, full
# RELRO with immediate binding), but optimised for size, asked of dpkg-buildflags as a package
# asks it: the clock's code spends its time waiting on the X server, and every page of the
# program is memory that the clock alone uses (-Os: 50 kB less than Debian's -O2). CMake
# reads no CPPFLAGS, so the preprocessor's (-D_FORTIFY_SOURCE) go in with the compiler's.
# Other configurations keep CMake's flags: fortifying needs optimisation, and the Debug
# build's warnings stay its own.
find_program(TINDREL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TINDREL_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags not found (Debian package dpkg-dev): "
                    "the Release build is not hardened")
    return()
endif()

# dpkg-buildflags would map the folder it runs in to "." in the debug information, but
# leaves a path with a space or other such character as it is; then the path, and with it
# the build ID, would differ from checkout to checkout. The mapping is set here instead.
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
                "DEB_CXXFLAGS_MAINT_APPEND=-Os"
                ${TINDREL_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(_dpkg_${kind} "${_flags}")
endforeach()

set(CMAKE_CXX_FLAGS_RELEASE "${_dpkg_CPPFLAGS} ${_dpkg_CXXFLAGS} -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "${_dpkg_LDFLAGS}")
add_compile_options("$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>")
