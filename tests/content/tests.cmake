# The committed data/ tree must be exactly what the content generator writes:
# content is identified by checksum, so stale or hand-edited files would keep
# machines from playing together. The demo replays are recorded again from
# it and must come out byte for byte the same.
if(GLZ_BUILD_TOOLS)
  pkg_check_modules(GLZ_CONTENT_VORBIS QUIET vorbisenc)
  if(GLZ_CONTENT_VORBIS_FOUND)
    add_test(NAME content.data_matches_generator
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_content.sh $<TARGET_FILE:glz_content> ${CMAKE_SOURCE_DIR}/data
      $<TARGET_FILE:glz_record_demos>
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(content.data_matches_generator PROPERTIES TIMEOUT 300)
  endif()
endif()
