# What scripts/unreached reads from the build folder: each product library (its name, source folder
# and archive) and each file whose contents count as reached: the programs, and the modules they
# load at run time. Written when the build is generated, so the script needs no CMake of its own.
get_property(kelvanor_product_libraries GLOBAL PROPERTY KELVANOR_PRODUCT_LIBRARIES)
get_property(kelvanor_program_targets GLOBAL PROPERTY KELVANOR_PROGRAMS)
set(kelvanor_reach_lines "")
foreach(library IN LISTS kelvanor_product_libraries)
  get_target_property(folder ${library} SOURCE_DIR)
  string(APPEND kelvanor_reach_lines "library\t${library}\t${folder}\t$<TARGET_FILE:${library}>\n")
endforeach()
foreach(program IN LISTS kelvanor_program_targets)
  string(APPEND kelvanor_reach_lines "program\t${program}\t$<TARGET_FILE:${program}>\n")
endforeach()
# The desk loads the video codec module when it first opens a video.
if(TARGET kelvanor-media-codecs)
  string(APPEND kelvanor_reach_lines
    "program\tkelvanor-media-codecs\t$<TARGET_FILE:kelvanor-media-codecs>\n")
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/unreached-inputs.tsv CONTENT "${kelvanor_reach_lines}")
