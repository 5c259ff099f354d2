# Desktop integration of an installed copy: the program icon in the shared icon theme, and a launcher
# entry that starts the program in the folder of the user manuals, where the Help menu looks for them.

set(korva_icon_dir share/icons/hicolor)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/korva_256.png DESTINATION ${korva_icon_dir}/256x256/apps RENAME conf_korva.png)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/korva_32.png DESTINATION ${korva_icon_dir}/32x32/apps RENAME conf_korva.png)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/korva.svg DESTINATION ${korva_icon_dir}/scalable/apps RENAME conf_korva.svg)

# The entry names the program and the manuals' folder by absolute path, so it is written at install time,
# when the chosen prefix is known (cmake --install --prefix may differ from the configured one).
install(CODE "set(korva_desktop_template \"${CMAKE_CURRENT_LIST_DIR}/conf_korva.desktop\")")
install(CODE [==[
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  # Exec takes a quoted argument: backslash, double quote, back quote and dollar are escaped inside the
  # quotes, and every backslash is doubled once more by the file's own string escaping; % is doubled.
  set(program "${prefix}/bin/conf_korva")
  string(REPLACE "\\" "\\\\\\\\" program "${program}")
  string(REPLACE "\"" "\\\\\"" program "${program}")
  string(REPLACE "`" "\\\\`" program "${program}")
  string(REPLACE "$" "\\\\$" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  set(manuals "${prefix}/share/conf_korva")
  string(REPLACE "\\" "\\\\" manuals "${manuals}")

  file(READ "${korva_desktop_template}" entry)
  string(APPEND entry "Exec=\"${program}\"\nPath=${manuals}\n")
  set(target "$ENV{DESTDIR}${prefix}/share/applications/conf_korva.desktop")
  message(STATUS "Installing: ${target}")
  file(WRITE "${target}" "${entry}")
]==])
