# What `cmake --install <build> [--prefix <prefix>]` puts in place (scripts/install wraps it).
#
# The programs and what they load at run time sit side by side in lib/kelvanor/ under the
# prefix: each program finds the others, the video codec module and its icon beside itself,
# and DuckDB through the run path. bin/ links the two programs a user starts by name. Images,
# fonts and icons of the window are built into the program. Every file installed is listed in
# lib/kelvanor/installed-files.txt, which scripts/install --uninstall removes again. When not
# staging into DESTDIR, the installed program then runs its after-install hook, which
# registers its file types and kelvanor:// links for the user who installs.

set(KELVANOR_PROGRAM_FOLDER lib/kelvanor)
set(kelvanor_programs kelvanor_desk kelvanor_analysis kelvanor_mcp)

set_target_properties(${kelvanor_programs} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${kelvanor_programs} RUNTIME DESTINATION ${KELVANOR_PROGRAM_FOLDER})
install(TARGETS kelvanor-media-codecs LIBRARY DESTINATION ${KELVANOR_PROGRAM_FOLDER})
install(FILES ${CMAKE_SOURCE_DIR}/third_party/duckdb-lib/libduckdb.so
  ${CMAKE_SOURCE_DIR}/cmake/desktop/kelvanor.svg DESTINATION ${KELVANOR_PROGRAM_FOLDER})

install(CODE "set(kelvanor_program_folder \"${KELVANOR_PROGRAM_FOLDER}\")")
install(CODE [[
  set(kelvanor_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  foreach(program kelvanor_desk kelvanor_mcp)
    set(link "${kelvanor_root}/bin/${program}")
    file(MAKE_DIRECTORY "${kelvanor_root}/bin")
    file(CREATE_LINK "../${kelvanor_program_folder}/${program}" "${link}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
  endforeach()

  set(listing "${kelvanor_root}/${kelvanor_program_folder}/installed-files.txt")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${listing}")
  set(installed "")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
      string(REPLACE "$ENV{DESTDIR}" "" file "${file}")
    endif()
    string(APPEND installed "${file}\n")
  endforeach()
  file(WRITE "${listing}" "${installed}")

  if("$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND "${kelvanor_root}/${kelvanor_program_folder}/kelvanor_desk"
      --after-install RESULT_VARIABLE hook_status)
    if(NOT hook_status EQUAL 0)
      message(WARNING "The program's after-install hook failed: ${hook_status}")
    endif()
  endif()
]])
