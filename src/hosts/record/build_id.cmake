# Writes build_info.cpp: the program's version, the build id (a digest of the game's sources) and the
# list of data files. Run by the build whenever one of those sources changes.
#   cmake -DOUT=FILE -DVERSION=V -DSOURCE_ROOT=DIR -DDATA_ROOT=DIR -DSOURCES="a;b;..." -DDATA="x;y;..."
#         -P build_id.cmake
# SOURCES and DATA are paths relative to SOURCE_ROOT and DATA_ROOT.

set(digests "")
foreach(source ${SOURCES})
  file(SHA256 ${SOURCE_ROOT}/${source} digest)
  string(APPEND digests "${source} ${digest}\n")
endforeach()
string(SHA256 all "${digests}")
string(SUBSTRING ${all} 0 16 build_id)

set(names "")
foreach(name ${DATA})
  string(APPEND names "    \"${name}\",\n")
endforeach()

set(text "// Written by the build (src/hosts/record/build_id.cmake): do not edit.
#include \"hosts/record/build_info.h\"

#include <array>

namespace kovrel {

namespace {
constexpr std::array<std::string_view, ${DATA_COUNT}> Names = {
${names}};
} // namespace

std::string_view ProgramVersion() {
    return \"${VERSION}\";
}

std::string_view BuildId() {
    return \"${build_id}\";
}

std::span<const std::string_view> DataFileNames() {
    return Names;
}

} // namespace kovrel
")

# Rewritten only when it changes, so that an unchanged id links nothing anew.
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
