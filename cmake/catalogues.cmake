# The catalogues of the languages beside French: po/CODE.po, compiled by msgfmt into
# lang/CODE/kovrel.mo of a game folder, where the program reads them. Adding a language is adding its
# po file (and, if it has them, its own copies of the help files in data/lang/CODE/).
#   kovrel_compile_catalogues(TARGET FOLDER) makes TARGET write every catalogue under FOLDER.
find_program(KOVREL_MSGFMT msgfmt REQUIRED)

file(GLOB KOVREL_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(KOVREL_LANGUAGES "")
foreach(po ${KOVREL_PO_FILES})
  get_filename_component(code ${po} NAME_WE)
  list(APPEND KOVREL_LANGUAGES ${code})
endforeach()

function(kovrel_compile_catalogues target folder)
  set(outputs "")
  foreach(code ${KOVREL_LANGUAGES})
    set(mo ${folder}/lang/${code}/kovrel.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/lang/${code}
      COMMAND ${KOVREL_MSGFMT} --check -o ${mo} ${CMAKE_SOURCE_DIR}/po/${code}.po
      DEPENDS ${CMAKE_SOURCE_DIR}/po/${code}.po
      COMMENT "Compiling the ${code} catalogue" VERBATIM)
    list(APPEND outputs ${mo})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
