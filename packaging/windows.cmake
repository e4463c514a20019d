# The zip for Windows sysops (cpack -G ZIP in a Windows build): one folder
# moonflip-VERSION-win64 (or -win32) that holds the four programs and mftry, the sysop's trial
# with a telnet caller, the sysop's guide (its Windows section first) and the licence as Windows
# text files (CR LF), and door\, the shipped files from which a door directory is made, byte for
# byte as the door reads them. Its components are installed for the zip alone; `cmake
# --install` of a Windows build keeps the layout of every build.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(MOONFLIP_WINDOWS_VARIANT win64)
else()
  set(MOONFLIP_WINDOWS_VARIANT win32)
endif()

set(WINDOWS_DOCS_DIR ${CMAKE_BINARY_DIR}/windows-docs)
set(WINDOWS_DOCS)
foreach(doc "docs/sysop-guide.md;sysop-guide.txt;windows-guide" "LICENSE;LICENSE.txt;crlf")
  list(GET doc 0 source)
  list(GET doc 1 name)
  list(GET doc 2 script)
  add_custom_command(OUTPUT ${WINDOWS_DOCS_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/${source}
            -DTARGET=${WINDOWS_DOCS_DIR}/${name} -P ${CMAKE_SOURCE_DIR}/packaging/${script}.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/packaging/${script}.cmake VERBATIM
    COMMENT "Writing ${name} with CR LF line ends")
  list(APPEND WINDOWS_DOCS ${WINDOWS_DOCS_DIR}/${name})
endforeach()
add_custom_target(windows_docs ALL DEPENDS ${WINDOWS_DOCS})

install(TARGETS moonflip mfconfig mfconvert mfmonitor mftry RUNTIME DESTINATION .
        COMPONENT windows_programs EXCLUDE_FROM_ALL)
install(FILES ${SHIPPED_SCREENS} DESTINATION door COMPONENT windows_files EXCLUDE_FROM_ALL)
install(FILES ${WINDOWS_DOCS} DESTINATION . COMPONENT windows_files EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME moonflip-${PROJECT_VERSION}-${MOONFLIP_WINDOWS_VARIANT})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows_programs windows_files)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGING_INSTALL_PREFIX "")
set(CPACK_STRIP_FILES ON)
