# What a Debian package must carry beside the program: the terms in Debian's
# machine-readable copyright format, a changelog made from the version record, and the
# manual page. The copyright file and the changelog are written at configure time; the
# gzipped files are made when the tree is built.

# LICENSE in the copyright format: the text indented by one space, blank lines as " .".
function(tindrel_write_debian_copyright license_file output)
    file(READ ${license_file} text)
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    string(REGEX MATCH "Copyright \\(C\\) ([0-9]+) ([^\n]+)" _ "${text}")
    set(year ${CMAKE_MATCH_1})
    set(holder ${CMAKE_MATCH_2})
    set(name "${TINDREL_PRODUCT_NAME}-freeware")
    file(WRITE ${output}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${TINDREL_PRODUCT_NAME}
Upstream-Contact: ${TINDREL_COMPANY_NAME} <${TINDREL_CONTACT_EMAIL}>
Source: ${TINDREL_HOMEPAGE}

Files: *
Copyright: ${year} ${holder}
License: ${name}

License: ${name}
 ${text}
")
endfunction()

# The faces shipped beside the program, under their own terms (GPL-2 with the font
# exception), as one more pair of paragraphs of the copyright file.
function(tindrel_append_debian_font_copyright license_file output)
    file(READ ${license_file} text)
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    file(APPEND ${output}
"
Files: resources/fonts/*
Copyright: 2007 Red Hat, Inc.
License: GPL-2 with Font exception
Comment: Version 1.07.4, unmodified, as Debian 12 ships it in fonts-liberation
 1:1.07.4-11, whose source package holds its source. Installed in
 /usr/share/tindrel/fonts. LIBERATION is a trademark of Red Hat, Inc.

License: GPL-2 with Font exception
 ${text}
")
endfunction()

# Day names for the changelog's RFC 5322 date, from the release date alone.
function(tindrel_rfc5322_date iso_date out_var)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${iso_date}")
    set(y ${CMAKE_MATCH_1})
    math(EXPR m "${CMAKE_MATCH_2}")
    math(EXPR d "${CMAKE_MATCH_3}")
    # Sakamoto's weekday rule: 0 is Sunday.
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR i "${m} - 1")
    list(GET offsets ${i} offset)
    set(yy ${y})
    if(m LESS 3)
        math(EXPR yy "${y} - 1")
    endif()
    math(EXPR wd "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${offset} + ${d}) % 7")
    set(days Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET days ${wd} day_name)
    list(GET months ${i} month_name)
    if(d LESS 10)
        set(d "0${d}")
    endif()
    set(${out_var} "${day_name}, ${d} ${month_name} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The package's version: the release's, marked with the Debian release it is built in
# (1.0.0.0+deb12, 1.0.0.0+deb13). The packages of two releases depend on different
# libraries, so they must not share a version; the numbers order them, so that an upgrade
# of the system replaces the older release's package, and "+" puts both above the plain
# release version that came before. Elsewhere than on a numbered Debian release (testing,
# a derivative) the package keeps the plain release version.
function(tindrel_debian_package_version out_var)
    set(version "${TINDREL_RELEASE_VERSION}")
    if(EXISTS /etc/os-release)
        file(STRINGS /etc/os-release fields REGEX "^(ID|VERSION_ID)=")
        set(id "")
        set(number "")
        foreach(field IN LISTS fields)
            if(field MATCHES "^ID=\"?([^\"]*)\"?$")
                set(id "${CMAKE_MATCH_1}")
            elseif(field MATCHES "^VERSION_ID=\"?([0-9]+)\"?$")
                set(number "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        if(id STREQUAL "debian" AND NOT number STREQUAL "")
            string(APPEND version "+deb${number}")
        endif()
    endif()
    set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

function(tindrel_write_debian_changelog package version output)
    tindrel_rfc5322_date("${TINDREL_RELEASE_DATE}" date)
    file(WRITE ${output}
"${package} (${version}) unstable; urgency=low

  * Release ${TINDREL_RELEASE_VERSION} of ${TINDREL_PRODUCT_NAME}.

 -- ${TINDREL_COMPANY_NAME} <${TINDREL_CONTACT_EMAIL}>  ${date}
")
endfunction()

# gzip -9n: the best compression and no name or time stamp, as Debian wants.
function(tindrel_gzip input output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${input} ${output}
        DEPENDS ${input}
        VERBATIM)
endfunction()
