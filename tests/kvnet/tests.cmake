# The real game against the fake master as a program of its own: Close
# Server, closing the window while hosting and Quit with a master that holds
# its requests.
add_executable(glz_fake_master ${CMAKE_CURRENT_LIST_DIR}/fake_master_main.cpp)
target_link_libraries(glz_fake_master PRIVATE Threads::Threads)
find_package(X11)
if(X11_FOUND)
  add_test(NAME glazwick.drive_held_master
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_master.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/held_master
            $<TARGET_FILE:glz_fake_master> $<TARGET_FILE:glz_close_window> 27600
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_held_master PROPERTIES TIMEOUT 400)
endif()
