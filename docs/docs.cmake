# The user manuals: Markdown sources under docs/, turned into KORVA.PDF (Italian) and UK_KORVA.PDF (English)
# by our own small tool on top of Qt's text document and PDF writer. The PDFs land in the build folder, the
# folder from which the program is started there, and are installed beside the program's other shared files.

qt_add_executable(make_manual ${CMAKE_CURRENT_LIST_DIR}/make_manual.cpp)
target_link_libraries(make_manual PRIVATE Qt6::Gui)
set_target_properties(make_manual PROPERTIES WIN32_EXECUTABLE OFF)
korva_warnings(make_manual)

set(korva_manual_it ${CMAKE_CURRENT_LIST_DIR}/manual_it.md)
set(korva_manual_en ${CMAKE_CURRENT_LIST_DIR}/manual_en.md)
set(korva_pdf_it ${CMAKE_BINARY_DIR}/KORVA.PDF)
set(korva_pdf_en ${CMAKE_BINARY_DIR}/UK_KORVA.PDF)

add_custom_command(
  OUTPUT ${korva_pdf_it}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:make_manual> ${korva_manual_it} ${korva_pdf_it} "Conf_KORVA - Manuale d'uso"
  DEPENDS make_manual ${korva_manual_it}
  COMMENT "Building the Italian user manual KORVA.PDF"
  VERBATIM)

add_custom_command(
  OUTPUT ${korva_pdf_en}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:make_manual> ${korva_manual_en} ${korva_pdf_en} "Conf_KORVA - User manual"
  DEPENDS make_manual ${korva_manual_en}
  COMMENT "Building the English user manual UK_KORVA.PDF"
  VERBATIM)

add_custom_target(manuals ALL DEPENDS ${korva_pdf_it} ${korva_pdf_en})

install(FILES ${korva_pdf_it} ${korva_pdf_en} DESTINATION share/conf_korva)
