# Lock-step between a server and three clients, each its own process, on loopback.
add_executable(sorvik_lockstep ${CMAKE_CURRENT_LIST_DIR}/lockstep.cpp)
target_link_libraries(sorvik_lockstep PRIVATE sorvik)
add_test(NAME SorvikLockstep.ServerAndThreeClients COMMAND sorvik_lockstep)
set_tests_properties(SorvikLockstep.ServerAndThreeClients PROPERTIES TIMEOUT 120)
# The flood test puts the project's relay between the honest client and the server.
add_dependencies(sorvik_test_relay_flood glz_udp_relay)
