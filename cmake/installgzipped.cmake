# install_gzipped(SOURCE DESTINATION): installs SOURCE compressed as
# DESTINATION/<its name>.gz, as Debian keeps manual pages and changelogs
# (gzip -9 -n: no name or time, so the file depends on SOURCE alone).  The
# compressing is done by the install itself, so `cmake --install` needs
# nothing built but the programs.
function(install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/gzipped)
  set(gz ${folder}/${name}.gz)
  install(CODE "
    file(MAKE_DIRECTORY \"${folder}\")
    execute_process(COMMAND gzip -9 -n -c \"${source}\" OUTPUT_FILE \"${gz}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"gzip could not compress ${source}: \${status}\")
    endif()")
  install(FILES ${gz} DESTINATION ${destination})
endfunction()
