# pdv_library(NAME [RECURSE] [LINK libs...])
# A static library made of every .cpp in the calling folder (and its subfolders with RECURSE).
function(pdv_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "LINK" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # A folder whose first code has not arrived yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
endfunction()

# pdv_tests(NAME LABEL label LINK libs... [SOURCES extra...] [DISPLAY])
# One GoogleTest executable made of every .cpp in the calling folder, discovered by CTest
# with one label per area so that "ctest -L fiscal" runs one area.
# Tests run headless on Qt's offscreen platform; with DISPLAY each one runs on a virtual X server
# of its own (xvfb-run, 1366 x 768, no window manager) on Qt's xcb platform, for what only a real
# display shows: painting, focus on window activation.
function(pdv_tests name)
  cmake_parse_arguments(ARG "DISPLAY" "LABEL" "LINK;SOURCES;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PDV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    PDV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PDV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(platform offscreen)
  if(ARG_DISPLAY)
    find_program(PDV_XVFB_RUN xvfb-run REQUIRED)
    # A display of its own comes without a session bus; libdbus's attempt to start one would
    # leave behind memory that the leak checker reports.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                 env DBUS_SESSION_BUS_ADDRESS=disabled:
                 ${PDV_XVFB_RUN} --auto-servernum "--server-args=-screen 0 1366x768x24")
    set(platform xcb)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform}")
endfunction()
