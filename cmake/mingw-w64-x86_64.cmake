# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# The Windows SDK (Qt, curl, libzip, libsodium, libwebp, nlohmann-json built by
# scripts/windows/sdk.sh) is named by VARNOCK_WINDOWS_SDK, as a cache variable
# or in the environment; the SDK build itself uses this file without one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${_mingw}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${_mingw}-strip CACHE FILEPATH "")

if(NOT VARNOCK_WINDOWS_SDK AND DEFINED ENV{VARNOCK_WINDOWS_SDK})
    set(VARNOCK_WINDOWS_SDK "$ENV{VARNOCK_WINDOWS_SDK}")
endif()
# try_compile projects read this file again: hand them the SDK as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNOCK_WINDOWS_SDK)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(VARNOCK_WINDOWS_SDK)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${VARNOCK_WINDOWS_SDK}")
    list(APPEND CMAKE_PREFIX_PATH "${VARNOCK_WINDOWS_SDK}")
    # pkg-config answers for the SDK only, never with the host's libraries.
    set(ENV{PKG_CONFIG_LIBDIR} "${VARNOCK_WINDOWS_SDK}/lib/pkgconfig:${VARNOCK_WINDOWS_SDK}/share/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
# Host programs (moc, uic, rcc, pkg-config) come from Linux; libraries,
# headers and packages only from the MinGW root and the SDK.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's tools run on the build machine: Debian's native Qt of the same version.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
