# The Qt-free unit tests built for Windows, run under wine by CTest (the
# toolchain's emulator). One CTest test per program: wine's start-up is paid
# once per program, not once per case.
#
# Left out, as they test the POSIX side of things: the i2c-dev backend, the
# hidraw claims, the descriptor and signal tests of io/, the trace and log
# tests that need /dev/full and FIFOs, the shared simulated module's POSIX
# folder rules, kills and file-size limits, the backend factory's i2c-dev cases, and the telemetry (built with the
# panel only). io's Windows side has its own tests
# here (tests/windows/).

# Debian's GoogleTest sources (package googletest), built with the rest.
set(qlm_googletest /usr/src/googletest)
if(NOT EXISTS ${qlm_googletest}/CMakeLists.txt)
  message(FATAL_ERROR "${qlm_googletest} not found: install googletest (scripts/deps.sh)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${qlm_googletest} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(qlm_tests ${CMAKE_CURRENT_SOURCE_DIR})
file(GLOB support_sources CONFIGURE_DEPENDS ${qlm_tests}/support/*.cpp)
# The login folder of each test comes from CTest's environment here (below).
list(REMOVE_ITEM support_sources ${qlm_tests}/support/private_runtime_dir.cpp)
add_library(qlm_test_support STATIC ${support_sources})
target_include_directories(qlm_test_support PUBLIC ${qlm_tests}/support)
target_link_libraries(qlm_test_support PUBLIC qlm_panel_core qlm_adapter gtest)

# name folder [EXCLUDE file...] LIBS lib...
function(qlm_windows_test name folder)
  cmake_parse_arguments(arg "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${qlm_tests}/${folder}/*_test.cpp)
  foreach(excluded ${arg_EXCLUDE})
    list(REMOVE_ITEM sources ${qlm_tests}/${folder}/${excluded})
  endforeach()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${qlm_tests}/${folder})
  target_link_libraries(${name} PRIVATE qlm_test_support ${arg_LIBS} gtest_main)
  add_test(NAME windows_${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(windows_${name} PROPERTIES LABELS windows TIMEOUT 120)
endfunction()

qlm_windows_test(adapter_tests adapter EXCLUDE trace_format_test.cpp LIBS qlm_adapter)
qlm_windows_test(simulated_tests simulated EXCLUDE shared_module_posix_test.cpp LIBS qlm_adapter_simulated)
qlm_windows_test(device_tests device)
qlm_windows_test(panel_tests panel LIBS qlm_adapter_simulated)
qlm_windows_test(records_tests records LIBS qlm_records)
# watch_command_test raises POSIX signals (SIGTERM, SIGHUP); on Windows a
# console's events stand for them, tested in tests/windows.
qlm_windows_test(cli_tests cli EXCLUDE line_output_test.cpp restore_command_test.cpp
  watch_command_test.cpp LIBS qlm_tool)
qlm_windows_test(io_tests windows LIBS qlm_io qlm_tool)

add_subdirectory(${qlm_tests}/hid_emulator ${CMAKE_CURRENT_BINARY_DIR}/hid_emulator)
add_library(qlm_emulated_hid STATIC ${qlm_tests}/hid/emulated_hid.cpp)
target_include_directories(qlm_emulated_hid PUBLIC ${qlm_tests}/hid)
target_link_libraries(qlm_emulated_hid PUBLIC qlm_adapter_hid qlm_hid_emulator_models)
qlm_windows_test(hid_backend_tests hid EXCLUDE claim_test.cpp hidapi_library_test.cpp LIBS qlm_emulated_hid)

# Every test runs wine in a prefix of this build's own (never the user's
# ~/.wine), made once before the others start, and keeps its simulated
# module in a login folder of the build's (never the user's). Wine's menu
# builder stays off: it would make menu folders, file types and, for each
# Start-menu link, a desktop entry in the user's ~/.config and ~/.local.
set(qlm_wine_environment
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=winemenubuilder.exe=d;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/runtime")
find_program(qlm_wineboot wineboot REQUIRED)
add_test(NAME windows_wine_prefix COMMAND ${qlm_wineboot} --init)
set_tests_properties(windows_wine_prefix PROPERTIES
  LABELS windows FIXTURES_SETUP wine_prefix ENVIRONMENT "${qlm_wine_environment}" TIMEOUT 300)
get_property(qlm_all_tests DIRECTORY PROPERTY TESTS)
# After the last one, wine's server and services for the prefix are ended:
# nothing of a test run stays behind.
find_program(qlm_wineserver wineserver REQUIRED)
# (-k fails when the server has already gone by itself, which is as good.)
add_test(NAME windows_wine_stop COMMAND sh -c "\"$1\" -k; exit 0" sh ${qlm_wineserver})
set_tests_properties(windows_wine_stop PROPERTIES
  LABELS windows FIXTURES_CLEANUP wine_prefix ENVIRONMENT "${qlm_wine_environment}" TIMEOUT 60)
foreach(test ${qlm_all_tests})
  if(NOT test STREQUAL windows_wine_prefix)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "${qlm_wine_environment}")
  endif()
endforeach()

# The tool under wine, end to end: its outputs beside the Linux build's for
# the same simulated readings, and the Windows meanings of pipes, files and
# devices. QLM_LINUX_TOOL is the Linux build's qlm6610 (scripts/run-tests.sh
# gives it).
set(QLM_LINUX_TOOL "" CACHE FILEPATH "the Linux build's qlm6610, to compare the outputs with")
if(QLM_LINUX_TOOL)
  find_program(qlm_python3 python3 REQUIRED)
  find_program(qlm_wine wine REQUIRED)
  add_test(NAME windows_tool COMMAND ${qlm_python3} -m unittest -v test_tool_under_wine
    WORKING_DIRECTORY ${qlm_tests}/windows)
  set_tests_properties(windows_tool PROPERTIES LABELS windows TIMEOUT 300
    FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "${qlm_wine_environment};QLM_WINE=${qlm_wine};QLM6610_EXE=$<TARGET_FILE:qlm6610>;QLM6610_LINUX=${QLM_LINUX_TOOL};PYTHONDONTWRITEBYTECODE=1")
endif()

# The tool under wine on an emulated CP2112 through wine's HID bus, in a qemu
# guest (tests/vm/run-wine-hid-vm-test.sh), beside the Linux tool on the same
# bridge. QLM_HID_EMULATOR is the Linux build's static hid_bridge_emulator
# (scripts/run-tests.sh gives it).
set(QLM_HID_EMULATOR "" CACHE FILEPATH "the Linux build's hid_bridge_emulator, for the wine HID VM test")
if(QLM_LINUX_TOOL AND QLM_HID_EMULATOR)
  add_test(NAME wine_hid_vm
    COMMAND bash ${qlm_tests}/vm/run-wine-hid-vm-test.sh ${CMAKE_BINARY_DIR}/vm-kernel-wine
      ${CMAKE_CURRENT_BINARY_DIR}/wine-hid-vm ${QLM_HID_EMULATOR} ${QLM_LINUX_TOOL} $<TARGET_FILE:qlm6610>
      $<TARGET_FILE:qlm6610-panel> $<TARGET_FILE:panel_probe>)
  set_tests_properties(wine_hid_vm PROPERTIES LABELS "vm;windows" TIMEOUT 480)
endif()

# The Windows panel under wine, in an X server of its own (Xvfb): its window's
# controls read back against the tables (panel_probe, a Windows program that
# looks at the window from outside), a session acted out with the mouse
# giving the same adapter trace as the Linux panel's for the same clicks, at
# 0 and 3 ms a transfer, both programs' Windows words, and the window at
# 144 DPI (in a copy of the prefix).
add_executable(panel_probe ${qlm_tests}/windows/panel_probe.cpp)
# The window's own tests, made in their process (they need an X server: run
# by test_panel_under_wine.py in one of its own).
file(GLOB panel_view_sources CONFIGURE_DEPENDS ${qlm_tests}/windows/panel_view/*_test.cpp)
add_executable(panel_view_tests ${panel_view_sources})
target_link_libraries(panel_view_tests PRIVATE qlm_panel_windows_view gtest_main)
target_link_libraries(panel_probe PRIVATE qlm_panel_windows_view)
target_compile_definitions(panel_probe PRIVATE _WIN32_WINNT=0x0A00 WINVER=0x0A00)
set(QLM_LINUX_PANEL "" CACHE FILEPATH "the Linux build's qlm6610-panel, to compare the traces with")
if(QLM_LINUX_TOOL AND QLM_LINUX_PANEL)
  # Five tests, so that they run beside each other and the rest.
  foreach(part IN ITEMS PanelUnderWine PanelClosedByWindows PanelViewTests WindowsWords PanelAt144Dpi)
    add_test(NAME windows_panel_${part}
      COMMAND ${qlm_python3} -m unittest -v test_panel_under_wine.${part}
      WORKING_DIRECTORY ${qlm_tests}/windows)
    set_tests_properties(windows_panel_${part} PROPERTIES LABELS windows TIMEOUT 300
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "${qlm_wine_environment};QLM_WINE=${qlm_wine};QLM6610_EXE=$<TARGET_FILE:qlm6610>;QLM6610_PANEL_EXE=$<TARGET_FILE:qlm6610-panel>;QLM_PANEL_PROBE=$<TARGET_FILE:panel_probe>;QLM_PANEL_VIEW_TESTS=$<TARGET_FILE:panel_view_tests>;QLM6610_LINUX=${QLM_LINUX_TOOL};QLM6610_PANEL_LINUX=${QLM_LINUX_PANEL};PYTHONPATH=${qlm_tests}/support;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()

# The installer under wine: a silent install, the installed programs run, a
# silent uninstall that leaves nothing.
if(QLM_SETUP_EXE)
  find_program(qlm_python3 python3 REQUIRED)
  find_program(qlm_wine wine REQUIRED)
  set(qlm_installed_panel "")
  if(TARGET qlm6610-panel)
    set(qlm_installed_panel "$<TARGET_FILE_NAME:qlm6610-panel>")
  endif()
  add_test(NAME windows_installer COMMAND ${qlm_python3} -m unittest -v test_installer_under_wine
    WORKING_DIRECTORY ${qlm_tests}/windows)
  set_tests_properties(windows_installer PROPERTIES LABELS windows TIMEOUT 300
    FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "${qlm_wine_environment};QLM_WINE=${qlm_wine};QLM6610_SETUP=${QLM_SETUP_EXE};QLM6610_PANEL=${qlm_installed_panel};QLM_VERSION=${PROJECT_VERSION};QLM_PUBLISHER=${QLM_PUBLISHER};QLM_PRODUCT=${QLM_PRODUCT_NAME};PYTHONDONTWRITEBYTECODE=1")
endif()

# Not a test: the reference window for the Windows panel's start-up under
# wine (bench_panel_startup of the Linux build; docs/performance.md).
# With the panel's manifest, so that both load the same common controls.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/bare_win32_window.rc
  "1 24 \"${PROJECT_SOURCE_DIR}/app/windows/qlm6610-panel.manifest\"\n")
add_executable(bench_bare_win32_window WIN32 ${PROJECT_SOURCE_DIR}/bench/bare_win32_window.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/bare_win32_window.rc)
target_link_libraries(bench_bare_win32_window PRIVATE comctl32)
