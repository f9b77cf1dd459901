# Installs the build into an empty machine folder and checks that every expected file arrived.
# cmake -DBUILD_DIR=... -DMACHINE=... -DEXPECTED="drives/C/VKOI/VKOIPRCS.EXE;..." -P CheckInstall.cmake
file(REMOVE_RECURSE ${MACHINE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${MACHINE}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file ${EXPECTED})
  if(NOT EXISTS ${MACHINE}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
list(LENGTH EXPECTED count)
message(STATUS "${count} files installed")
