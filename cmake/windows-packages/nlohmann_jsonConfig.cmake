include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
qlm_host_header_library(nlohmann_json::nlohmann_json nlohmann)
set(nlohmann_json_FOUND TRUE)
