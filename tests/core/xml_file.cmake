server_add_test(core_xml_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_file_test.cpp LIBS servercore)
server_add_fuzzer(core_xml_nesting_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_nesting_fuzz.cpp LIBS servercore
                  SECONDS 20 SEEDS ${PROJECT_SOURCE_DIR}/tests/data/core)
