# The program as a web page, built with emscripten (emcmake cmake). Into the build folder go
# the page (index.html, page.js), the program (balls.js, balls.wasm) and the packed files
# (balls-data.js, balls.data: EGAVGA.DRV in the virtual file system's current folder), which
# work from any static web server. balls.js.symbols names the functions of balls.wasm.
option(BALLS_WEB_FAULT_PAGES
  "Also build pages whose packed driver file is missing or damaged, under faults/" OFF)

set(WEB_DIR ${CMAKE_SOURCE_DIR}/platform/web)

add_library(platform_web OBJECT platform/web/display.cpp platform/web/console.cpp)
target_link_libraries(platform_web PUBLIC picture cp1251 console_rules keys)

add_executable(balls app/main.cpp)
target_link_libraries(balls PRIVATE app platform_web files write_signals)
# Only the functions on a chain of direct calls to the pause are rewritten to sleep and wake:
# nothing reaches the pause through a function pointer, so asyncify finds them itself.
target_link_options(balls PRIVATE
  --js-library=${WEB_DIR}/library.js
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM
  -sASYNCIFY
  -sASYNCIFY_IGNORE_INDIRECT
  --emit-symbol-map)
set_target_properties(balls PROPERTIES
  LINK_DEPENDS "${WEB_DIR}/library.js")

find_program(HOST_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)

# $(balls_web_page DIR ROOT DRIVER): index.html in DIR, loading page.js and balls.js from ROOT
# (relative to DIR) and, when DRIVER is not empty, that file packed as EGAVGA.DRV. Appends
# what it writes to WEB_PAGE_FILES.
set(WEB_PAGE_FILES)
function(balls_web_page dir root driver)
  set(BALLS_PAGE_SCRIPT ${root}page.js)
  set(BALLS_PROGRAM_SCRIPT ${root}balls.js)
  set(BALLS_DATA_SCRIPT "")
  if(driver)
    set(BALLS_DATA_SCRIPT "<script src=\"balls-data.js\"></script>")
    add_custom_command(
      OUTPUT ${dir}/balls-data.js ${dir}/balls.data
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${HOST_PYTHON} ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py balls.data
              --preload ${driver}@/EGAVGA.DRV --js-output=balls-data.js --no-node
      WORKING_DIRECTORY ${dir}
      DEPENDS ${driver}
      COMMENT "Packing ${driver} for ${dir}"
      VERBATIM)
    list(APPEND WEB_PAGE_FILES ${dir}/balls-data.js ${dir}/balls.data)
  endif()
  configure_file(${WEB_DIR}/index.html.in ${dir}/index.html @ONLY)
  set(WEB_PAGE_FILES ${WEB_PAGE_FILES} PARENT_SCOPE)
endfunction()

configure_file(${WEB_DIR}/page.js ${CMAKE_BINARY_DIR}/page.js COPYONLY)
balls_web_page(${CMAKE_BINARY_DIR} "" ${CMAKE_BINARY_DIR}/EGAVGA.DRV)

if(BALLS_WEB_FAULT_PAGES)
  # The same program with no driver file, and with one whose content no longer matches its
  # checksum (one byte in the middle changed).
  balls_web_page(${CMAKE_BINARY_DIR}/faults/missing-driver "../../" "")
  set(DAMAGED_DRIVER ${CMAKE_BINARY_DIR}/faults/EGAVGA-damaged.DRV)
  add_custom_command(
    OUTPUT ${DAMAGED_DRIVER}
    COMMAND ${HOST_PYTHON} -c
      "import sys; d = bytearray(open(sys.argv[1], 'rb').read()); d[len(d) // 2] ^= 0x40; \
open(sys.argv[2], 'wb').write(d)"
      ${CMAKE_BINARY_DIR}/EGAVGA.DRV ${DAMAGED_DRIVER}
    DEPENDS ${CMAKE_BINARY_DIR}/EGAVGA.DRV
    COMMENT "Writing a damaged EGAVGA.DRV"
    VERBATIM)
  balls_web_page(${CMAKE_BINARY_DIR}/faults/damaged-driver "../../" ${DAMAGED_DRIVER})
endif()

add_custom_target(web_files ALL DEPENDS ${WEB_PAGE_FILES})
add_dependencies(web_files driver_file)
