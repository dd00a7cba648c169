# Writes the message catalogue as C++ source, so that the model library
# reports its errors with the catalogue's text without reading a file.
#   cmake -DIN=data/MODEL.ERR -DOUT=catalogue.cpp -P embed-catalogue.cmake
file(READ "${IN}" text)
string(FIND "${text}" ")catalogue\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the text that ends the embedded string")
endif()
file(WRITE "${OUT}.tmp"
  "// Made at build time from data/MODEL.ERR: the message catalogue.\n"
  "#include \"util/error.h\"\n\n"
  "namespace paddy::util {\n\n"
  "std::string_view BuiltInCatalogue() {\n"
  "  static constexpr char kText[] = R\"catalogue(${text})catalogue\";\n"
  "  return {kText, sizeof kText - 1};\n"
  "}\n\n"
  "}  // namespace paddy::util\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
