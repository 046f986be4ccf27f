# Hostile scripts (crash and memory-safety probes) and the module API's signature check.
server_add_test(squirrel_hostile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_test.cpp LIBS squirrel)
if(SERVER_TESTS)
  target_include_directories(squirrel_hostile_test PRIVATE ${PROJECT_SOURCE_DIR}/lib/squirrel)  # the step budget
endif()
