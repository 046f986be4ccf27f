server_add_test(world_name_tables_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/name_tables_test.cpp LIBS servercore)
server_add_test(world_utilities_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_utilities_test.cpp LIBS servercore)
server_add_test(world_surface_data_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface_data_test.cpp LIBS servercore)
server_add_test(world_car_colours_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/car_colours_test.cpp LIBS servercore)
server_add_test(world_weapon_data_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/weapon_data_test.cpp LIBS servercore)
server_add_test(world_handling_data_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/handling_data_test.cpp LIBS servercore)
# Seeds: every line of the data-file fixtures, after the first byte that
# picks the output size.
file(GLOB_RECURSE WORLD_DATA_FIXTURES ${PROJECT_SOURCE_DIR}/tests/data/world/*)
server_add_fuzzer(world_text_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_fuzz.cpp LIBS servercore SECONDS 20
                  SEED_LINES ${WORLD_DATA_FIXTURES} SEED_PREFIXES "@")
