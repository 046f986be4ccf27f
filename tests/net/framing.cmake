server_add_test(net_framing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/framing_test.cpp LIBS servercore)
server_add_test(net_server_family_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_family_test.cpp LIBS servercore)
server_add_fuzzer(net_packet_loop_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/packet_loop_fuzz.cpp LIBS servercore SECONDS 20
                  SEEDS ${CMAKE_CURRENT_LIST_DIR}/packet_loop_seeds)
# Writes the fuzzer's seeds above from the framing layer (run by hand after a
# message's layout changes: net_packet_loop_seed_writer tests/net/packet_loop_seeds).
add_executable(net_packet_loop_seed_writer ${CMAKE_CURRENT_LIST_DIR}/packet_loop_seed_writer.cpp)
target_link_libraries(net_packet_loop_seed_writer PRIVATE servercore)
server_add_test(net_departure_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/departure_test.cpp LIBS servercore)
server_add_test(net_world_lists_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_lists_test.cpp LIBS servercore)
