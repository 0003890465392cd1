# The recorder and the player (hosts/record), on the pc alone, with build_info.cpp written by the build:
# the program's version, the build id (a digest of the game's sources) and the data files' names.
# Included from src/CMakeLists.txt.

kovrel_layer(record_host FOLDERS hosts/record USES pc lang)

set(game_source_folders platform lang records ui battlefield ballistics screens turns game settings)
set(game_sources "")
foreach(folder ${game_source_folders})
  file(GLOB found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  list(APPEND game_sources ${found})
endforeach()
list(SORT game_sources)
file(GLOB_RECURSE data_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/data/*)
# The compiled catalogues stand beside them too.
foreach(code ${KOVREL_LANGUAGES})
  list(APPEND data_files lang/${code}/kovrel.mo)
endforeach()
list(SORT data_files)
list(LENGTH data_files data_count)
list(TRANSFORM game_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE game_source_paths)

set(build_info ${CMAKE_CURRENT_BINARY_DIR}/build_info.cpp)
add_custom_command(OUTPUT ${build_info}
  COMMAND ${CMAKE_COMMAND} -DOUT=${build_info} -DVERSION=${PROJECT_VERSION}
          -DSOURCE_ROOT=${CMAKE_CURRENT_SOURCE_DIR} "-DSOURCES=${game_sources}"
          "-DDATA=${data_files}" -DDATA_COUNT=${data_count}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/hosts/record/build_id.cmake
  DEPENDS ${game_source_paths} ${CMAKE_CURRENT_SOURCE_DIR}/hosts/record/build_id.cmake
  COMMENT "Writing the build id" VERBATIM)
target_sources(kovrel_record_host PRIVATE ${build_info})
