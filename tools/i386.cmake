# The 32-bit x86 build of the parts that need no display, on a 64-bit Debian with
# gcc-12-multilib and g++-12-multilib: the same compilers with -m32, and the 32-bit libraries that
# Debian's lib32 packages install in /usr/lib32. The generated binaries run on the build
# machine, so mkdriver still writes the driver file during the build.
#
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=tools/i386.cmake -DBALLS_HEADLESS=ON \
#         -DBALLS_PNG=OFF
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_FIND_LIBRARY_CUSTOM_LIB_SUFFIX 32)
