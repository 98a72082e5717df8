# The 32-bit x86 build of the parts that need no display, on a 64-bit Debian with
# gcc-12-multilib and g++-12-multilib: the same compilers with -m32, and the 32-bit libraries
# that Debian's lib32 packages install in /usr/lib32. The generated binaries run on the build
# machine, so mkdriver still writes the driver file during the build.
#
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=tools/i386.cmake -DBALLS_HEADLESS=ON \
#         -DBALLS_PNG=OFF
#
# The kernel's asm headers are the same for both word sizes, but -m32 looks for them in
# /usr/include/asm, a link that only the gcc-multilib package makes, and that package
# conflicts with every cross compiler (the arm64 build needs one). The build makes the link in
# a folder of its own instead.
set(BALLS_I386_INCLUDE ${CMAKE_BINARY_DIR}/i386-include)
file(MAKE_DIRECTORY ${BALLS_I386_INCLUDE})
file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${BALLS_I386_INCLUDE}/asm SYMBOLIC)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
# Not cached, unlike the flags: a build folder configured before gets it too.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${BALLS_I386_INCLUDE})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${BALLS_I386_INCLUDE})
set(CMAKE_FIND_LIBRARY_CUSTOM_LIB_SUFFIX 32)
