# Renders one manual page with every groff warning on, for the printer and
# for the terminal (as man shows it); any warning or error fails.
#   cmake -DGROFF=<groff> -DPAGE=<page.1> -P render.cmake
foreach(device ps utf8)
  execute_process(COMMAND ${GROFF} -man -ww -z -T${device} ${PAGE}
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${PAGE} (-T${device}), status ${status}:\n${errors}")
  endif()
endforeach()
