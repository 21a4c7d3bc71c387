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
