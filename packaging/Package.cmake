# `make package`: a Debian package of the install tree, made by CPack.
# Included from the root CMakeLists.txt, where CPack must be set up.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavlin)
set(CPACK_PACKAGE_VERSION ${TAVLIN_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavlin developers")
set(CPACK_PACKAGE_CONTACT "Tavlin developers <tavlin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "TI-99/4A cassette recordings to FIAD files and back")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavlin is a desktop tool for owners of the TI-99/4A home computer. It turns
cassette recordings of TI tapes into FIAD files (TI files kept as host
files) and writes FIAD files back as recordings that play into the
computer's cassette input. It lists TI BASIC and Extended BASIC programs,
dumps any file, and has a workbench for repairing hard-to-read tapes bit by
bit against the waveform. tavlin-cli does the same work from scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package lands in the build folder, not in a folder of its own.
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})

set(CPACK_DEBIAN_PACKAGE_VERSION ${TAVLIN_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the fonts are the ones the windows
# count on (DejaVu Sans Mono is among the Listing window's families), which no
# library asks for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# Owned folders such as /usr/share/applications get Debian's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
