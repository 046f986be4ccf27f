server_add_test(net_framing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/framing_test.cpp LIBS servercore)
server_add_test(net_server_family_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_family_test.cpp LIBS servercore)
server_add_fuzzer(net_packet_loop_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/packet_loop_fuzz.cpp LIBS servercore SECONDS 20)
server_add_test(net_departure_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/departure_test.cpp LIBS servercore)
