# Build settings of the environment monitor; they land in orv/environment_settings.h.
#
# ORV_PROHIBITED_PROGRAMS: one row a program, "Display name|windows.exe,...|linux,...". The
# names are process image names: compared without case on Windows, exactly on Linux (where
# the kernel keeps the first 15 bytes of a name).
set(ORV_PROHIBITED_PROGRAMS
    "AnyDesk|AnyDesk.exe|anydesk"
    "TeamViewer|TeamViewer.exe,TeamViewer_Service.exe,tv_w32.exe,tv_x64.exe|teamviewer,teamviewerd,TeamViewer"
    "RustDesk|rustdesk.exe|rustdesk"
    "VNC Server|winvnc.exe,winvnc4.exe,tvnserver.exe,vncserver.exe,uvnc_service.exe|x11vnc,Xvnc,Xtigervnc,x0vncserver,x0tigervncserver,vncserver,wayvnc"
    "Chrome Remote Desktop|remoting_host.exe,remoting_desktop.exe|chrome-remote-desktop-host,chrome-remote-desktop"
    "Parsec|parsecd.exe,pservice.exe|parsecd"
    "Splashtop|SRService.exe,SRFeature.exe,SRManager.exe,SRAgent.exe|SRFeature,SRAgent,splashtop-streamer"
    "OBS Studio|obs64.exe,obs32.exe,obs.exe|obs"
    "ChatGPT|ChatGPT.exe|chatgpt,ChatGPT"
    "Microsoft Copilot|Copilot.exe,M365Copilot.exe|"
    "Claude|claude.exe|claude-desktop"
    "Perplexity|Perplexity.exe|perplexity"
    CACHE STRING "Prohibited programs: rows of display name|Windows process names|Linux process names")
# What a virtual machine does to an exam: warn (the status row warns, the exam opens, the
# activity log records it) or refuse (the exam does not open).
set(ORV_VM_POLICY "warn" CACHE STRING "Virtual machines: warn or refuse")
set_property(CACHE ORV_VM_POLICY PROPERTY STRINGS warn refuse)
if(NOT ORV_VM_POLICY MATCHES "^(warn|refuse)$")
  message(FATAL_ERROR "ORV_VM_POLICY must be warn or refuse (is ${ORV_VM_POLICY})")
endif()

set(ORV_PROHIBITED_PROGRAM_ROWS "")
set(ORV_PROHIBITED_PROGRAM_COUNT 0)
foreach(_row IN LISTS ORV_PROHIBITED_PROGRAMS)
  string(REPLACE "|" ";" _fields "${_row}")
  list(LENGTH _fields _n)
  # A trailing empty field is dropped by the split; a row has a name and up to two name lists.
  if(_n LESS 2 OR _n GREATER 3)
    message(FATAL_ERROR "ORV_PROHIBITED_PROGRAMS: a row is name|windows names|linux names: ${_row}")
  endif()
  list(GET _fields 0 _name)
  list(GET _fields 1 _windows)
  set(_linux "")
  if(_n EQUAL 3)
    list(GET _fields 2 _linux)
  endif()
  foreach(_v _name _windows _linux)
    if(${_v} MATCHES "[\"\\\\]")
      message(FATAL_ERROR "ORV_PROHIBITED_PROGRAMS: no quotes or backslashes: ${_row}")
    endif()
  endforeach()
  math(EXPR ORV_PROHIBITED_PROGRAM_COUNT "${ORV_PROHIBITED_PROGRAM_COUNT} + 1")
  string(APPEND ORV_PROHIBITED_PROGRAM_ROWS "    {\"${_name}\", \"${_windows}\", \"${_linux}\"},\n")
endforeach()
if(ORV_VM_POLICY STREQUAL "refuse")
  set(ORV_VM_REFUSE_CXX true)
else()
  set(ORV_VM_REFUSE_CXX false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/environment_settings.h.in
               ${ORV_GENERATED_INCLUDE_DIR}/orv/environment_settings.h @ONLY)
