# Writes the resource script of Tindrel.exe: the version record, and the icon (as
# tools/make_artwork.py writes its resources), logo and manifest from their files.

# tindrel_write_resource_script(OUTPUT file ICONS rc LOGO bmp LOGO_2X bmp MANIFEST xml)
function(tindrel_write_resource_script)
    cmake_parse_arguments(ARG "" "OUTPUT;ICONS;LOGO;LOGO_2X;MANIFEST" "" ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tindrel.rc.in)

    # LANGUAGE takes the primary and sub-language of the translation's language id.
    math(EXPR primary "${TINDREL_TRANSLATION_LANGUAGE} & 0x3FF")
    math(EXPR sub "${TINDREL_TRANSLATION_LANGUAGE} >> 10")
    set(TINDREL_RC_LANGUAGE "${primary}, ${sub}")
    # The string table's name: language and code page as eight hex digits.
    math(EXPR table "(${TINDREL_TRANSLATION_LANGUAGE} << 16) | ${TINDREL_TRANSLATION_CODEPAGE}"
         OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${table}" 2 -1 table)
    string(TOUPPER "${table}" table)
    string(LENGTH "${table}" n)
    while(n LESS 8)
        set(table "0${table}")
        math(EXPR n "${n} + 1")
    endwhile()
    set(TINDREL_RC_STRING_TABLE "${table}")
    set(TINDREL_RC_ICONS "${ARG_ICONS}")
    set(TINDREL_RC_LOGO "${ARG_LOGO}")
    set(TINDREL_RC_LOGO_2X "${ARG_LOGO_2X}")
    set(TINDREL_RC_MANIFEST "${ARG_MANIFEST}")
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tindrel.rc.in ${ARG_OUTPUT} @ONLY)
endfunction()
