# Windows programs carry their version as a resource, made from the project's
# version, so that nothing else has to be kept in step with it.
set(ZOT_COMPANY "Tessarin")
set(ZOT_PRODUCT_NAME "ZOT WiFi-Q8R Firmware Update")
set(ZOT_COPYRIGHT "Copyright (c) 2026 Tessarin. All rights reserved.")

# zot_version_resource(TARGET DESCRIPTION): TARGET's executable is TARGET.exe.
function(zot_version_resource target description)
  set(ZOT_PROGRAM ${target})
  set(ZOT_FILE_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
