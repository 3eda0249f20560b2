# Turns the device seed files (FILES, a list of paths) into a C++ source (OUTPUT) defining
# port::device::seedFiles(): each file's name and bytes, in file-name order.
set(body "")
set(table "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name ${path} NAME)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char seed${index}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${name}\", seed${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from src/resources/device/*.reg; do not edit.\n"
  "#include \"os/services/seed.h\"\n\n"
  "namespace port::device {\nnamespace {\n${body}"
  "const SeedFile table[] = {\n${table}    {nullptr, nullptr, 0}};\n"
  "} // namespace\n\n"
  "std::span<const SeedFile> seedFiles() { return {table, ${index}}; }\n\n"
  "} // namespace port::device\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
