# Writes the OpenAPI document into a C++ source at build time: cmake -DIN=... -DOUT=... -P embed.cmake
file(READ "${IN}" text)
file(WRITE "${OUT}" "// Made from ${IN} at build time.\n#include \"zenthor/control/control.h\"\n\nstd::string_view zenthor::control::openApiDocument() {\n  return R\"zenthor_openapi(${text})zenthor_openapi\";\n}\n")
