# Run by cpack after it made the package: its ar members' mode 100644, as dpkg-deb writes them.
# cpack gives them the modes of the files it wrote them from, under the umask of whoever packs.
# Each member's header is 60 bytes (name 16, time 12, owner 6, group 6, mode 8, size 10, end 2),
# its data padded to an even length; the mode is rewritten in place, the same 8 bytes wide.
find_program(TEPIMOLA_DD dd REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" end)
  set(at 8)
  while(at LESS end)
    file(READ "${package}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${at}")
    endif()
    if(NOT mode STREQUAL "100644  ")
      math(EXPR mode_at "${at} + 40")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E echo_append "100644  "
        COMMAND "${TEPIMOLA_DD}" "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
        RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "${package}: the mode of the member at byte ${at} was not rewritten")
      endif()
    endif()
    math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
