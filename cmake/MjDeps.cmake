# Every outside library the project uses, found once here so areas only link targets.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(SDL2 REQUIRED)
find_package(SDL2_image REQUIRED)
find_package(SDL2_ttf REQUIRED)
find_package(SDL2_mixer REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# PostgreSQL storage for servers sharing one database (libpq-dev); without it only SQLite.
pkg_check_modules(LIBPQ IMPORTED_TARGET libpq)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Iconv REQUIRED)

# Standalone Asio is header-only and ships no CMake package.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(mj_asio INTERFACE)
target_include_directories(mj_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(mj_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(mj_asio INTERFACE Threads::Threads)

if(MJ_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MJ_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
