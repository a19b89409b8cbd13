# The kit's embedded files: its icons (assets/icons.txt says where each comes from), the two Noto
# fonts with their licence, the icon set's licence and two provenance lists. Everything is read into
# the library when it is built; nothing is read from disk when the program runs.
set(KIT_LUCIDE_VERSION 1.87.0)
set(KIT_LUCIDE_DIR ${CMAKE_SOURCE_DIR}/third_party/lucide-static)
set(KIT_NOTO_DIR /usr/share/fonts/truetype/noto)
# The fonts' licence: the SIL Open Font License under the copyright notice both fonts carry.
set(KIT_FONT_LICENCE ${CMAKE_CURRENT_SOURCE_DIR}/assets/fonts/OFL.txt)
set(KIT_ASSET_STAGING ${CMAKE_CURRENT_BINARY_DIR}/kit_assets)
set(KIT_ASSET_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/kit_embedded_assets.cpp)

# Each entry: <embedded path>=<file>=<where it comes from>[=<frame>].
set(kit_asset_entries
  "fonts/NotoSans.ttf=${KIT_NOTO_DIR}/NotoSans-Regular.ttf=fonts-noto-core NotoSans-Regular.ttf"
  "fonts/NotoSansMono.ttf=${KIT_NOTO_DIR}/NotoSansMono-Regular.ttf=fonts-noto-mono NotoSansMono-Regular.ttf"
  "fonts/OFL.txt=${KIT_FONT_LICENCE}=OFL-1.1 with the notice of fonts-noto-core NotoSans-Regular.ttf"
  "fonts/NotoSansMono-OFL.txt=${KIT_FONT_LICENCE}=OFL-1.1 with the notice of fonts-noto-mono NotoSansMono-Regular.ttf"
  "icons/LICENSE=${KIT_LUCIDE_DIR}/LICENSE=lucide-static@${KIT_LUCIDE_VERSION} LICENSE")
set(kit_asset_files ${KIT_NOTO_DIR}/NotoSans-Regular.ttf ${KIT_NOTO_DIR}/NotoSansMono-Regular.ttf
  ${KIT_LUCIDE_DIR}/LICENSE ${KIT_FONT_LICENCE})
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/assets/icons.txt kit_icon_lines REGEX "^[^#]")
# Each icon entry carries a fourth field, how the file is framed: "line:<stroke width>:<colour>",
# "design", or nothing for a file embedded as it is.
foreach(line IN LISTS kit_icon_lines)
  string(REPLACE " " ";" fields "${line}")
  list(LENGTH fields field_count)
  list(GET fields 0 name)
  list(GET fields 1 kind)
  set(frame "")
  if(kind STREQUAL "drawn")
    set(file ${CMAKE_CURRENT_SOURCE_DIR}/assets/icons/${name}.svg)
    set(origin "drawn for the kit")
  else()
    list(GET fields 2 stem)
    set(file ${KIT_LUCIDE_DIR}/icons/${stem}.svg)
    set(origin "lucide-static@${KIT_LUCIDE_VERSION} icons/${stem}.svg")
    if(kind STREQUAL "line")
      set(stroke_width 0.65)
      set(stroke_colour currentColor)
      if(field_count GREATER 3)
        list(GET fields 3 stroke_width)
      endif()
      if(field_count GREATER 4)
        list(GET fields 4 stroke_colour)
      endif()
      set(frame "line:${stroke_width}:${stroke_colour}")
      string(APPEND origin ", in the kit's line frame")
    elseif(kind STREQUAL "design")
      set(frame "design")
      string(APPEND origin ", on the design's canvas")
    elseif(NOT kind STREQUAL "lucide")
      message(FATAL_ERROR "assets/icons.txt: ${name} has the unknown kind ${kind}")
    endif()
  endif()
  list(APPEND kit_asset_entries "icons/${name}.svg=${file}=${origin}=${frame}")
  list(APPEND kit_asset_files ${file})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/assets/icons.txt)

string(REPLACE ";" "|" kit_asset_entries_arg "${kit_asset_entries}")
add_custom_command(
  OUTPUT ${KIT_ASSET_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${KIT_ASSET_SOURCE} -DSTAGING=${KIT_ASSET_STAGING}
          "-DENTRIES=${kit_asset_entries_arg}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_assets.cmake
  DEPENDS ${kit_asset_files} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_assets.cmake
  COMMENT "Embedding the kit's assets"
  VERBATIM)
target_sources(orsolt-ui PRIVATE ${KIT_ASSET_SOURCE})
# The assembler reads the files: a changed file must rebuild the object.
set_source_files_properties(${KIT_ASSET_SOURCE} PROPERTIES OBJECT_DEPENDS "${kit_asset_files}")
