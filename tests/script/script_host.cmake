server_add_test(script_events_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/events_test.cpp LIBS servercore)
server_add_test(script_host_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp LIBS servercore)
server_add_test(script_packages_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/packages_test.cpp LIBS servercore)
server_add_test(script_api_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/api_test.cpp LIBS servercore)
