server_add_test(world_player_pool_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_pool_test.cpp LIBS servercore)
server_add_test(world_vehicle_pool_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/vehicle_pool_test.cpp LIBS servercore)
server_add_test(world_departure_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/departure_test.cpp LIBS servercore)
server_add_test(world_bridge_respawn_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge_respawn_test.cpp LIBS servercore)
server_add_test(world_random_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_random_test.cpp LIBS servercore)
# The world benchmark: a program that prints figures, never run by ctest.
add_executable(world_bench ${CMAKE_CURRENT_LIST_DIR}/world_bench.cpp)
target_link_libraries(world_bench PRIVATE servercore)
server_warnings(world_bench)
