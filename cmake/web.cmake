# The game on a web page: one folder, site/ in the build folder, that holds the page, its script, the
# WebAssembly and the game's data, for any web server to host. Built from the same sources as the
# desktop game, with the layers the game needs and the web host (no Xlib, no script host):
#   cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release \
#     -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake

set(KOVREL_SITE_DIR ${CMAKE_BINARY_DIR}/site)

# em++ runs node scripts that need the acorn module from Debian's node module folder.
# The compiler cache, where there is one, wraps the compiler em++ calls (CMakeLists.txt).
set(kovrel_node_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
if(KOVREL_COMPILER_CACHE)
  list(APPEND kovrel_node_env EM_COMPILER_WRAPPER=${KOVREL_COMPILER_CACHE} ${kovrel_compiler_cache_env})
endif()
set(CMAKE_CXX_COMPILER_LAUNCHER ${kovrel_node_env})
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# The program ends by throwing to main. This emscripten's own exceptions go with ASYNCIFY, which runs
# the game's blocking loops; WebAssembly exceptions do not.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The catalogues of the other languages, laid out as in the desktop game folder.
include(cmake/catalogues.cmake)
set(kovrel_web_catalogues ${CMAKE_BINARY_DIR}/catalogues)
kovrel_compile_catalogues(web_catalogues ${kovrel_web_catalogues})

# Small code: the page's load time is mostly its download, and the game asks little of the processor.
# (-Oz makes a larger page here: binaryen's merged functions call their callees indirectly, so more
# of them are instrumented for the sleeps.)
string(REPLACE "-O3" "-Os" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")

add_subdirectory(src)
# At -Os this compiler inlines only what is declared inline (-fno-inline-functions), not even an
# array's operator[]: the loops over every pixel of a frame called functions for each pixel, and the
# first frame took 10 ms to compose. Those files inline (the page grows by 0.4 KB).
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/platform/video.cpp ${CMAKE_SOURCE_DIR}/src/platform/screen_output.cpp
  ${CMAKE_SOURCE_DIR}/src/hosts/web/web_host.cpp
  DIRECTORY ${CMAKE_SOURCE_DIR}/src PROPERTIES COMPILE_OPTIONS -finline-functions)

set(kovrel_web_link_options
  -sMODULARIZE -sEXPORT_NAME=KovrelModule -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH -sMALLOC=emmalloc
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,ccall
  # What stands beside the desktop program, as the program's current directory (web_main.cpp), with
  # the compiled catalogues.
  --preload-file ${CMAKE_SOURCE_DIR}/data@/kovrel)
foreach(code ${KOVREL_LANGUAGES})
  set(mo ${kovrel_web_catalogues}/lang/${code}/kovrel.mo)
  list(APPEND kovrel_web_link_options "SHELL:--preload-file ${mo}@/kovrel/lang/${code}/kovrel.mo")
endforeach()

# The program once more without Asyncify and with its functions' names: its call graph gives the
# functions that the page's sleeps go through, which alone Asyncify instruments
# (cmake/sleeping_functions.py).
add_executable(kovrel_web_calls ${CMAKE_SOURCE_DIR}/src/web_main.cpp)
target_link_libraries(kovrel_web_calls PRIVATE kovrel_settings kovrel_titles kovrel_web_program)
set_target_properties(kovrel_web_calls PROPERTIES OUTPUT_NAME kovrel SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/calls)
target_link_options(kovrel_web_calls PRIVATE ${kovrel_web_link_options} --profiling-funcs)
add_dependencies(kovrel_web_calls web_catalogues)
set(kovrel_sleeping_imports ${CMAKE_SOURCE_DIR}/src/hosts/web/page.cpp)
set(kovrel_sleeping_list ${CMAKE_BINARY_DIR}/sleeping_functions.txt)
add_custom_command(OUTPUT ${kovrel_sleeping_list}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/sleeping_functions.py --output ${kovrel_sleeping_list}
          $<TARGET_FILE_DIR:kovrel_web_calls>/kovrel.wasm ${kovrel_sleeping_imports}
  DEPENDS kovrel_web_calls ${CMAKE_SOURCE_DIR}/cmake/sleeping_functions.py ${kovrel_sleeping_imports}
  COMMENT "Listing the functions the page's sleeps go through" VERBATIM)
add_custom_target(web_sleeping_functions DEPENDS ${kovrel_sleeping_list})

add_executable(kovrel_web ${CMAKE_SOURCE_DIR}/src/web_main.cpp)
target_link_libraries(kovrel_web PRIVATE kovrel_settings kovrel_titles kovrel_web_program)
set_target_properties(kovrel_web PROPERTIES OUTPUT_NAME kovrel SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${KOVREL_SITE_DIR})
target_link_options(kovrel_web PRIVATE ${kovrel_web_link_options}
  # The game's loops sleep in the browser at the host's waits; deep menus need a larger saved stack.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_ONLY=@${kovrel_sleeping_list}
  # The names, for the check below; taken out after it.
  --profiling-funcs)
# A page whose every function that was not instrumented traps if a sleep goes through it: for playing
# the browser tests on (-DKOVREL_WEB_CHECK_SLEEPS=ON), never for serving (it is a tenth larger).
option(KOVREL_WEB_CHECK_SLEEPS "Trap where a sleep goes through a function Asyncify left alone" OFF)
if(KOVREL_WEB_CHECK_SLEEPS)
  target_link_options(kovrel_web PRIVATE -sBINARYEN_EXTRA_PASSES=--pass-arg=asyncify-asserts)
endif()
# A function that can sleep and was not instrumented would break the page at its first sleep there:
# the build stops instead.
add_custom_command(TARGET kovrel_web POST_BUILD
  COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/sleeping_functions.py --check ${kovrel_sleeping_list}
          $<TARGET_FILE_DIR:kovrel_web>/kovrel.wasm ${kovrel_sleeping_imports}
  COMMAND wasm-opt --strip-debug $<TARGET_FILE_DIR:kovrel_web>/kovrel.wasm
          -o $<TARGET_FILE_DIR:kovrel_web>/kovrel.wasm
  # Written by the link beside kovrel.js: named, so that what is made from them (their gzipped
  # copies) can be built in a fresh build folder.
  BYPRODUCTS ${KOVREL_SITE_DIR}/kovrel.wasm ${KOVREL_SITE_DIR}/kovrel.data
  VERBATIM)
file(GLOB_RECURSE kovrel_data_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
set(kovrel_catalogue_files "")
set(kovrel_page_catalogues "")
foreach(code ${KOVREL_LANGUAGES})
  set(mo ${kovrel_web_catalogues}/lang/${code}/kovrel.mo)
  list(APPEND kovrel_catalogue_files ${mo})
  list(APPEND kovrel_page_catalogues ${code}=${mo})
endforeach()
set_property(TARGET kovrel_web APPEND PROPERTY LINK_DEPENDS ${kovrel_data_files} ${kovrel_catalogue_files}
  ${kovrel_sleeping_list})
add_dependencies(kovrel_web web_catalogues web_sleeping_functions)

# The page beside the program: its files, its manifest and the icons a home screen shows; its script
# after its texts in every language (web/page_texts.mjs).
add_custom_command(OUTPUT ${KOVREL_SITE_DIR}/page.js
  COMMAND node ${CMAKE_SOURCE_DIR}/web/page_texts.mjs page ${KOVREL_SITE_DIR}/page.js
          ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/web/index.html ${kovrel_page_catalogues}
  DEPENDS ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page_texts.mjs
          ${kovrel_catalogue_files}
  COMMENT "Writing the page's script with its texts" VERBATIM)
set(kovrel_page_outputs ${KOVREL_SITE_DIR}/page.js)
set(kovrel_page_files index.html page.css manifest.webmanifest)
foreach(file ${kovrel_page_files})
  add_custom_command(OUTPUT ${KOVREL_SITE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${KOVREL_SITE_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
  list(APPEND kovrel_page_outputs ${KOVREL_SITE_DIR}/${file})
endforeach()
foreach(size 192 512)
  add_custom_command(OUTPUT ${KOVREL_SITE_DIR}/icon-${size}.png
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/icons/kovrel-${size}.png
            ${KOVREL_SITE_DIR}/icon-${size}.png
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/icons/kovrel-${size}.png)
  list(APPEND kovrel_page_outputs ${KOVREL_SITE_DIR}/icon-${size}.png)
  list(APPEND kovrel_page_files icon-${size}.png)
endforeach()

# The service worker that keeps the site for offline play: written after every other file of the
# site, with their digest (cmake/service_worker.cmake).
set(kovrel_site_files page.js ${kovrel_page_files} kovrel.js kovrel.wasm kovrel.data)
add_custom_command(OUTPUT ${KOVREL_SITE_DIR}/service-worker.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${KOVREL_SITE_DIR} -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/service-worker.js
          "-DFILES=${kovrel_site_files}" -P ${CMAKE_SOURCE_DIR}/cmake/service_worker.cmake
  DEPENDS ${kovrel_page_outputs} $<TARGET_FILE:kovrel_web> ${CMAKE_SOURCE_DIR}/web/service-worker.js
          ${CMAKE_SOURCE_DIR}/cmake/service_worker.cmake
  VERBATIM)
# The larger files beside themselves gzipped, which the page's servers send a browser that takes them
# (web/serve.mjs, the relay): the first visit downloads a third of the bytes.
set(kovrel_site_gzipped "")
foreach(file index.html page.css page.js kovrel.js kovrel.wasm kovrel.data)
  add_custom_command(OUTPUT ${KOVREL_SITE_DIR}/${file}.gz
    COMMAND gzip -9 -n -k -f ${KOVREL_SITE_DIR}/${file}
    # gzip gives the copy its file's time: newer, so that the next build sees it done.
    COMMAND ${CMAKE_COMMAND} -E touch ${KOVREL_SITE_DIR}/${file}.gz
    DEPENDS ${KOVREL_SITE_DIR}/${file}
    VERBATIM)
  list(APPEND kovrel_site_gzipped ${KOVREL_SITE_DIR}/${file}.gz)
endforeach()
add_custom_target(web_page ALL DEPENDS ${kovrel_page_outputs} ${KOVREL_SITE_DIR}/service-worker.js
  ${kovrel_site_gzipped})
add_dependencies(web_page kovrel_web)
