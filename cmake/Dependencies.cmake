# Every dependency comes from a Debian package listed in scripts/debian-packages.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
# The window's real size from the X server (a full screen no window manager granted).
find_package(X11 REQUIRED)
find_package(OpenAL REQUIRED)
find_package(Bullet REQUIRED)
find_package(glm REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(CLI11 CONFIG REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
if(FLYCAR_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/FuzzDecoders.cmake)  # the picture decoders built from source
else()
  pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
endif()

if(FLYCAR_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(FLYCAR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Bullet's CMake package gives variables, not targets.
add_library(flycar_bullet INTERFACE)
target_include_directories(flycar_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(flycar_bullet INTERFACE BulletDynamics BulletCollision LinearMath)

# stb is header-only; only its PNG writer is used, for screenshots, compiled once in the window.
add_library(flycar_stb INTERFACE)
target_include_directories(flycar_stb SYSTEM INTERFACE /usr/include/stb)

set(FLYCAR_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder of the DejaVu fonts")
