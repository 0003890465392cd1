# Refuses an #include that leaves the include folders a layer is built with: a path that climbs with
# `..` (`"../screens/shop.h"`, `"ballistics/../screens/shop.h"`) or starts at the root would reach any
# source folder, whatever the layer may include. Run by the build before each layer compiles:
#   cmake -DFOLDERS=dir;... -DSTAMP=file -P layer_includes.cmake
# It lists every such line and fails; otherwise it touches STAMP.
set(refused "")
foreach(folder ${FOLDERS})
  file(GLOB files ${folder}/*.cpp ${folder}/*.h)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
        set(path ${CMAKE_MATCH_1})
        if(path MATCHES "(^|[/\\\\])\\.\\.([/\\\\]|$)" OR path MATCHES "^[/\\\\]" OR path MATCHES "^[A-Za-z]:")
          message(NOTICE "${file}: ${line}")
          set(refused TRUE)
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "the includes above leave the layer's include folder: a layer names the "
                      "layers below it from there (no `..`, no path from the root)")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
