server_add_test(world_player_pool_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_pool_test.cpp LIBS servercore)
