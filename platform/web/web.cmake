# The program as a web page, built with emscripten (emcmake cmake). The program's code is
# balls.wasm, whose imports are the page's own functions (platform/web/*.js, page.h):
# emscripten's loader, balls.js, is a by-product the page does not use; balls.js.symbols names
# the functions of balls.wasm. site/ is the folder to publish: the page, index.html, one file
# that holds the code, the driver file, its scripts and its icon (publish.py).
option(BALLS_WEB_FAULT_PAGES
  "Also build pages whose driver file is missing or damaged, under faults/" OFF)

set(WEB_DIR ${CMAKE_SOURCE_DIR}/platform/web)

add_library(platform_web OBJECT platform/web/display.cpp platform/web/console.cpp
  platform/web/page_system.cpp)
target_link_libraries(platform_web PUBLIC picture page_fit page_folder cp1251 console_rules keys)

add_executable(balls platform/web/main.cpp)
target_link_libraries(balls PRIVATE app platform_web files write_signals)
# Only the functions on a chain of direct calls to the pause (balls_sleep, console.js) are
# rewritten to sleep and wake: nothing reaches the pause through a function pointer, so asyncify
# finds them itself. The page's functions are imports that no library of emscripten's defines:
# page.h names them, and the page links them when it makes the instance (program.js), which
# fails there on a missing one. Import and export names stay whole for the page to find.
# A function called from one place is folded into its caller only while small: otherwise the
# whole program lands in main, which the browser then compiles whole before the first picture
# (0.6 ms more in a fresh browser), and all of it under asyncify's rewriting, which only the
# calls on the way to the pause need.
target_link_options(balls PRIVATE
  -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=100
  -sFILESYSTEM=0
  -sMALLOC=emmalloc
  -sASYNCIFY
  -sASYNCIFY_IMPORTS=balls_sleep
  -sASYNCIFY_IGNORE_INDIRECT
  -sERROR_ON_UNDEFINED_SYMBOLS=0
  -sWARN_ON_UNDEFINED_SYMBOLS=0
  -sDECLARE_ASM_MODULE_EXPORTS=0
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  --emit-symbol-map)

find_program(HOST_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)

# The page's scripts, in the order the page joins them.
set(WEB_SCRIPTS ${WEB_DIR}/screen.js ${WEB_DIR}/console.js ${WEB_DIR}/program.js
  ${WEB_DIR}/page.js)

# The page's icon: the program's own, as a scalable image, by the mkicon built for this machine.
include(${CMAKE_SOURCE_DIR}/tools/host_tools.cmake)
balls_host_tool(mkicon HOST_MKICON)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/icon.svg
  COMMAND ${HOST_MKICON} svg ${CMAKE_BINARY_DIR}/icon.svg
  DEPENDS ${HOST_MKICON_DEPENDS}
  COMMENT "Writing icon.svg"
  VERBATIM)

# $(balls_web_page DIR DRIVER): DIR/index.html, the page with that driver file ("-" for none).
# EGAVGA.DRV is written into the build folder itself (tools/CMakeLists.txt).
set(WEB_PAGES "")
function(balls_web_page dir driver)
  set(driver_depends ${driver})
  if(driver STREQUAL "-")
    set(driver_depends "")
  endif()
  add_custom_command(
    OUTPUT ${dir}/index.html
    COMMAND ${HOST_PYTHON} ${WEB_DIR}/publish.py ${WEB_DIR}/index.html.in ${dir}
      ${CMAKE_BINARY_DIR}/icon.svg ${CMAKE_BINARY_DIR}/balls.wasm ${driver} ${WEB_SCRIPTS}
    DEPENDS ${WEB_DIR}/publish.py ${WEB_DIR}/index.html.in ${CMAKE_BINARY_DIR}/icon.svg balls
      ${driver_depends} ${WEB_SCRIPTS}
    COMMENT "Writing ${dir}/index.html"
    VERBATIM)
  list(APPEND WEB_PAGES ${dir}/index.html)
  set(WEB_PAGES ${WEB_PAGES} PARENT_SCOPE)
endfunction()

balls_web_page(${CMAKE_BINARY_DIR}/site ${CMAKE_BINARY_DIR}/EGAVGA.DRV)

if(BALLS_WEB_FAULT_PAGES)
  # The same program with no driver file, and with one whose content no longer matches its
  # checksum (one byte in the middle changed).
  set(DAMAGED_DRIVER ${CMAKE_BINARY_DIR}/damaged/EGAVGA.DRV)
  add_custom_command(
    OUTPUT ${DAMAGED_DRIVER}
    COMMAND ${HOST_PYTHON} -c
      "import os, sys; d = bytearray(open(sys.argv[1], 'rb').read()); d[len(d) // 2] ^= 0x40; \
os.makedirs(os.path.dirname(sys.argv[2]), exist_ok=True); open(sys.argv[2], 'wb').write(d)"
      ${CMAKE_BINARY_DIR}/EGAVGA.DRV ${DAMAGED_DRIVER}
    DEPENDS ${CMAKE_BINARY_DIR}/EGAVGA.DRV
    COMMENT "Writing a damaged EGAVGA.DRV"
    VERBATIM)
  balls_web_page(${CMAKE_BINARY_DIR}/faults/missing-driver -)
  balls_web_page(${CMAKE_BINARY_DIR}/faults/damaged-driver ${DAMAGED_DRIVER})
endif()

add_custom_target(web_files ALL DEPENDS ${WEB_PAGES})
add_dependencies(web_files driver_file)
