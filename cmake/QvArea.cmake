include("${CMAKE_CURRENT_LIST_DIR}/QvLayers.cmake")
qv_load_layers()

set(QV_SRC_ROOT "${CMAKE_SOURCE_DIR}/app/src")

function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QV_UNITY)
    # In a batch GCC takes every included .cpp for a header, and so warns of
    # each coroutine frame that holds a file-local type.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Precompiled headers: the heavy third-party headers nearly every file
# includes, compiled once per kind of target and reused by every target of
# that kind (their compile flags match: static areas are -fPIC, tests -fPIE).
# Only outside headers belong here, so that editing our own never rebuilds
# them; a file must still include what it uses (a build with -DQV_PCH=OFF
# checks that). On by default only without ccache: ccache cannot reuse an
# object compiled over a precompiled header in another folder (its compiled
# form differs by folder), and a fresh clone with ccache warm builds several
# times faster without them.
if(QV_CCACHE)
  set(qv_pch_default OFF)
else()
  set(qv_pch_default ON)
endif()
option(QV_PCH "Precompile the common Qt, QCoro and standard headers" ${qv_pch_default})
set(QV_PCH_CORE
  <algorithm> <array> <chrono> <cmath> <exception> <functional> <memory> <optional> <string> <utility> <vector>
  <QDateTime> <QFuture> <QHash> <QList> <QObject> <QPointer> <QPromise> <QSet> <QString> <QStringList>
  <qcoro/qcorotask.h> <qcoro/qcorofuture.h>)
set(QV_PCH_WIDGETS ${QV_PCH_CORE}
  <QColor> <QEvent> <QHBoxLayout> <QLabel> <QPainter> <QPainterPath> <QTimer> <QVBoxLayout> <QWidget>)
set(QV_PCH_TESTS ${QV_PCH_WIDGETS} <gtest/gtest.h>)

# qv_precompile(<target> <kind>): the first target of `kind` (CORE, WIDGETS
# or TESTS) builds the kind's headers, later ones reuse them.
function(qv_precompile target kind)
  if(NOT QV_PCH)
    return()
  endif()
  get_property(donor GLOBAL PROPERTY QV_PCH_DONOR_${kind})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${QV_PCH_${kind}})
    set_property(GLOBAL PROPERTY QV_PCH_DONOR_${kind} ${target})
  endif()
endfunction()

function(qv_area_target area out)
  string(REPLACE "/" "_" name "${area}")
  set(${out} "qv_${name}" PARENT_SCOPE)
endfunction()

# qv_add_area(NAME <area> SOURCES ... [DEPENDS <area>...] [LIBS <target>...])
# Declares the static library of one area of app/src. Core is linked always;
# DEPENDS names other areas, which must not sit in a layer above this one.
function(qv_add_area)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPENDS;LIBS" ${ARGN})
  if(NOT DEFINED QV_AREA_LAYER_${A_NAME})
    message(FATAL_ERROR "qv_add_area: '${A_NAME}' is not listed in cmake/layers.txt")
  endif()
  qv_area_target("${A_NAME}" target)
  qv_area_rank("${A_NAME}" own_rank)
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC "${QV_SRC_ROOT}")
  qv_warnings(${target})
  set(deps "")
  if(NOT A_NAME STREQUAL "core")
    list(APPEND deps qv_core)
  endif()
  foreach(dep IN LISTS A_DEPENDS)
    if(NOT DEFINED QV_AREA_LAYER_${dep})
      message(FATAL_ERROR "qv_add_area(${A_NAME}): unknown area '${dep}'")
    endif()
    qv_area_rank("${dep}" dep_rank)
    if(dep_rank GREATER own_rank)
      qv_area_place("${dep}" dep_place)
      qv_area_place("${A_NAME}" own_place)
      message(FATAL_ERROR "qv_add_area(${A_NAME}): links '${dep}' (${dep_place}), "
                          "above ${own_place}")
    endif()
    qv_area_target("${dep}" dep_target)
    list(APPEND deps ${dep_target})
  endforeach()
  target_link_libraries(${target} PUBLIC ${deps} ${A_LIBS})
  # Areas that use Qt Widgets themselves take the headers with the widgets.
  if(Qt6::Widgets IN_LIST A_LIBS)
    qv_precompile(${target} WIDGETS)
  else()
    qv_precompile(${target} CORE)
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_AREA_TARGETS ${target})
endfunction()
