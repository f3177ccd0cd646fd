# A download for Windows users: one folder holding the program, a README
# written for them, the licence and the manual as plain text, each text with
# CR LF line ends and a name that Windows opens.
set(windows ${CMAKE_CURRENT_LIST_DIR})
find_program(QUIL_GROFF groff REQUIRED)
math(EXPR QUIL_WINDOWS_WIDTH "${CMAKE_SIZEOF_VOID_P} * 8")
configure_file(${windows}/README.txt.in README.lf @ONLY)
add_custom_command(OUTPUT quendorpelmavistrok.lf
  COMMAND ${QUIL_GROFF} -man -Tascii -P-cbou ${PROJECT_SOURCE_DIR}/doc/quendorpelmavistrok.1
          > quendorpelmavistrok.lf
  DEPENDS doc/quendorpelmavistrok.1 VERBATIM)
set(texts)
foreach(text README:${PROJECT_BINARY_DIR}/README.lf LICENSE:${PROJECT_SOURCE_DIR}/LICENSE
             quendorpelmavistrok:${PROJECT_BINARY_DIR}/quendorpelmavistrok.lf)
  string(REGEX MATCH "^([^:]+):(.*)$" text ${text})
  set(out ${PROJECT_BINARY_DIR}/${CMAKE_MATCH_1}.txt)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_MATCH_2} -DOUT=${out} -P ${windows}/crlf.cmake
    DEPENDS ${CMAKE_MATCH_2} ${windows}/crlf.cmake VERBATIM)
  list(APPEND texts ${out})
endforeach()
add_custom_target(manual ALL DEPENDS ${texts})
install(TARGETS quendorpelmavistrok RUNTIME DESTINATION .)
install(FILES ${texts} DESTINATION .)
set(CPACK_GENERATOR ZIP)
