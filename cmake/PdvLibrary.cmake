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

# pdv_tests(NAME LABEL label LINK libs... [SOURCES extra...])
# One GoogleTest executable made of every .cpp in the calling folder, discovered by CTest
# with one label per area so that "ctest -L fiscal" runs one area.
function(pdv_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "LINK;SOURCES;PROPERTIES" ${ARGN})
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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
