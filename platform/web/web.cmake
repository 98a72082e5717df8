# The program as a web page, built with emscripten (emcmake cmake). Into the build folder go
# the page (index.html, page.js, icon.svg), the program (balls.js, balls.wasm) and the driver
# file (EGAVGA.DRV, which the page puts in the current folder of each run's virtual file
# system); balls.js.symbols names the functions of balls.wasm. site/ is the folder to publish:
# the same page and files alone, each file named by a digest of its content (publish.py).
option(BALLS_WEB_FAULT_PAGES
  "Also build pages whose driver file is missing or damaged, under faults/" OFF)

set(WEB_DIR ${CMAKE_SOURCE_DIR}/platform/web)

add_library(platform_web OBJECT platform/web/display.cpp platform/web/console.cpp)
target_link_libraries(platform_web PUBLIC picture page_fit cp1251 console_rules keys)

add_executable(balls app/main.cpp)
target_link_libraries(balls PRIVATE app platform_web files write_signals)
# Only the functions on a chain of direct calls to the pause (balls_sleep, library.js) are
# rewritten to sleep and wake: nothing reaches the pause through a function pointer, so asyncify
# finds them itself.
target_link_options(balls PRIVATE
  --js-library=${WEB_DIR}/library.js
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM
  -sASYNCIFY
  -sASYNCIFY_IMPORTS=balls_sleep
  -sASYNCIFY_IGNORE_INDIRECT
  # Balls() starts a run as an instance of its own: the page runs the program again afresh.
  -sMODULARIZE
  -sEXPORT_NAME=Balls
  -sEXPORTED_RUNTIME_METHODS=FS
  --emit-symbol-map)
set_target_properties(balls PROPERTIES
  LINK_DEPENDS "${WEB_DIR}/library.js")

find_program(HOST_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)

# $(balls_web_page DIR ROOT DRIVER): index.html in DIR, loading icon.svg, page.js, balls.js
# and balls.wasm from ROOT (relative to DIR) and, when DRIVER is true, DIR/EGAVGA.DRV.
function(balls_web_page dir root driver)
  set(BALLS_ICON ${root}icon.svg)
  set(BALLS_PAGE_SCRIPT ${root}page.js)
  set(BALLS_PROGRAM_SCRIPT ${root}balls.js)
  set(BALLS_PROGRAM_WASM ${root}balls.wasm)
  set(BALLS_DRIVER_ATTRIBUTE "")
  set(BALLS_DRIVER_PRELOAD "")
  if(driver)
    set(BALLS_DRIVER_ATTRIBUTE "data-driver=\"EGAVGA.DRV\"")
    set(BALLS_DRIVER_PRELOAD "<link rel=\"preload\" href=\"EGAVGA.DRV\" as=\"fetch\" crossorigin>\n")
  endif()
  configure_file(${WEB_DIR}/index.html.in ${dir}/index.html @ONLY)
endfunction()

configure_file(${WEB_DIR}/page.js ${CMAKE_BINARY_DIR}/page.js COPYONLY)
# The page's icon: the program's own, as a scalable image, by the mkicon built for this machine.
include(${CMAKE_SOURCE_DIR}/tools/host_tools.cmake)
balls_host_tool(mkicon HOST_MKICON)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/icon.svg
  COMMAND ${HOST_MKICON} svg ${CMAKE_BINARY_DIR}/icon.svg
  DEPENDS ${HOST_MKICON_DEPENDS}
  COMMENT "Writing icon.svg"
  VERBATIM)
# EGAVGA.DRV is written into the build folder itself (tools/CMakeLists.txt).
balls_web_page(${CMAKE_BINARY_DIR} "" TRUE)
set(WEB_PAGE_FILES ${CMAKE_BINARY_DIR}/icon.svg)

if(BALLS_WEB_FAULT_PAGES)
  # The same program with no driver file, and with one whose content no longer matches its
  # checksum (one byte in the middle changed).
  balls_web_page(${CMAKE_BINARY_DIR}/faults/missing-driver "../../" FALSE)
  balls_web_page(${CMAKE_BINARY_DIR}/faults/damaged-driver "../../" TRUE)
  set(DAMAGED_DRIVER ${CMAKE_BINARY_DIR}/faults/damaged-driver/EGAVGA.DRV)
  add_custom_command(
    OUTPUT ${DAMAGED_DRIVER}
    COMMAND ${HOST_PYTHON} -c
      "import sys; d = bytearray(open(sys.argv[1], 'rb').read()); d[len(d) // 2] ^= 0x40; \
open(sys.argv[2], 'wb').write(d)"
      ${CMAKE_BINARY_DIR}/EGAVGA.DRV ${DAMAGED_DRIVER}
    DEPENDS ${CMAKE_BINARY_DIR}/EGAVGA.DRV
    COMMENT "Writing a damaged EGAVGA.DRV"
    VERBATIM)
  list(APPEND WEB_PAGE_FILES ${DAMAGED_DRIVER})
endif()

set(WEB_SITE ${CMAKE_BINARY_DIR}/site)
add_custom_command(
  OUTPUT ${WEB_SITE}/index.html
  COMMAND ${HOST_PYTHON} ${WEB_DIR}/publish.py ${WEB_DIR}/index.html.in ${WEB_SITE}
    ${CMAKE_BINARY_DIR}/icon.svg ${CMAKE_BINARY_DIR}/page.js ${CMAKE_BINARY_DIR}/balls.js
    ${CMAKE_BINARY_DIR}/balls.wasm ${CMAKE_BINARY_DIR}/EGAVGA.DRV
  DEPENDS ${WEB_DIR}/publish.py ${WEB_DIR}/index.html.in ${CMAKE_BINARY_DIR}/icon.svg
    ${CMAKE_BINARY_DIR}/page.js balls ${CMAKE_BINARY_DIR}/EGAVGA.DRV
  COMMENT "Writing the folder to publish, site/"
  VERBATIM)
list(APPEND WEB_PAGE_FILES ${WEB_SITE}/index.html)

add_custom_target(web_files ALL DEPENDS ${WEB_PAGE_FILES})
add_dependencies(web_files driver_file)
