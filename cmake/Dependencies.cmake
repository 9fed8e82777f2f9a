# Third-party packages, all from Debian (scripts/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(embree 3 REQUIRED)
find_package(TBB REQUIRED)
find_package(assimp REQUIRED)
find_package(CLI11 REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(GTest REQUIRED)
if(PATINOVA_BENCH)
  find_package(benchmark REQUIRED)
endif()
# OpenImageIO's CMake package on Debian names an OpenCV include folder that
# does not exist, so it is found through pkg-config instead.
pkg_check_modules(OIIO REQUIRED IMPORTED_TARGET OpenImageIO)
# EXR images are read and written through OpenEXR's core library (its C API),
# which loads in a fraction of OpenImageIO's time.
find_package(OpenEXR 3 CONFIG REQUIRED)
# SHA-256 of the farm's inputs.
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
