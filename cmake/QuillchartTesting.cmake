# Test helpers: every test carries its folder's prefix ("common.", "ink.", ...)
# and one of the labels unit, db or gui.

set(QC_TEST_DB_DIR ${CMAKE_BINARY_DIR}/testdb)

set(QC_DB_TEST_ENVIRONMENT
    QUILLCHART_TEST_ENV=${QC_TEST_DB_DIR}/test-env.ini
    ODBCINI=${QC_TEST_DB_DIR}/odbc.ini
    ODBCSYSINI=${QC_TEST_DB_DIR})

# qc_add_gtest(<prefix> <name> LABEL <unit|db|gui> SOURCES ... LIBRARIES ...)
function(qc_add_gtest prefix name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBRARIES" ${ARGN})
  set(target test_${prefix}_${name})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBRARIES} GTest::gtest GTest::gtest_main)
  if(T_LABEL STREQUAL "db")
    target_link_libraries(${target} PRIVATE Quillchart::test_support)
  endif()
  add_test(NAME ${prefix}.${name} COMMAND ${target})
  qc_set_test_label(${prefix}.${name} ${T_LABEL})
endfunction()

# qc_add_qtest(<prefix> <name> LABEL <unit|db|gui> SOURCES ... LIBRARIES ...)
function(qc_add_qtest prefix name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBRARIES" ${ARGN})
  set(target test_${prefix}_${name})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBRARIES} Qt6::Test)
  if(T_LABEL STREQUAL "db")
    target_link_libraries(${target} PRIVATE Quillchart::test_support)
  endif()
  add_test(NAME ${prefix}.${name} COMMAND ${target})
  qc_set_test_label(${prefix}.${name} ${T_LABEL})
endfunction()

# Every test runs with QUILLCHART_LOOPBACK_ONLY set: the programs' network searches refuse
# any network but the loopback one.
function(qc_set_test_label test label)
  if(label STREQUAL "db")
    set_tests_properties(${test} PROPERTIES LABELS db FIXTURES_REQUIRED qc_db
                         ENVIRONMENT "${QC_DB_TEST_ENVIRONMENT};QT_QPA_PLATFORM=offscreen;QUILLCHART_LOOPBACK_ONLY=1")
  elseif(label STREQUAL "gui")
    set_tests_properties(${test} PROPERTIES LABELS gui
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLCHART_LOOPBACK_ONLY=1")
  elseif(label STREQUAL "unit")
    set_tests_properties(${test} PROPERTIES LABELS unit ENVIRONMENT "QUILLCHART_LOOPBACK_ONLY=1")
  else()
    message(FATAL_ERROR "test ${test}: LABEL must be unit, db or gui")
  endif()
endfunction()
