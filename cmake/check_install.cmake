# Installs the build in BUILD_DIR under a fresh PREFIX and checks what a
# desktop needs: the command, the program with its module and the PDF
# worker beside the module, the desktop entry
# opening files and the hidden one opening quorvella: links (both accepted
# by desktop-file-validate, naming the command and the icon that were
# installed), the MIME package of the chart files and the hicolor icons.
#   cmake -DBUILD_DIR=… -DPREFIX=… -P cmake/check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(id app.quorvella.Quorvella)
set(entry "${PREFIX}/share/applications/${id}.desktop")
file(GLOB_RECURSE program LIST_DIRECTORIES false "${PREFIX}/lib*/quorvella/quorvella")
file(GLOB_RECURSE module LIST_DIRECTORIES false "${PREFIX}/lib*/quorvella/data/libapp.so")
if(NOT program OR NOT module)
  message(FATAL_ERROR "the program and its module are not installed together: '${program}' '${module}'")
endif()
get_filename_component(module_dir "${module}" DIRECTORY)
if(NOT EXISTS "${module_dir}/quorvella-pdf-worker" OR IS_DIRECTORY "${module_dir}/quorvella-pdf-worker")
  message(FATAL_ERROR "the PDF worker is not installed beside the module in ${module_dir}")
endif()
if(NOT IS_SYMLINK "${PREFIX}/bin/quorvella")
  message(FATAL_ERROR "bin/quorvella is no link")
endif()
file(REAL_PATH "${PREFIX}/bin/quorvella" command)
file(REAL_PATH "${program}" program)
if(NOT command STREQUAL program)
  message(FATAL_ERROR "bin/quorvella leads to ${command}, not ${program}")
endif()
foreach(icon 16x16 24x24 32x32 48x48 64x64 128x128 256x256 512x512)
  if(NOT EXISTS "${PREFIX}/share/icons/hicolor/${icon}/apps/${id}.png")
    message(FATAL_ERROR "no ${icon} icon")
  endif()
endforeach()
if(NOT EXISTS "${PREFIX}/share/icons/hicolor/scalable/apps/${id}.svg")
  message(FATAL_ERROR "no scalable icon")
endif()

set(links_entry "${PREFIX}/share/applications/${id}.Links.desktop")
if(NOT EXISTS "${PREFIX}/share/mime/packages/${id}.xml")
  message(FATAL_ERROR "no MIME package of the chart files")
endif()
foreach(checked "${entry}" "${links_entry}")
  execute_process(COMMAND desktop-file-validate "${checked}" RESULT_VARIABLE result OUTPUT_VARIABLE said
                  ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${checked}: ${result} ${said}")
  endif()
endforeach()
# Each a whole line, or (a MIME list) its start.
function(expect_lines file)
  file(READ "${file}" text)
  foreach(expected IN LISTS ARGN)
    string(FIND "${text}" "\n${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${file} lacks the line '${expected}'")
    endif()
  endforeach()
endfunction()
expect_lines("${entry}" "Exec=quorvella %F" "Icon=${id}" "StartupWMClass=Quorvella"
             "MimeType=application/pdf")
file(READ "${entry}" entry_text)
string(FIND "${entry_text}" "/pdf;text/plain;text/x-quorvella-chart;" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the entry does not open chart files")
endif()
expect_lines("${links_entry}" "Exec=quorvella %u" "NoDisplay=true" "StartupWMClass=Quorvella"
             "MimeType=x-scheme-handler/quorvella")
message(STATUS "install check: clean")
