# How every folder declares its targets: an explicit list of sources and the
# targets it links, nothing found by globbing.
#
#   errandor_library(errandor_store
#     SOURCES TodoTable.cpp RowList.cpp
#     LINKS xbase errandor_forms Qt6::Core)
#
# A library that does not list Qt6::Widgets among its LINKS is a QtCore-only
# library: its sources cannot include a Qt GUI, widget or print header, in
# either spelling (<QWidget> is not on its include path; <QtWidgets/QWidget>
# stops at cmake/core-only/QtGui/qtgui-config.h).
#
#   errandor_tests(store_tests
#     SOURCES TodoTable_test.cpp
#     LINKS errandor_store
#     [TIMEOUT seconds] [WITHOUT_QT])
#
# A test executable links the shared test support (tests/support/), which
# brings GoogleTest, its main() and the offscreen application; its tests run
# under ctest with QT_QPA_PLATFORM=offscreen. WITHOUT_QT makes a plain
# GoogleTest executable instead (the engine's tests: standard library only).

function(errandor_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LINKS")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "errandor_library(${name}) lists no SOURCES")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  if(NOT "Qt6::Widgets" IN_LIST ARG_LINKS)
    target_include_directories(${name} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/core-only)
  endif()
endfunction()

function(errandor_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "WITHOUT_QT" "TIMEOUT" "SOURCES;LINKS")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 1500)
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "errandor_tests(${name}) lists no SOURCES")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_WITHOUT_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} DISCOVERY_TIMEOUT 60)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} errandor_test_support)
    gtest_discover_tests(${name}
      PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${ARG_TIMEOUT}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
