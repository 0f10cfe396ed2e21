# cmake -DSOURCE_DIR=<repo> -P cmake/check_layers.cmake
# Fails, naming file and line, when a file of app/src includes a header of an
# area in a layer above its own, or the host includes anything of app/src but
# the entry point and the channel registry.
include("${CMAKE_CURRENT_LIST_DIR}/QvLayers.cmake")
qv_load_layers()
if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(failures 0)
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}/app/src"
     "${SOURCE_DIR}/app/src/*.h" "${SOURCE_DIR}/app/src/*.cpp")
file(GLOB_RECURSE main_files RELATIVE "${SOURCE_DIR}/app"
     "${SOURCE_DIR}/app/main/*.h" "${SOURCE_DIR}/app/main/*.cpp")

function(check_file abs_path own_area shown)
  qv_area_rank("${own_area}" own_rank)
  file(STRINGS "${abs_path}" lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(inc "${CMAKE_MATCH_1}")
      qv_area_of("${inc}" inc_area)
      if(inc_area STREQUAL "")
        continue()
      endif()
      qv_area_rank("${inc_area}" inc_rank)
      if(inc_rank GREATER own_rank)
        message("${shown}:${n}: area '${own_area}' (${QV_AREA_LAYER_${own_area}}) includes "
                "\"${inc}\" of area '${inc_area}' (${QV_AREA_LAYER_${inc_area}})")
        math(EXPR f "${failures} + 1")
        set(failures ${f} PARENT_SCOPE)
      endif()
    endif()
  endforeach()
endfunction()

foreach(rel IN LISTS files)
  qv_area_of("${rel}" area)
  if(area STREQUAL "")
    message("app/src/${rel}: lies in no area of cmake/layers.txt")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  check_file("${SOURCE_DIR}/app/src/${rel}" "${area}" "app/src/${rel}")
endforeach()
foreach(rel IN LISTS main_files)
  check_file("${SOURCE_DIR}/app/${rel}" "main" "app/${rel}")
endforeach()

file(GLOB_RECURSE host_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/host/*.h" "${SOURCE_DIR}/host/*.cpp")
foreach(rel IN LISTS host_files)
  file(STRINGS "${SOURCE_DIR}/${rel}" lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      qv_area_of("${CMAKE_MATCH_1}" inc_area)
      # The entry point, and core's channel registry that its context carries.
      if(NOT inc_area STREQUAL "" AND NOT CMAKE_MATCH_1 STREQUAL "main/app_entry.h"
         AND NOT CMAKE_MATCH_1 STREQUAL "core/channel_registry.h")
        message("${rel}:${n}: the host reaches the module only through its entry point, "
                "not \"${CMAKE_MATCH_1}\"")
        math(EXPR failures "${failures} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "layer check: ${failures} problem(s)")
endif()
message(STATUS "layer check: clean")
