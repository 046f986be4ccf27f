# The execution fuzzer: arbitrary source or closure streams compiled (or loaded) and run
# under a step budget, seeded with the conformance cases and their compiled streams.
set(SQEXEC_SEEDS ${PROJECT_SOURCE_DIR}/tests/data/lib/squirrel/cases ${PROJECT_SOURCE_DIR}/tests/data/lib/squirrel/fuzz/closures)
server_add_fuzzer(squirrel_exec_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqexec_fuzz.cpp LIBS squirrel SECONDS 30
                  SEEDS ${SQEXEC_SEEDS})
if(TARGET squirrel_exec_fuzz)
  target_include_directories(squirrel_exec_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/lib/squirrel)
endif()
