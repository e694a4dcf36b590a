# What `cmake --install` puts beside the programs, and how `cpack` packs
# it: a Debian package on Linux (the licence in its copyright file), a zip
# for Windows with the programs, the README and the licence at its top.

# The topic files the README points to, in the order of its list.
set(CONV_DOCS reference palettes wayback editors posix robustness performance installing windows development)
list(TRANSFORM CONV_DOCS PREPEND ${CMAKE_SOURCE_DIR}/docs/)
list(TRANSFORM CONV_DOCS APPEND .md)
set(CPACK_PACKAGE_NAME nolvarconv)
set(CPACK_PACKAGE_VENDOR "nolvarconv maintainers")
set(CPACK_PACKAGE_CONTACT "nolvarconv maintainers <maintainers@nolvarconv.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converters of palettized asset bitmaps to indexed PNG files")
set(CPACK_PACKAGE_DESCRIPTION "fontconv, pictconv and packconv walk a directory tree and turn the
palettized 8-bit bitmaps of font files (*.pft), single-bitmap files (*.bmp)
and bitmap array files (*.pba) into indexed-colour PNG files next to them,
with the colours of 19 built-in palette sets. palconv writes those palettes
out as GIMP palettes (.gpl), JASC palettes (.pal), Adobe colour tables
(.act), PNG pictures (.png) and hex lists (.hex), and the converters take
the colours of palette files the user brings in any of these formats (and
RIFF palettes, .pal); palconv sets names the palette sets a tree of asset
files was made for. pngback puts edited PNGs back into the asset files
they were converted from.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # A Windows tree builds only the programs; installing them must not build
  # everything else first.
  set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

  # The README and the licence as .txt files: Windows readers open a .txt in
  # their editor, and Notepad of old wants CR LF.  README.txt carries the
  # topic files of docs/ after the README, so the zip holds all of it.
  foreach(source README.md LICENSE)
    get_filename_component(name ${source} NAME_WE)
    set(txt ${CMAKE_BINARY_DIR}/${name}.txt)
    set(parts ${CMAKE_SOURCE_DIR}/${source})
    if(source STREQUAL README.md)
      list(APPEND parts ${CONV_DOCS})
    endif()
    set(text "")
    foreach(part ${parts})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${part})
      file(READ ${part} parttext)
      if(NOT text STREQUAL "")
        string(APPEND text "\n")
      endif()
      string(APPEND text "${parttext}")
    endforeach()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${txt} "${text}")
    install(FILES ${txt} DESTINATION .)
  endforeach()

  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  # The documents as Debian keeps them: the changelog and every document
  # over 4 KiB compressed, without name or time; the copyright file plain.
  # A document's size is looked at when the tree is configured, and a change
  # of it configures the tree again.
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install_gzipped(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_INSTALL_DOCDIR})
  function(install_document source destination)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(SIZE ${source} size)
    if(size GREATER 4096)
      install_gzipped(${source} ${destination})
    else()
      install(FILES ${source} DESTINATION ${destination})
    endif()
  endfunction()
  install_document(${CMAKE_SOURCE_DIR}/README.md ${CMAKE_INSTALL_DOCDIR})
  foreach(doc ${CONV_DOCS})
    install_document(${doc} ${CMAKE_INSTALL_DOCDIR}/docs)
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies (libpng, zlib, the C and C++ runtimes) are read off the
  # programs by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
