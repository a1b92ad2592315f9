# The version check of Debian's own package, which is the copy used.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
