# CPack reads this once per package: the portable zip gets its own name.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "zot-update-${CPACK_PACKAGE_VERSION}-windows-portable")
endif()
