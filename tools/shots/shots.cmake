# korva_shots: pictures of every window in both languages and a korva-cli session, made from the program
# itself against simulated devices, for the manuals and the README. Its scenes live in a library that a
# test suite links too.
file(GLOB shots_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
list(FILTER shots_sources EXCLUDE REGEX ".*/main\\.cpp$")
qt_add_library(korva_shots_core STATIC ${shots_sources})
target_link_libraries(korva_shots_core PUBLIC korva_app_gui)
korva_warnings(korva_shots_core)

qt_add_executable(korva_shots ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
set_target_properties(korva_shots PROPERTIES WIN32_EXECUTABLE OFF)
target_link_libraries(korva_shots PRIVATE korva_shots_core)
target_compile_definitions(korva_shots PRIVATE
  KORVA_SIM_PATH="$<TARGET_FILE:korva-sim>" KORVA_CLI_PATH="$<TARGET_FILE:korva-cli>")
add_dependencies(korva_shots korva-sim korva-cli)
korva_warnings(korva_shots)
