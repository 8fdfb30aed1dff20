# Installs xboard's engine entries (qchess_xboard_entries, files) into
# qchess_xboard_dir, which Debian's xboard reads whatever the prefix. Where
# that cannot be written (an install without root), they go under the prefix
# instead, and the line printed says how to put them where xboard looks.
set(dir "${qchess_xboard_dir}")
if(NOT IS_ABSOLUTE "${dir}")
  set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
endif()
set(fallback "${CMAKE_INSTALL_PREFIX}/share/games/plugins/xboard")
execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "$ENV{DESTDIR}${dir}"
                RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
set(probe "$ENV{DESTDIR}${dir}/.qchess-install-probe")
execute_process(COMMAND "${CMAKE_COMMAND}" -E touch "${probe}"
                RESULT_VARIABLE writable OUTPUT_QUIET ERROR_QUIET)
file(REMOVE "${probe}")
if(made EQUAL 0 AND writable EQUAL 0)
  file(INSTALL ${qchess_xboard_entries} DESTINATION "${dir}")
else()
  file(INSTALL ${qchess_xboard_entries} DESTINATION "${fallback}")
  message(STATUS "${dir} cannot be written: xboard lists qchess once the entries are there, e.g. as root: cp ${fallback}/*.eng ${dir}/")
endif()
