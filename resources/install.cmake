# Desktop integration of an installed copy: the program icon in the shared icon theme, in the sizes that
# menus, panels, task switchers and file managers ask for, and a launcher entry for the program.

set(korva_icon_dir share/icons/hicolor)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/korva_256.png DESTINATION ${korva_icon_dir}/256x256/apps RENAME conf_korva.png)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/korva_32.png DESTINATION ${korva_icon_dir}/32x32/apps RENAME conf_korva.png)
foreach(size 16 22 24 48 64 128)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/korva_${size}.png DESTINATION ${korva_icon_dir}/${size}x${size}/apps
          RENAME conf_korva.png)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/korva.svg DESTINATION ${korva_icon_dir}/scalable/apps RENAME conf_korva.svg)

# The entry names the program by absolute path, so it is written at install time, when the chosen prefix
# is known (cmake --install --prefix may differ from the configured one). It sets no working folder: the
# Help menu finds the manuals in the installed documents folder itself, and the file dialogs start where
# the user is.
install(CODE "set(korva_desktop_template \"${CMAKE_CURRENT_LIST_DIR}/conf_korva.desktop\")")
install(CODE [==[
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  # A path of plain characters stands as it is. Any other is quoted: backslash, double quote, back quote
  # and dollar are escaped inside the quotes, and every backslash is doubled once more by the file's own
  # string escaping; % is doubled.
  set(program "${prefix}/bin/conf_korva")
  if(NOT program MATCHES "^[A-Za-z0-9/._+-]+$")
    string(REPLACE "\\" "\\\\\\\\" program "${program}")
    string(REPLACE "\"" "\\\\\"" program "${program}")
    string(REPLACE "`" "\\\\`" program "${program}")
    string(REPLACE "$" "\\\\$" program "${program}")
    string(REPLACE "%" "%%" program "${program}")
    set(program "\"${program}\"")
  endif()

  file(READ "${korva_desktop_template}" entry)
  string(APPEND entry "Exec=${program}\n")
  set(target "$ENV{DESTDIR}${prefix}/share/applications/conf_korva.desktop")
  message(STATUS "Installing: ${target}")
  file(WRITE "${target}" "${entry}")
]==])

# Shell completion of korva-cli and korva-sim, in the folder from which bash-completion loads a command's
# completion the first time that command is completed.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/korva-cli ${CMAKE_CURRENT_LIST_DIR}/completion/korva-sim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
