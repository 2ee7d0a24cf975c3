# Extractors packed at build time: the packer (pack) appends a file's payload text to the
# extractor without a payload, in the time of a copy and for files up to 2 GiB - 1.

# _tepimola_add_packed(<target> <file> <output name> <generated>): an executable target whose
# program carries <file>. It is linked as the extractor without a payload, then the packer
# writes the packed program over it; a change of the file or of the packer links and packs
# again.
function(_tepimola_add_packed target file name generated)
  _tepimola_payload_file(${target} "${file}" ${TEPIMOLA_LARGEST_PAYLOAD} "${generated}" file_path)
  tepimola_add_stub(${target})
  # A source only so that a file generated in this directory is made first; never compiled.
  target_sources(${target} PRIVATE "${file_path}")
  set_source_files_properties("${file_path}" PROPERTIES HEADER_FILE_ONLY ON)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    "${file_path}" "$<TARGET_FILE:tepimola-pack>")
  add_dependencies(${target} tepimola-pack)
  # The packer checks the name by the program's rules and refuses a file that has grown too
  # large since configuring.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND tepimola-pack --name "${name}" -- "${file_path}" "$<TARGET_FILE:${target}>"
    COMMENT "Packing ${file} into ${target}"
    VERBATIM)
endfunction()
