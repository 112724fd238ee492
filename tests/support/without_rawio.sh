# shellcheck shell=bash
# Sourced by the checks that start a program on the real-card path without
# the port privilege, so that no port can ever be opened.
#   "${drop_rawio[@]}" PROGRAM ARGS...   runs PROGRAM with every capability
#                                        but CAP_SYS_RAWIO (as root, or root
#                                        of a user namespace)
#   without_rawio PROGRAM ARGS...        the same as root; as another user,
#                                        who has no capability, PROGRAM alone
drop_rawio=(capsh --drop=cap_sys_rawio -- -c 'exec "$0" "$@"')
without_rawio() {
  if [[ $(id -u) -eq 0 ]]; then
    "${drop_rawio[@]}" "$@"
  else
    "$@"
  fi
}
