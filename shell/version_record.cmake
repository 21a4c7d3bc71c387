# The program's version record. The Windows resource script and the Linux desktop entry
# and AppStream metadata are generated from these values; the version itself is the one in
# project() (CMakeLists.txt), in the forms each of them writes.
set(TINDREL_RELEASE_VERSION   "${PROJECT_VERSION}")
set(TINDREL_FILE_VERSION
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
set(TINDREL_PRODUCT_VERSION   "${TINDREL_FILE_VERSION}")
# The version as the About box and Explorer show it: major, then the minor in two digits.
if(PROJECT_VERSION_MINOR LESS 10)
    set(_minor "0${PROJECT_VERSION_MINOR}")
else()
    set(_minor "${PROJECT_VERSION_MINOR}")
endif()
set(TINDREL_COMMENTS          "What will happen to your computers at the passing of the new Millennium?")
set(TINDREL_COMPANY_NAME      "Brisvane")
set(TINDREL_PRODUCT_NAME      "Tindrel")
set(TINDREL_FILE_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${_minor}")
set(TINDREL_PRODUCT_VERSION_TEXT "${TINDREL_FILE_VERSION_TEXT}")
set(TINDREL_INTERNAL_NAME     "Tindrel")
set(TINDREL_ORIGINAL_FILENAME "Tindrel.exe")
set(TINDREL_APP_ID            "example.brisvane.Tindrel")

# What the Linux desktop entry, AppStream metadata and Debian package add to the record.
set(TINDREL_SUMMARY           "Counts down to the year 2000")
set(TINDREL_RELEASE_DATE      "1998-12-01")
set(TINDREL_HOMEPAGE          "https://www.brisvane.example/")
set(TINDREL_CONTACT_EMAIL     "clock@brisvane.example")
set(TINDREL_PROJECT_LICENSE   "LicenseRef-proprietary")

# The rest of the Windows version record: flags, target system, file type and the one
# translation (language, code page); the string table is named after the translation.
set(TINDREL_FILE_FLAGS_MASK   "0")
set(TINDREL_FILE_FLAGS        "0")
set(TINDREL_FILE_OS           "VOS__WINDOWS32")
set(TINDREL_FILE_TYPE         "VFT_APP")
set(TINDREL_FILE_SUBTYPE      "0")
set(TINDREL_TRANSLATION_LANGUAGE "0x0409")
set(TINDREL_TRANSLATION_CODEPAGE "0x04B0")
