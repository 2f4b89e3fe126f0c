# The game binary itself: its failure path without a display and a whole
# run under X ended by closing the window.
find_package(X11)
if(X11_FOUND)
  add_executable(glz_close_window ${CMAKE_CURRENT_LIST_DIR}/close_window.cpp)
  target_link_libraries(glz_close_window PRIVATE ${X11_LIBRARIES})
  target_include_directories(glz_close_window PRIVATE ${X11_INCLUDE_DIR})
  add_test(NAME glazwick.window
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_glazwick.sh $<TARGET_FILE:glazwick> $<TARGET_FILE:glz_close_window> window
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endif()
add_test(NAME glazwick.no_display
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_glazwick.sh $<TARGET_FILE:glazwick> none nodisplay
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
# The game driven by keys on its own X server through a whole local match.
add_test(NAME glazwick.drive_local_match
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_glazwick.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/drive
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(glazwick.drive_local_match PROPERTIES TIMEOUT 1500)
# The same on a first run whose home is a full disk.
add_test(NAME glazwick.drive_full_disk
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_glazwick.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/drive_full fulldisk
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(glazwick.drive_full_disk PROPERTIES TIMEOUT 1500)
# Four local players on a split screen, and a first run then a warm start.
add_test(NAME glazwick.drive_four_players
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_glazwick.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/drive_four four
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_test(NAME glazwick.drive_first_and_warm_run
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_glazwick.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/drive_warm warm
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(glazwick.drive_four_players glazwick.drive_first_and_warm_run PROPERTIES TIMEOUT 1500)
# Two players through two matches played to their end, New Game, and the
# first match's replay chosen in the file dialog.
add_test(NAME glazwick.drive_two_players
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_glazwick.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/drive_two two
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(glazwick.drive_two_players PROPERTIES TIMEOUT 1800)
# The window stepped to 640 by 480 from the video options: every screen fills it.
add_test(NAME glazwick.drive_window_shapes
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_glazwick.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/drive_shapes shapes
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(glazwick.drive_window_shapes PROPERTIES TIMEOUT 1500)
# A 21:9 window: the menu logo whole; a match resized as it runs and while paused.
add_test(NAME glazwick.drive_wide_window
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_glazwick.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/drive_wide wide
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(glazwick.drive_wide_window PROPERTIES TIMEOUT 1500)
# Fire on a value's arrow again and again, and resizes by hand: the menu's
# selection stays.
add_test(NAME glazwick.drive_selection
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_glazwick.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/drive_selection selection
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(glazwick.drive_selection PROPERTIES TIMEOUT 1500)
# LAN play between real game processes, each on its own X server, driven by
# keys: a match hosted and joined from the menus with equal state hashes in
# every process, Close Server, a join with no server, a stretched load, a
# load that fails on the client or on the host, a long pause. Each scenario
# has a port of its own, so they run side by side.
if(X11_FOUND)
  set(glz_lan_port 27301)
  foreach(scenario match close hostquits noserver slowload leave leaveover failedload hostfailedload longpause)
    add_test(NAME glazwick.lan_${scenario}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_lan.sh $<TARGET_FILE:glazwick>
        ${CMAKE_BINARY_DIR}/screenshots/lan_${scenario} ${scenario} ${glz_lan_port} $<TARGET_FILE:glz_close_window>
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(glazwick.lan_${scenario} PROPERTIES TIMEOUT 1800)
    math(EXPR glz_lan_port "${glz_lan_port} + 1")
  endforeach()
endif()
# The lossy relay's test runs the relay program itself.
add_dependencies(game_test_udp_relay glz_udp_relay)
# Against a hostile server (crafted messages change nothing), and a LAN
# match of three processes whose clients join through the lossy relay. Their
# ports depend on the build directory, so that the suites of two builds on
# one machine do not meet (the relay drive takes two).
if(X11_FOUND)
  string(MD5 glz_dir_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${glz_dir_hash}" 0 3 glz_dir_hash)
  math(EXPR glz_crafted_port "40000 + (0x${glz_dir_hash} % 1000) * 4")
  math(EXPR glz_relay_port "${glz_crafted_port} + 2")
  add_test(NAME glazwick.drive_crafted_packets
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_crafted.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/crafted
            ${glz_crafted_port} $<TARGET_FILE:glz_fake_server> $<TARGET_FILE:glz_close_window>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  add_test(NAME glazwick.drive_relay_match
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_relay.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/relay
            ${glz_relay_port} $<TARGET_FILE:glz_udp_relay>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_crafted_packets glazwick.drive_relay_match PROPERTIES TIMEOUT 1800)
  # A raw client sends malformed UTF-8 as chat lines and screen names to a
  # real host with an honest client joined: both keep drawing and answering.
  math(EXPR glz_hostile_text_port "${glz_crafted_port} + 1")
  add_test(NAME glazwick.drive_hostile_text
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_hostile_text.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/hostile_text
            ${glz_hostile_text_port} $<TARGET_FILE:glz_raw_client> $<TARGET_FILE:glz_close_window>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_hostile_text PROPERTIES TIMEOUT 1800 RESOURCE_GROUPS "game:2")
  # The real game against a master that holds its requests: Close Server,
  # closing the window while hosting, and Quit each return at once, as the
  # game reports the time it was held.
  math(EXPR glz_master_drive_port "${glz_crafted_port} + 4004")
  add_test(NAME glazwick.drive_held_master
    COMMAND ${CMAKE_SOURCE_DIR}/tests/kvnet/drive_master.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/held_master
            $<TARGET_FILE:glz_fake_master> $<TARGET_FILE:glz_close_window> ${glz_master_drive_port}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_held_master PROPERTIES TIMEOUT 1800 RESOURCE_GROUPS "game:1")
  # A server that sends well-formed messages out of place (a flood of
  # starts, a refusal after the answer, a pause with no match, seeded
  # random traffic): the game keeps answering and ends each session on its
  # menus.
  math(EXPR glz_hostile_server_port "${glz_crafted_port} + 8004")
  add_test(NAME glazwick.drive_hostile_server
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_hostile_server.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/hostile_server
            ${glz_hostile_server_port} $<TARGET_FILE:glz_fake_server> $<TARGET_FILE:glz_close_window>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_hostile_server PROPERTIES TIMEOUT 900 RESOURCE_GROUPS "game:1")
  # A host and a client typing into their fields and chat lines by keys.
  math(EXPR glz_text_entry_port "${glz_crafted_port} + 16004")
  add_test(NAME glazwick.drive_text_entry
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_text_entry.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/text_entry
            ${glz_text_entry_port} $<TARGET_FILE:glz_close_window>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_text_entry PROPERTIES TIMEOUT 1500 RESOURCE_GROUPS "game:2")
  # A server that strands, freezes or rewrites its client (a start with the
  # hello's answer, a match gone silent, a flood of frames, options out of
  # range): the game keeps its connection while it shows a role's menu,
  # leaves a silent match on Escape, answers keys through the flood and
  # saves only what its menus offer.
  math(EXPR glz_unfaithful_server_port "${glz_crafted_port} + 12004")
  add_test(NAME glazwick.drive_unfaithful_server
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_hostile_server.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/unfaithful_server
            ${glz_unfaithful_server_port} $<TARGET_FILE:glz_fake_server> $<TARGET_FILE:glz_close_window> 0 unfaithful
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_unfaithful_server PROPERTIES TIMEOUT 900 RESOURCE_GROUPS "game:1")
  # A server that confirms a pause and then says nothing: the client leaves
  # by keys, master or not.
  math(EXPR glz_pausing_server_port "${glz_crafted_port} + 8005") # beside the hostile server's
  add_test(NAME glazwick.drive_pausing_server
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_hostile_server.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/pausing_server
            ${glz_pausing_server_port} $<TARGET_FILE:glz_fake_server> $<TARGET_FILE:glz_close_window> 0 pause
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_pausing_server PROPERTIES TIMEOUT 900 RESOURCE_GROUPS "game:1")
  # A host held up mid-match with a client joined: its X server stopped 20 s
  # (its main thread alone waits), its whole process stopped 19 s, its X
  # server stopped 20 s with a ring of 2 s (its player removed, the server kept).
  math(EXPR glz_held_port "${glz_crafted_port} + 12005") # beside the unfaithful server's
  foreach(held xserver process long)
    add_test(NAME glazwick.drive_held_${held}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_lan.sh $<TARGET_FILE:glazwick>
              ${CMAKE_BINARY_DIR}/screenshots/held_${held} held${held} ${glz_held_port} $<TARGET_FILE:glz_close_window>
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(glazwick.drive_held_${held} PROPERTIES TIMEOUT 1500 RESOURCE_GROUPS "game:2")
    math(EXPR glz_held_port "${glz_held_port} + 1")
  endforeach()
  set_tests_properties(glazwick.drive_held_long PROPERTIES RESOURCE_GROUPS "game:3")
  # Three games at once: alone, so that no other test starves them.
  set_tests_properties(glazwick.drive_relay_match PROPERTIES RUN_SERIAL TRUE)
  # Player setup of a host and a client with three players, the client
  # behind the relay with a fixed delay each way, then a match of both.
  math(EXPR glz_slow_setup_port "${glz_crafted_port} + 20004")
  foreach(delay 100 250)
    add_test(NAME glazwick.drive_slow_setup_${delay}ms
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_slow_setup.sh $<TARGET_FILE:glazwick>
              ${CMAKE_BINARY_DIR}/screenshots/slow_setup_${delay} ${glz_slow_setup_port} $<TARGET_FILE:glz_udp_relay> ${delay}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(glazwick.drive_slow_setup_${delay}ms PROPERTIES TIMEOUT 1800 RESOURCE_GROUPS "game:2")
    math(EXPR glz_slow_setup_port "${glz_slow_setup_port} + 2")
  endforeach()
  # Chat and voice floods from a third connection beside a running match of
  # a host and a client behind the relay with a fixed delay.
  math(EXPR glz_flood_port "${glz_crafted_port} + 20012")
  add_test(NAME glazwick.drive_flood
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_flood.sh $<TARGET_FILE:glazwick> ${CMAKE_BINARY_DIR}/screenshots/flood
            ${glz_flood_port} $<TARGET_FILE:glz_udp_relay> $<TARGET_FILE:glz_raw_client>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_flood PROPERTIES TIMEOUT 1800 RESOURCE_GROUPS "game:2")
  # Thirty flooders of the honest players' own address, reconnecting as
  # soon as they are dropped, beside a running match of a host and a client
  # behind the relay that chats a line a second.
  math(EXPR glz_flood_reconnect_port "${glz_crafted_port} + 20020") # and the relay's, one above
  add_test(NAME glazwick.drive_flood_reconnect
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_flood_reconnect.sh $<TARGET_FILE:glazwick>
            ${CMAKE_BINARY_DIR}/screenshots/flood_reconnect ${glz_flood_reconnect_port} $<TARGET_FILE:glz_udp_relay>
            $<TARGET_FILE:glz_raw_client>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_flood_reconnect PROPERTIES TIMEOUT 1800 RESOURCE_GROUPS "game:2")
  # Four local players of a client step their characters at a hand's
  # fastest and press once together beside a host with one player.
  math(EXPR glz_four_setup_port "${glz_crafted_port} + 20024")
  add_test(NAME glazwick.drive_four_setup
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_four_setup.sh $<TARGET_FILE:glazwick>
            ${CMAKE_BINARY_DIR}/screenshots/four_setup ${glz_four_setup_port}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_four_setup PROPERTIES TIMEOUT 1800 RESOURCE_GROUPS "game:2")
  # The client behind a 150 ms relay leaves the match by its own menu.
  add_test(NAME glazwick.drive_slow_leave_150ms
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drive_slow_setup.sh $<TARGET_FILE:glazwick>
            ${CMAKE_BINARY_DIR}/screenshots/slow_leave_150 ${glz_slow_setup_port} $<TARGET_FILE:glz_udp_relay> 150 240 leave
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(glazwick.drive_slow_leave_150ms PROPERTIES TIMEOUT 1800 RESOURCE_GROUPS "game:2")
endif()
# Every drive starts real game processes (each with its own X server) that
# must keep ticking: scripts/test.sh gives ctest a resource "game" of as
# many slots as the machine has cores, and each drive takes one slot per game
# process, so the drives never crowd out each other's games however many
# other tests run beside them. (Without a resource file, as in a plain
# ctest call, nothing is limited.)
set_tests_properties(glazwick.drive_local_match glazwick.drive_full_disk glazwick.drive_four_players glazwick.drive_first_and_warm_run
  glazwick.drive_two_players glazwick.drive_window_shapes glazwick.drive_wide_window PROPERTIES RESOURCE_GROUPS "game:1")
if(X11_FOUND)
  set_tests_properties(glazwick.lan_match glazwick.lan_close glazwick.lan_leaveover glazwick.drive_relay_match
    PROPERTIES RESOURCE_GROUPS "game:3")
  set_tests_properties(glazwick.lan_hostquits glazwick.lan_noserver glazwick.lan_slowload glazwick.lan_leave
    glazwick.lan_failedload glazwick.lan_hostfailedload glazwick.lan_longpause PROPERTIES RESOURCE_GROUPS "game:2")
  set_tests_properties(glazwick.drive_crafted_packets PROPERTIES RESOURCE_GROUPS "game:1")
endif()
set_tests_properties(glazwick.drive_selection PROPERTIES RESOURCE_GROUPS "game:1")
