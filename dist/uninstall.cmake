# Takes back what `cmake --install` of this build put in place: every file its
# install_manifest.txt lists, under DESTDIR when that is set, then the folders of the
# project's own that this leaves empty (lib/balls, share/doc/balls). Shared folders (bin,
# games, the icon theme's) stay. Run by the uninstall target, with the rights the install had:
#
#     sudo cmake --build build --target uninstall
#
# MANIFEST is the build's install_manifest.txt.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing. cmake --install of this "
    "build writes it; an install from another build is uninstalled from that build.")
endif()

file(STRINGS "${MANIFEST}" files)
set(own_folders)
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(name "${folder}" NAME)
  if(name STREQUAL "balls")
    list(APPEND own_folders "${folder}")
  endif()
endforeach()

list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
  file(GLOB left "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT left)
    message(STATUS "Removing ${folder}/")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
