# Read by cpack before it builds the package of a cross build: dpkg-shlibdeps, which cpack
# runs, takes the package's architecture from DEB_HOST_ARCH.
set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
