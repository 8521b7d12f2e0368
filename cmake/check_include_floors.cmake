# Fails when an include points where it must not.
#
# The behaviour layer includes downwards only. Its floors, lowest first:
#   core < ui < update < app
# A file may include its own folder, any lower floor, and the interfaces platform/*.h (not the
# platform's own folders); its <...> includes must not name Qt, curl, OpenSSL or OS headers.
#
# The Qt runtime lies in rooms (platform/qt/<room>/), and a room includes another only along the
# edges listed in qt_room_edges; no file lies in platform/qt/ outside a room.
#
# Only the Qt runtime itself and the tests that drive it for real (tests/platform/, tests/support/)
# include platform/qt/: the rest of platform/ lies beneath it, everything else above the interfaces.
#
# Usage: cmake -DSOURCE_DIR=<source tree> -P check_include_floors.cmake
cmake_minimum_required(VERSION 3.25)
set(floors core ui update app)
set(foreign_headers "^<(Q|qt|curl/|openssl/|windows\\.h|unistd\\.h|sys/|pthread\\.h|X11/)")
set(qt_rooms host web player browser window runtime)
set(qt_room_edges
  runtime>window runtime>browser runtime>player runtime>web runtime>host
  window>browser window>player window>web window>host
  browser>player browser>web
  player>web player>host)
set(qt_includers "^(platform/qt|tests/platform|tests/support)/")
list(JOIN qt_rooms ", " qt_rooms_text)
set(problems "")

# Sets out_var to what each #include of file names, with its quotes or angle brackets.
function(read_includes file out_var)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(targets "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" rest "${line}")
    string(REGEX MATCH "^(<[^>]*>|\"[^\"]*\")" target "${rest}")
    if(target STREQUAL "")
      set(target "${rest}")  # a macro or a malformed line: reported as not anchored to a folder
    endif()
    list(APPEND targets "${target}")
  endforeach()
  set(${out_var} "${targets}" PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS floors)
  list(FIND floors ${folder} own_floor)
  file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
    read_includes("${file}" targets)
    foreach(target IN LISTS targets)
      if(target MATCHES "^<")
        if(target MATCHES "${foreign_headers}")
          string(APPEND problems "  ${name}: ${target} (only platform/ knows Qt, curl, OpenSSL and the OS)\n")
        endif()
        continue()
      endif()
      if(target MATCHES "^\"platform/[^/]+\\.h\"$")
        continue()
      endif()
      if(NOT target MATCHES "^\"([a-z_]+)/")
        string(APPEND problems "  ${name}: ${target} (not anchored to a folder)\n")
        continue()
      endif()
      set(included_folder "${CMAKE_MATCH_1}")
      list(FIND floors "${included_folder}" included_floor)
      if(included_floor EQUAL -1 OR included_floor GREATER own_floor)
        string(APPEND problems "  ${name}: ${target} (points up or out of the behaviour layer)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every C++ file of the project: its own folders, not the build trees that may lie among them.
file(GLOB top_entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(source_files "")
foreach(entry IN LISTS top_entries)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${entry}" OR entry MATCHES "^(\\.|build$|build-|out$)"
     OR EXISTS "${SOURCE_DIR}/${entry}/CMakeCache.txt")
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${entry}/*.h"
       "${SOURCE_DIR}/${entry}/*.hpp" "${SOURCE_DIR}/${entry}/*.cpp" "${SOURCE_DIR}/${entry}/*.cc")
  list(APPEND source_files ${found})
endforeach()

foreach(name IN LISTS source_files)
  set(own_room "")
  if(name MATCHES "^platform/qt/([^/]+)/")
    set(own_room "${CMAKE_MATCH_1}")
  elseif(name MATCHES "^platform/qt/")
    string(APPEND problems "  ${name}: lies in platform/qt/ outside a room (${qt_rooms_text})\n")
    continue()
  endif()
  if(NOT own_room STREQUAL "" AND NOT own_room IN_LIST qt_rooms)
    string(APPEND problems "  ${name}: platform/qt/${own_room}/ is not a room (${qt_rooms_text})\n")
    continue()
  endif()
  read_includes("${SOURCE_DIR}/${name}" targets)
  foreach(target IN LISTS targets)
    if(NOT target MATCHES "^\"platform/qt/")
      continue()
    endif()
    # An elseif sees the room that the MATCHES before it took from the target.
    if(NOT name MATCHES "${qt_includers}")
      string(APPEND problems "  ${name}: ${target} (only the Qt runtime and its tests include platform/qt/)\n")
    elseif(own_room STREQUAL "")  # a test may include any room
    elseif(NOT target MATCHES "^\"platform/qt/([^/\"]+)/[^/\"]+\\.h\"$")
      string(APPEND problems "  ${name}: ${target} (not a header of a room)\n")
    elseif(NOT CMAKE_MATCH_1 IN_LIST qt_rooms)
      string(APPEND problems "  ${name}: ${target} (not a room: ${qt_rooms_text})\n")
    elseif(NOT CMAKE_MATCH_1 STREQUAL own_room AND NOT "${own_room}>${CMAKE_MATCH_1}" IN_LIST qt_room_edges)
      string(APPEND problems "  ${name}: ${target} (no room edge ${own_room}>${CMAKE_MATCH_1})\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "includes that point where they must not:\n${problems}")
endif()
