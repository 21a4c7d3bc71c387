# The program's version record, written once. The Windows resource script and the Linux
# desktop entry and AppStream metadata are generated from these values.
set(TINDREL_FILE_VERSION      "1,0,0,0")
set(TINDREL_PRODUCT_VERSION   "1,0,0,0")
set(TINDREL_RELEASE_VERSION   "1.0.0.0")
set(TINDREL_COMMENTS          "What will happen to your computers at the passing of the new Millennium?")
set(TINDREL_COMPANY_NAME      "Brisvane")
set(TINDREL_PRODUCT_NAME      "Tindrel")
set(TINDREL_FILE_VERSION_TEXT "1.00")
set(TINDREL_PRODUCT_VERSION_TEXT "1.00")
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
