# Turns the program's image files (FILES, a list of paths named <kind>_<id>.<ext>, kind bitmap, icon or png,
# or <kind>_<id>_<dpi>dpi.<ext> for the artwork of a denser screen) into a C++ source (OUTPUT) defining
# resources::embeddedImages(): each file's kind, identifier, density and bytes.
set(body "")
set(table "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(stem ${path} NAME_WE)
  if(NOT stem MATCHES "^(bitmap|icon|png)_([0-9]+)(_([0-9]+)dpi)?$")
    message(FATAL_ERROR "${path}: an image file is named <bitmap|icon|png>_<id>[_<dpi>dpi]")
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(id ${CMAKE_MATCH_2})
  set(dpi 96)
  if(CMAKE_MATCH_4)
    set(dpi ${CMAKE_MATCH_4})
  endif()
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char image${index}[] = {${bytes}};\n")
  string(APPEND table "    {ImageKind::${kind}, ${id}, ${dpi}, image${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from src/resources/images/; do not edit.\n"
  "#include \"resources/embedded_images.h\"\n\n"
  "namespace resources {\nnamespace {\n${body}"
  "const EmbeddedImage table[] = {\n${table}};\n"
  "} // namespace\n\n"
  "std::span<const EmbeddedImage> embeddedImages() { return table; }\n\n"
  "} // namespace resources\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
