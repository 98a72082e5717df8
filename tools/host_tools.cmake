# The tools that the build itself runs (mkdriver, mkicon), for the machine the build runs on.
# In a native build they are the targets of this tree. In a cross build (the web page, another
# architecture) this tree's own sources are built once more, headless, with the machine's own
# compiler, in host-tools/ of the build folder.
#
#   balls_host_tool(TOOL VAR): sets VAR to what a custom command runs, and VAR_DEPENDS to what
#   it depends on.
#
# Every folder that calls it includes this file; only the first include builds the tools.
set(BALLS_HOST_DIR ${CMAKE_BINARY_DIR}/host-tools)
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  find_program(BALLS_HOST_CC NAMES cc gcc clang REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  find_program(BALLS_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${BALLS_HOST_DIR}
    CMAKE_ARGS -DBALLS_HEADLESS=ON -DBALLS_GIF=OFF -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_C_COMPILER=${BALLS_HOST_CC} -DCMAKE_CXX_COMPILER=${BALLS_HOST_CXX}
               -DBALLS_WERROR=${BALLS_WERROR}
    # Its own make, not a child of the build's: there is no jobserver to share.
    BUILD_COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MAKELEVEL
                  ${CMAKE_COMMAND} --build ${BALLS_HOST_DIR} --target mkdriver mkicon
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${BALLS_HOST_DIR}/mkdriver ${BALLS_HOST_DIR}/mkicon)
endif()

function(balls_host_tool tool var)
  if(CMAKE_CROSSCOMPILING)
    set(${var} ${BALLS_HOST_DIR}/${tool} PARENT_SCOPE)
    set(${var}_DEPENDS host_tools ${BALLS_HOST_DIR}/${tool} PARENT_SCOPE)
  else()
    set(${var} ${tool} PARENT_SCOPE)
    set(${var}_DEPENDS ${tool} PARENT_SCOPE)
  endif()
endfunction()
