# The user manuals: Markdown sources under docs/, turned into KORVA.PDF (Italian) and UK_KORVA.PDF (English)
# by our own small tool on top of Qt's text document and PDF writer. The PDFs land in the build folder, the
# folder from which the program is started there, and are installed beside the program's other shared files.
# Their pictures of the windows and their korva-cli session are made at each build by korva_shots from the
# program itself, so they always show the windows as they are; the build fails when one cannot be made.

qt_add_executable(make_manual ${CMAKE_CURRENT_LIST_DIR}/make_manual.cpp)
target_link_libraries(make_manual PRIVATE Qt6::Gui)
set_target_properties(make_manual PROPERTIES WIN32_EXECUTABLE OFF)
korva_warnings(make_manual)

include(${CMAKE_CURRENT_LIST_DIR}/../tools/shots/shots.cmake)

# The sanitizer build runs these tools too: Qt's own leaks are suppressed there as in the tests.
set(korva_tool_env QT_QPA_PLATFORM=offscreen
    LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/lsan.supp:print_suppressions=0)
set(korva_generated ${CMAKE_BINARY_DIR}/manual_pictures)
set(korva_generated_stamp ${korva_generated}/made.stamp)
add_custom_command(
  OUTPUT ${korva_generated_stamp}
  COMMAND ${CMAKE_COMMAND} -E env ${korva_tool_env} $<TARGET_FILE:korva_shots> ${korva_generated}
  COMMAND ${CMAKE_COMMAND} -E touch ${korva_generated_stamp}
  DEPENDS korva_shots korva-sim korva-cli
  COMMENT "Making the pictures of the windows and the korva-cli session for the manuals"
  VERBATIM)
add_custom_target(manual_pictures DEPENDS ${korva_generated_stamp})

set(korva_manual_it ${CMAKE_CURRENT_LIST_DIR}/manual_it.md)
set(korva_manual_en ${CMAKE_CURRENT_LIST_DIR}/manual_en.md)
set(korva_pdf_it ${CMAKE_BINARY_DIR}/KORVA.PDF)
set(korva_pdf_en ${CMAKE_BINARY_DIR}/UK_KORVA.PDF)

add_custom_command(
  OUTPUT ${korva_pdf_it}
  COMMAND ${CMAKE_COMMAND} -E env ${korva_tool_env}
          $<TARGET_FILE:make_manual> ${korva_manual_it} ${korva_pdf_it} "Conf_KORVA - Manuale d'uso"
          ${korva_generated}
  DEPENDS make_manual ${korva_manual_it} ${korva_generated_stamp}
  COMMENT "Building the Italian user manual KORVA.PDF"
  VERBATIM)

add_custom_command(
  OUTPUT ${korva_pdf_en}
  COMMAND ${CMAKE_COMMAND} -E env ${korva_tool_env}
          $<TARGET_FILE:make_manual> ${korva_manual_en} ${korva_pdf_en} "Conf_KORVA - User manual"
          ${korva_generated}
  DEPENDS make_manual ${korva_manual_en} ${korva_generated_stamp}
  COMMENT "Building the English user manual UK_KORVA.PDF"
  VERBATIM)

add_custom_target(manuals ALL DEPENDS ${korva_pdf_it} ${korva_pdf_en})

install(FILES ${korva_pdf_it} ${korva_pdf_en} DESTINATION ${CMAKE_INSTALL_DATADIR}/conf_korva)

# Manual pages of the three programs, compressed as the system's man reader expects them.
set(korva_man_pages)
foreach(page conf_korva korva-cli korva-sim)
  set(page_source ${CMAKE_CURRENT_LIST_DIR}/${page}.1)
  set(page_copy ${CMAKE_BINARY_DIR}/man/${page}.1)
  add_custom_command(
    OUTPUT ${page_copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${page_source} ${page_copy}
    COMMAND gzip -9nf ${page_copy}
    DEPENDS ${page_source}
    COMMENT "Compressing the manual page ${page}.1"
    VERBATIM)
  list(APPEND korva_man_pages ${page_copy}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${korva_man_pages})
install(FILES ${korva_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A manual whose picture is missing is not made: make_manual names the picture and fails.
file(WRITE ${CMAKE_BINARY_DIR}/missing_picture.md "# A manual\n\n![A window](window.png)\n\n*Figure 1*\n")
add_test(NAME make_manual_refuses_a_missing_picture
  COMMAND ${CMAKE_COMMAND} -E env ${korva_tool_env}
          $<TARGET_FILE:make_manual> ${CMAKE_BINARY_DIR}/missing_picture.md ${CMAKE_BINARY_DIR}/missing_picture.pdf
          "missing picture" ${CMAKE_BINARY_DIR}/no_pictures_here)
set_tests_properties(make_manual_refuses_a_missing_picture PROPERTIES
  PASS_REGULAR_EXPRESSION "make_manual: cannot read the picture [^\n]*/no_pictures_here/window\\.png")
