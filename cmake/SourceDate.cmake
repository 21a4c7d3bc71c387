# The time a release build writes wherever a tool stores one (file times in the packages,
# the Windows header's time stamp), so that two builds of one commit give the same bytes:
# SOURCE_DATE_EPOCH when the builder sets it, otherwise the release date of the version
# record, midnight UTC.

# ISO date (YYYY-MM-DD) -> seconds since 1970-01-01 UTC.
function(tindrel_epoch_of_date iso out)
    if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        message(FATAL_ERROR "not a date: ${iso}")
    endif()
    math(EXPR y "${CMAKE_MATCH_1}")
    math(EXPR m "${CMAKE_MATCH_2}")
    math(EXPR d "${CMAKE_MATCH_3}")
    # Days in whole Gregorian years counted from March, so that a leap day ends its year.
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR m "${m} + 9")
    else()
        math(EXPR m "${m} - 3")
    endif()
    math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${d} - 1 - 719468")
    math(EXPR seconds "${days} * 86400")
    set(${out} ${seconds} PARENT_SCOPE)
endfunction()

tindrel_epoch_of_date("${TINDREL_RELEASE_DATE}" TINDREL_RELEASE_EPOCH)

# Runs a build step with SOURCE_DATE_EPOCH set to the release date unless the caller set it:
# a launcher for the link of a program whose linker stamps the time (GNU ld for Windows).
set(TINDREL_WITH_SOURCE_DATE sh ${CMAKE_CURRENT_LIST_DIR}/with-source-date.sh ${TINDREL_RELEASE_EPOCH})

# A CPack project file that does the same for `cpack` and the package target, whose archives
# (the .deb's ar and tar members and gzip headers, the zip's entries) take their times from it.
# A zip entry also holds the time as a local date, so that is the date in UTC, not the
# builder's zone.
set(TINDREL_CPACK_SOURCE_DATE ${CMAKE_BINARY_DIR}/CPackSourceDate.cmake)
file(WRITE ${TINDREL_CPACK_SOURCE_DATE}
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR \"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\")
    set(ENV{SOURCE_DATE_EPOCH} ${TINDREL_RELEASE_EPOCH})
endif()
set(ENV{TZ} UTC0)
")
