# How the runtime brings its window forward for another copy of the program: xdg-activation on
# Wayland (the program's own requests on Qt's connection: wayland-client, the protocol file and
# Qt's platform interface header) and _NET_ACTIVE_WINDOW on X11 (xcb); and what the compositor
# offers (whether it draws title bars). A piece whose parts this
# machine lacks is built as its stand-in, which declines; QM_REQUIRE_WINDOW_ACTIVATION stops the
# configuration instead.
option(QM_REQUIRE_WINDOW_ACTIVATION "Stop when xdg-activation or _NET_ACTIVE_WINDOW cannot be built" OFF)
set(QM_WINDOW_ACTIVATION_SOURCES "")
set(QM_WAYLAND_ACTIVATION OFF)
set(QM_X11_ACTIVATION OFF)
if(NOT WIN32)
  find_package(PkgConfig)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(QM_WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
    pkg_check_modules(QM_XCB IMPORTED_TARGET xcb)
    pkg_get_variable(QM_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
  endif()
  find_program(QM_WAYLAND_SCANNER wayland-scanner)
  set(QM_XDG_ACTIVATION_XML "${QM_WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml")
  # Qt's platform interface header, from Debian's qt6-base-private-dev: QtGui/<version>/QtGui beside
  # the public headers. (Qt 6.8 lists its private folders only as generator expressions.)
  find_path(QM_QPA_INCLUDE_DIR qpa/qplatformnativeinterface.h
    PATHS "${Qt6Gui_DIR}/../../../../include/${CMAKE_LIBRARY_ARCHITECTURE}/qt6/QtGui/${Qt6Gui_VERSION}/QtGui"
          "/usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/qt6/QtGui/${Qt6Gui_VERSION}/QtGui"
    NO_DEFAULT_PATH)
  if(QM_WAYLAND_CLIENT_FOUND AND QM_WAYLAND_SCANNER AND EXISTS "${QM_XDG_ACTIVATION_XML}" AND QM_QPA_INCLUDE_DIR)
    set(QM_WAYLAND_ACTIVATION ON)
    enable_language(C)  # the protocol's interface tables, as wayland-scanner writes them
    set(generated "${CMAKE_BINARY_DIR}/generated/wayland")
    file(MAKE_DIRECTORY "${generated}")
    add_custom_command(OUTPUT "${generated}/xdg-activation-v1-client-protocol.h" "${generated}/xdg-activation-v1-protocol.c"
      COMMAND "${QM_WAYLAND_SCANNER}" client-header "${QM_XDG_ACTIVATION_XML}" "${generated}/xdg-activation-v1-client-protocol.h"
      COMMAND "${QM_WAYLAND_SCANNER}" private-code "${QM_XDG_ACTIVATION_XML}" "${generated}/xdg-activation-v1-protocol.c"
      DEPENDS "${QM_XDG_ACTIVATION_XML}" VERBATIM)
    list(APPEND QM_WINDOW_ACTIVATION_SOURCES platform/qt/runtime/wayland_activation.cpp platform/qt/host/wayland_globals.cpp
      "${generated}/xdg-activation-v1-client-protocol.h" "${generated}/xdg-activation-v1-protocol.c")
  else()
    list(APPEND QM_WINDOW_ACTIVATION_SOURCES platform/qt/runtime/wayland_activation_none.cpp
      platform/qt/host/wayland_globals_none.cpp)
  endif()
  if(QM_XCB_FOUND)
    set(QM_X11_ACTIVATION ON)
    list(APPEND QM_WINDOW_ACTIVATION_SOURCES platform/qt/runtime/x11_activation.cpp)
  else()
    list(APPEND QM_WINDOW_ACTIVATION_SOURCES platform/qt/runtime/x11_activation_none.cpp)
  endif()
  if(QM_REQUIRE_WINDOW_ACTIVATION AND NOT (QM_WAYLAND_ACTIVATION AND QM_X11_ACTIVATION))
    message(FATAL_ERROR "window activation: needs wayland-client, wayland-scanner, wayland-protocols, "
      "Qt's private Gui headers (libwayland-dev, wayland-protocols, qt6-base-private-dev) and xcb (libxcb1-dev)")
  endif()
else()
  list(APPEND QM_WINDOW_ACTIVATION_SOURCES platform/qt/runtime/wayland_activation_none.cpp
    platform/qt/host/wayland_globals_none.cpp platform/qt/runtime/x11_activation_none.cpp)
endif()
message(STATUS "window activation: xdg-activation ${QM_WAYLAND_ACTIVATION}, _NET_ACTIVE_WINDOW ${QM_X11_ACTIVATION}")

function(qm_link_window_activation target)
  if(QM_WAYLAND_ACTIVATION)
    target_link_libraries(${target} PRIVATE PkgConfig::QM_WAYLAND_CLIENT)
    get_filename_component(versioned "${QM_QPA_INCLUDE_DIR}" DIRECTORY)
    target_include_directories(${target} PRIVATE "${QM_QPA_INCLUDE_DIR}" "${versioned}" "${CMAKE_BINARY_DIR}/generated/wayland")
  endif()
  if(QM_X11_ACTIVATION)
    target_link_libraries(${target} PRIVATE PkgConfig::QM_XCB)
  endif()
endfunction()
