# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once every component is staged, before the
# packages are made. In each .deb the upstream notes and licence of an ordinary install give
# way to what Debian wants in /usr/share/doc/<package>: the Debian-format changelog.gz and
# the DEP-5 copyright, which holds the licence. Other generators keep the install as it is.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# cpack leaves DESTDIR set to the last component staged, which file(INSTALL) would put in
# front of the path.
set(destdir "$ENV{DESTDIR}")
set(ENV{DESTDIR} "")
foreach(entry IN LISTS CPACK_DRAVEK_DOC_PACKAGES)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 component)
  list(GET entry 1 package)
  set(doc "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(doc "${doc}/${CPACK_DRAVEK_DOC_DIR}/${package}")
  # A component left out of this run (cpack -D CPACK_COMPONENTS_ALL=...) has no folder.
  if(NOT IS_DIRECTORY "${doc}")
    continue()
  endif()
  file(REMOVE "${doc}/changelog" "${doc}/LICENSE")
  # As an install rule would: the mode fixed, the time stamp of the source kept.
  file(INSTALL "${CPACK_DRAVEK_DEBIAN_CHANGELOG}" "${CPACK_DRAVEK_COPYRIGHT}"
    DESTINATION "${doc}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
set(ENV{DESTDIR} "${destdir}")
