# Runs last at installation: writes the list of the files installed so far,
# relative to the prefix, into share/paddy/installed-files.txt under the
# prefix, so tools/uninstall finds them whatever the build directory's
# install_manifest.txt says later (cpack rewrites that file with the
# package's own paths).
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(list "${PADDY_DATADIR}/paddy/installed-files.txt")
set(text "")
string(LENGTH "${prefix}/" skip)
foreach(f IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  get_filename_component(f "${f}" ABSOLUTE)
  string(FIND "${f}" "${prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${f} lies outside the prefix ${prefix}")
  endif()
  string(SUBSTRING "${f}" ${skip} -1 r)
  string(APPEND text "${r}\n")
endforeach()
string(APPEND text "${list}\n")
message(STATUS "Installing: ${prefix}/${list}")
file(WRITE "$ENV{DESTDIR}${prefix}/${list}" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/${list}")
