# Builds the Windows side of this source tree with a cross toolchain, as part of
# the native build, and adds its tests (run under Wine) to this build's ctest.
include(ExternalProject)

function(fendrel_windows_subbuild name toolchain)
  set(bin ${CMAKE_BINARY_DIR}/${name})
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${bin}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DBUILD_TESTING=${BUILD_TESTING}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  if(NOT BUILD_TESTING)
    return()
  endif()
  # The sub-build writes windows-tests.cmake when it is configured; until then
  # ctest shows one failing placeholder instead of silently running nothing.
  file(WRITE ${CMAKE_BINARY_DIR}/${name}-tests.cmake
    "if(EXISTS \"${bin}/windows-tests.cmake\")\n"
    "  include(\"${bin}/windows-tests.cmake\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/${name}-tests.cmake)
endfunction()
