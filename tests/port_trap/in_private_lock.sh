#!/usr/bin/env bash
# Runs COMMAND in a mount namespace of its own, with an empty /run/lock, so
# that the card's lock file of the machine is never touched; with --lockdown
# first, the kernel's lockdown file there says "[integrity]".
#   in_private_lock.sh [--lockdown] COMMAND ARGS...
set -uo pipefail
if [[ -z ${VANTREL_PRIVATE_LOCK:-} ]]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: pas d'espace de montage privé ici (unshare -m refusé)" >&2
    exit 77
  fi
  VANTREL_PRIVATE_LOCK=1 exec unshare -m --propagation private "$0" "$@"
fi
mkdir -p /run/lock 2>/dev/null
mount -t tmpfs -o mode=1777 vantrel-lock /run/lock || { echo "SKIP: /run/lock privé impossible" >&2; exit 77; }
if [[ ${1:-} == --lockdown ]]; then
  shift
  mkdir -p /sys/kernel/security 2>/dev/null
  mount -t tmpfs vantrel-security /sys/kernel/security || { echo "SKIP: lockdown simulé impossible" >&2; exit 77; }
  echo "none [integrity] confidentiality" >/sys/kernel/security/lockdown
fi
unset VANTREL_PRIVATE_LOCK
exec "$@"
