# qv_add_pdf_worker(<target> <faults source>): the PDF worker program, built
# from pdf_worker/ and the sources of app/src/pdf it shares with the
# engine. `faults` is the job-faults variant: job_faults_none.cpp for the
# program that ships, a test one for the test build.
function(qv_add_pdf_worker target faults)
  add_executable(${target}
    "${CMAKE_SOURCE_DIR}/pdf_worker/main.cpp"
    "${CMAKE_SOURCE_DIR}/pdf_worker/job_faults.h"
    "${CMAKE_SOURCE_DIR}/pdf_worker/worker_documents.cpp" "${CMAKE_SOURCE_DIR}/pdf_worker/worker_documents.h"
    "${CMAKE_SOURCE_DIR}/pdf_worker/worker_loop.cpp" "${CMAKE_SOURCE_DIR}/pdf_worker/worker_loop.h"
    "${CMAKE_SOURCE_DIR}/app/src/pdf/pdf_fragments.cpp"
    "${CMAKE_SOURCE_DIR}/app/src/pdf/pdf_shared_pixels.cpp"
    "${CMAKE_SOURCE_DIR}/app/src/pdf/pdf_wire.cpp"
    "${faults}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/pdf_worker" "${CMAKE_SOURCE_DIR}/app/src")
  target_link_libraries(${target} PRIVATE Qt6::Core Qt6::Gui Qt6::Pdf)
  qv_warnings(${target})
  # AddressSanitizer and ThreadSanitizer reserve terabytes of address space
  # up front, which no address-space cap admits: the worker keeps UBSan only.
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(TRANSFORM options REPLACE "-fsanitize=address,undefined" "-fsanitize=undefined")
      list(REMOVE_ITEM options "-fsanitize=thread")
      set_target_properties(${target} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
endfunction()
