# copy_sources(<sources> <build> <copy> <out>): copies the sources as git knows them (tracked,
# and new files no ignore rule names) to <copy> and sets <out> to it, so that a second tree is
# built from another path; leaves out <build> where it lies inside them. Without git or a
# checkout it copies nothing and sets <out> to <sources> itself.
function(copy_sources sources build copy out)
  set(${out} "${sources}" PARENT_SCOPE)
  find_program(GIT git)
  if(NOT GIT OR NOT EXISTS "${sources}/.git")
    message(STATUS "no git checkout: the second tree builds the sources in place")
    return()
  endif()
  execute_process(COMMAND "${GIT}" -C "${sources}" -c core.quotePath=false
                          ls-files --cached --others --exclude-standard
    OUTPUT_VARIABLE listed RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR listed STREQUAL "")
    message(STATUS "git lists no sources: the second tree builds the sources in place")
    return()
  endif()
  string(REGEX REPLACE "\n$" "" listed "${listed}")
  string(REPLACE "\n" ";" files "${listed}")
  foreach(file IN LISTS files)
    # A file deleted but not yet committed is listed too.
    string(FIND "${sources}/${file}" "${build}/" in_build)
    if(EXISTS "${sources}/${file}" AND NOT IS_DIRECTORY "${sources}/${file}"
       AND NOT in_build EQUAL 0)
      get_filename_component(dir "${copy}/${file}" DIRECTORY)
      file(COPY "${sources}/${file}" DESTINATION "${dir}")
    endif()
  endforeach()
  set(${out} "${copy}" PARENT_SCOPE)
endfunction()
