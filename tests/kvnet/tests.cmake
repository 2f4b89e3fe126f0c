# The fake master as a program of its own, for drives of the real game
# (tests/kvnet/drive_master.sh, registered with the game's drives as
# glazwick.drive_held_master: Close Server, closing the window while hosting
# and Quit with a master that holds its requests).
add_executable(glz_fake_master ${CMAKE_CURRENT_LIST_DIR}/fake_master_main.cpp)
target_link_libraries(glz_fake_master PRIVATE Threads::Threads)
