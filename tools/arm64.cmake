# 64-bit ARM (Debian's arm64) built on an amd64 Debian with Debian's cross compilers
# (g++-aarch64-linux-gnu) against the arm64 libraries that multiarch installs beside the
# machine's own (libxcb1-dev:arm64 and the rest, after dpkg --add-architecture arm64). There is
# no sysroot: the cross compilers already look in /usr/include/aarch64-linux-gnu and
# /usr/lib/aarch64-linux-gnu. The tools the build runs come from tools/host_tools.cmake.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=tools/arm64.cmake -DBALLS_TESTS=OFF
#
# What it builds runs here under Debian's qemu-user: qemu-aarch64 PROGRAM. The arm64 libc6
# that the -dev packages bring is at its usual place, so no prefix (-L) is needed, and the
# program gets that libc's own loader.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config reads only the arm64 .pc files and the architecture-independent ones. The
# programs they name (wayland-scanner) are this machine's own, from the same /usr/bin.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
