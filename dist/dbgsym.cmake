# Run by CPack after it wrote the package (CPACK_POST_BUILD_SCRIPTS): the debug-symbol package
# balls-dbgsym beside it, as Debian builds them. The package's binaries are the build's own,
# stripped; their debug information goes to /usr/lib/debug/.build-id/XX/YYYY.debug, found
# there by gdb, and by addr2line given that file.
#
# From CPack: CPACK_BALLS_BINARIES (the unstripped binaries of the build), CPACK_BALLS_OBJCOPY,
# CPACK_BALLS_READELF, CPACK_PACKAGE_NAME, CPACK_PACKAGE_VERSION, CPACK_PACKAGE_CONTACT,
# CPACK_PACKAGE_FILES (what CPack wrote), CPACK_TEMPORARY_DIRECTORY and
# CPACK_OUTPUT_FILE_PREFIX (where the packages go).

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dbgsym: ${ARGN}: ${error}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

list(GET CPACK_PACKAGE_FILES 0 main_package)
run(dpkg-deb --field ${main_package} Architecture)
string(STRIP "${output}" architecture)
set(out_dir ${CPACK_OUTPUT_FILE_PREFIX})
set(name ${CPACK_PACKAGE_NAME}-dbgsym)
set(root ${CPACK_TEMPORARY_DIRECTORY}/../${name})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/DEBIAN ${root}/usr/share/doc)

set(build_ids)
set(md5sums)
foreach(binary IN LISTS CPACK_BALLS_BINARIES)
  run(env LC_ALL=C ${CPACK_BALLS_READELF} -n ${binary})
  if(NOT output MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "dbgsym: ${binary} has no build ID")
  endif()
  set(debug usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  list(APPEND build_ids ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
  get_filename_component(debug_dir ${root}/${debug} DIRECTORY)
  file(MAKE_DIRECTORY ${debug_dir})
  run(${CPACK_BALLS_OBJCOPY} --only-keep-debug --compress-debug-sections ${binary} ${root}/${debug})
  file(CHMOD ${root}/${debug} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(MD5 ${root}/${debug} sum)
  string(APPEND md5sums "${sum}  ${debug}\n")
endforeach()
# The documentation is the main package's.
file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${root}/usr/share/doc/${name} SYMBOLIC)

list(JOIN build_ids " " build_ids)
file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")
file(WRITE ${root}/DEBIAN/control "\
Package: ${name}
Source: ${CPACK_PACKAGE_NAME}
Version: ${CPACK_PACKAGE_VERSION}
Architecture: ${architecture}
Maintainer: ${CPACK_PACKAGE_CONTACT}
Section: debug
Priority: optional
Depends: ${CPACK_PACKAGE_NAME} (= ${CPACK_PACKAGE_VERSION})
Auto-Built-Package: debug-symbols
Build-Ids: ${build_ids}
Description: debug symbols for ${CPACK_PACKAGE_NAME}
")
run(dpkg-deb --root-owner-group --build ${root}
  ${out_dir}/${name}_${CPACK_PACKAGE_VERSION}_${architecture}.deb)
message(STATUS "dbgsym: ${out_dir}/${name}_${CPACK_PACKAGE_VERSION}_${architecture}.deb")
