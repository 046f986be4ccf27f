server_add_test(world_vehicle_damage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/vehicle_damage_test.cpp LIBS servercore)
server_add_test(world_clock_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_clock_test.cpp LIBS servercore)
server_add_test(world_entity_pools_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/entity_pools_test.cpp LIBS servercore)
server_add_test(world_entities_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_entities_test.cpp LIBS servercore)
server_add_fuzzer(world_vehicle_damage_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vehicle_damage_fuzz.cpp LIBS servercore SECONDS 20
                  SEEDS ${PROJECT_SOURCE_DIR}/tests/data/world/damage_fuzz)
server_add_test(world_entity_pools_random_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/entity_pools_random_test.cpp LIBS servercore)
