# Writes the resource script of Tindrel.exe: the version record and the icon and logo
# from resources/. Runs at configure time; a change to the icon files reconfigures.

# The little-endian number of SIZE bytes at byte OFFSET of a hex dump.
function(_tindrel_read_le hex offset size out)
    set(value 0)
    math(EXPR last "${size} - 1")
    foreach(i RANGE ${last})
        math(EXPR pos "(${offset} + ${last} - ${i}) * 2")
        string(SUBSTRING "${hex}" ${pos} 2 byte)
        math(EXPR value "(${value} << 8) + 0x${byte}")
    endforeach()
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# VALUE as SIZE little-endian bytes, in hex.
function(_tindrel_le_hex value size out)
    set(hex "")
    foreach(i RANGE 1 ${size})
        math(EXPR byte "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
        string(SUBSTRING "${byte}" 2 -1 byte)
        string(LENGTH "${byte}" n)
        if(n EQUAL 1)
            set(byte "0${byte}")
        endif()
        string(APPEND hex "${byte}")
        math(EXPR value "${value} >> 8")
    endforeach()
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# A raw resource body: the bytes as 16-bit little-endian words, the form windres takes.
function(_tindrel_rc_words hex out)
    string(LENGTH "${hex}" n)
    math(EXPR odd "${n} % 4")
    if(NOT odd EQUAL 0)
        message(FATAL_ERROR "icon image of odd length; store it as a DIB image")
    endif()
    string(REGEX REPLACE "(..)(..)" "0x\\2\\1, " words "${hex}")
    string(REPEAT "0x[0-9a-fA-F]+, " 12 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " words "${words}")
    string(REPLACE ", \n" ",\n" words "${words}")
    string(REGEX REPLACE ",[ \n]*$" "" words "${words}")
    set(${out} "    ${words}" PARENT_SCOPE)
endfunction()

# The image of a .ico whose width is WIDTH: its 12 directory bytes (sizes, colours,
# planes, bits, length) with the planes, bits and colours read from the image itself.
function(_tindrel_ico_image ico width out_entry out_image)
    file(READ "${ico}" hex HEX)
    _tindrel_read_le("${hex}" 4 2 count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        math(EXPR entry "6 + 16 * ${i}")
        _tindrel_read_le("${hex}" ${entry} 1 w)
        if(NOT w EQUAL width)
            continue()
        endif()
        math(EXPR at "${entry} + 1")
        _tindrel_read_le("${hex}" ${at} 1 h)
        math(EXPR at "${entry} + 8")
        _tindrel_read_le("${hex}" ${at} 4 size)
        math(EXPR at "${entry} + 12")
        _tindrel_read_le("${hex}" ${at} 4 offset)
        math(EXPR start "${offset} * 2")
        math(EXPR length "${size} * 2")
        string(SUBSTRING "${hex}" ${start} ${length} image)
        math(EXPR at "${offset} + 12")
        _tindrel_read_le("${hex}" ${at} 2 planes)
        math(EXPR at "${offset} + 14")
        _tindrel_read_le("${hex}" ${at} 2 bits)
        set(colours 0)
        if(bits LESS 8)
            math(EXPR colours "1 << ${bits}")
        endif()
        _tindrel_le_hex(${w} 1 e1)
        _tindrel_le_hex(${h} 1 e2)
        _tindrel_le_hex(${colours} 1 e3)
        _tindrel_le_hex(${planes} 2 e4)
        _tindrel_le_hex(${bits} 2 e5)
        _tindrel_le_hex(${size} 4 e6)
        set(${out_entry} "${e1}${e2}${e3}00${e4}${e5}${e6}" PARENT_SCOPE)
        set(${out_image} "${image}" PARENT_SCOPE)
        return()
    endforeach()
    message(FATAL_ERROR "${ico} has no ${width}x${width} image")
endfunction()

# tindrel_write_resource_script(OUTPUT file ICON_32 ico ICON_16 ico LOGO bmp LOGO_2X bmp
#                               MANIFEST xml)
function(tindrel_write_resource_script)
    cmake_parse_arguments(ARG "" "OUTPUT;ICON_32;ICON_16;LOGO;LOGO_2X;MANIFEST" "" ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${ARG_ICON_32} ${ARG_ICON_16} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tindrel.rc.in)

    _tindrel_ico_image(${ARG_ICON_32} 32 entry32 image32)
    _tindrel_ico_image(${ARG_ICON_16} 16 entry16 image16)
    # RT_GROUP_ICON: reserved, type 1, two entries, each naming its RT_ICON by number.
    _tindrel_le_hex(30001 2 id32)
    _tindrel_le_hex(30002 2 id16)
    _tindrel_rc_words("000001000200${entry32}${id32}${entry16}${id16}" group)
    _tindrel_rc_words("${image32}" words32)
    _tindrel_rc_words("${image16}" words16)
    set(TINDREL_RC_ICONS
"TINDREL_ICON_32 3
BEGIN
${words32}
END

TINDREL_ICON_16 3
BEGIN
${words16}
END

TINDREL_ICON_GROUP 14
BEGIN
${group}
END")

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
    set(TINDREL_RC_LOGO "${ARG_LOGO}")
    set(TINDREL_RC_LOGO_2X "${ARG_LOGO_2X}")
    set(TINDREL_RC_MANIFEST "${ARG_MANIFEST}")
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tindrel.rc.in ${ARG_OUTPUT} @ONLY)
endfunction()
