# The fuzz corpus replayed through every loader as ordinary tests (normal and
# sanitizer builds), and the seed files made by our own savers.
add_executable(fuzz_corpus_replay ${CMAKE_CURRENT_LIST_DIR}/corpus_replay.cpp)
target_link_libraries(fuzz_corpus_replay PRIVATE glztest_support glzgame)
gtest_discover_tests(fuzz_corpus_replay
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300)
