# The fake master as a program of its own, for drives of the real game
# (tests/kvnet/drive_master.sh: Close Server, closing the window while
# hosting and Quit with a master that holds its requests). The drive is not
# registered yet: it passes alone, but under load a one-second bound it
# measures in wall time can be missed (1.5 s seen beside a full suite).
add_executable(glz_fake_master ${CMAKE_CURRENT_LIST_DIR}/fake_master_main.cpp)
target_link_libraries(glz_fake_master PRIVATE Threads::Threads)
