# Hostile scripts (crash and memory-safety probes) and the module API's signature check.
server_add_test(squirrel_hostile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_test.cpp LIBS squirrel)
