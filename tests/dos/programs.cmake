# The DOS programs the tests run under DOSBox beside the program: SETUP.COM prepares the screen
# a run starts on, AFTER.COM dumps what the run left of it, TICKS.COM says the BIOS clock's
# ticks. Built by the DOS build (services/system/dos/system.cmake) with
# TEPIMOLA_DOS_TEST_PROGRAMS.
foreach(tool setup:screen_setup after:screen_dump ticks:tick_count)
  string(REPLACE ":" ";" parts "${tool}")
  list(GET parts 0 name)
  list(GET parts 1 source)
  add_executable(tepimola_dos_${name} ${PROJECT_SOURCE_DIR}/tests/dos/${source}.cpp
                 ${PROJECT_SOURCE_DIR}/services/system/dos/start.S)
  target_include_directories(tepimola_dos_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(tepimola_dos_${name} PRIVATE -Os)
  string(TOUPPER "${name}" upper)
  set_target_properties(tepimola_dos_${name} PROPERTIES OUTPUT_NAME ${upper} SUFFIX .COM)
  tepimola_dos_link_script(tepimola_dos_${name} program.ld)
endforeach()

# SEAM.COM: the int 21h layer replaced by a fake, for the codes DOSBox cannot give.
add_executable(tepimola_dos_seam ${PROJECT_SOURCE_DIR}/tests/dos/seam_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/dos/resume.S
               ${PROJECT_SOURCE_DIR}/services/system/dos/start.S)
target_link_libraries(tepimola_dos_seam PRIVATE tepimola_services)
set_target_properties(tepimola_dos_seam PROPERTIES OUTPUT_NAME SEAM SUFFIX .COM)
tepimola_dos_link_script(tepimola_dos_seam program.ld)
