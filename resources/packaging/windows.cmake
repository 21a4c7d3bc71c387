# The Windows download: `cmake --build --preset win32 --target package` makes
# Tindrel-<version>-win32.zip with the program, its terms and a short read-me, in
# Windows line ends, and nothing else.

set(TINDREL_WINDOWS_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/windows)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${TINDREL_WINDOWS_DOC_DIR}/LICENSE.txt
    NEWLINE_STYLE CRLF)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in
    ${TINDREL_WINDOWS_DOC_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS Tindrel RUNTIME DESTINATION .)
install(FILES ${TINDREL_WINDOWS_DOC_DIR}/LICENSE.txt ${TINDREL_WINDOWS_DOC_DIR}/README.txt
    DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(TINDREL_WINDOWS_ARCH win32)
else()
    set(TINDREL_WINDOWS_ARCH win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${TINDREL_PRODUCT_NAME})
set(CPACK_PACKAGE_VERSION ${TINDREL_RELEASE_VERSION})
set(TINDREL_WINDOWS_ZIP ${TINDREL_PRODUCT_NAME}-${TINDREL_RELEASE_VERSION}-${TINDREL_WINDOWS_ARCH})
set(CPACK_PACKAGE_FILE_NAME ${TINDREL_WINDOWS_ZIP})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES OFF)  # the release link already strips; the file ships as checked
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PROJECT_CONFIG_FILE ${TINDREL_CPACK_SOURCE_DATE})
include(CPack)

if(BUILD_TESTING)
    find_program(TINDREL_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    add_test(NAME resources.windows_download
        COMMAND ${TINDREL_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/packaging/check_zip.py
                ${CMAKE_BINARY_DIR} $<TARGET_FILE:Tindrel> ${PROJECT_SOURCE_DIR}/LICENSE
                ${TINDREL_WINDOWS_ZIP}.zip)
    set_tests_properties(resources.windows_download PROPERTIES
        LABELS resources ENVIRONMENT "CPACK=${CMAKE_CPACK_COMMAND};PYTHONDONTWRITEBYTECODE=1")
endif()
