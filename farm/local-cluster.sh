#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for the farm's tests and for
# trying farm/submit.sh without a real cluster.
#
#   farm/local-cluster.sh start|stop|status
#
# Everything lies in one folder of its own, ${LUMO_CLUSTER_DIR:-/tmp/lumo-cluster}:
# the generated slurm.conf, a munge key and munged's socket, the controller's
# state, slurmd's spool, the logs and the pid files. The daemons (munged,
# slurmctld, slurmd) run as root without systemd, on the ports
# ${LUMO_CLUSTER_PORT:-16817} (slurmctld) and the one after it (slurmd), away
# from a system Slurm's 6817 and 6818. The node has the CPUs and the memory of
# this machine (`slurmd -C`) and one partition, "lumo".
#
# The Slurm commands reach this cluster with SLURM_CONF set to its slurm.conf
# (start prints the line to export). `start` waits until the node is idle
# (at most ${LUMO_CLUSTER_TIMEOUT:-60} seconds, then fails with the end of the
# logs); `stop` cancels the cluster's jobs and ends the daemons named in its
# pid files, and nothing else, and returns once they have exited (their
# ports are free again); `status` says what runs.
#
# Exit status: 0 done, 1 failed (why on standard error), 64 usage error.
set -euo pipefail

usage() {
  echo "usage: local-cluster.sh start|stop|status" >&2
  echo "       (folder: LUMO_CLUSTER_DIR, default /tmp/lumo-cluster; ports: LUMO_CLUSTER_PORT and the one after," >&2
  echo "       default 16817; start's wait: LUMO_CLUSTER_TIMEOUT seconds, default 60)" >&2
  exit 64
}

die() {
  echo "local-cluster.sh: $*" >&2
  exit 1
}

[ $# -eq 1 ] || usage
command=$1
case "$command" in start | stop | status) ;; *) usage ;; esac

dir=${LUMO_CLUSTER_DIR:-/tmp/lumo-cluster}
port=${LUMO_CLUSTER_PORT:-16817}
timeout=${LUMO_CLUSTER_TIMEOUT:-60}
[[ "$dir" == /* ]] || die "LUMO_CLUSTER_DIR must be an absolute path: $dir"
[[ "$dir" != *[[:space:]]* ]] || die "LUMO_CLUSTER_DIR must not contain blanks (slurm.conf cannot quote them): $dir"
[[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1024 ] && [ "$port" -le 65534 ] ||
  die "LUMO_CLUSTER_PORT must be a port from 1024 to 65534: $port"
[[ "$timeout" =~ ^[0-9]+$ ]] && [ "$timeout" -ge 1 ] || die "LUMO_CLUSTER_TIMEOUT must be whole seconds above 0: $timeout"

conf=$dir/slurm.conf
run=$dir/run
logs=$dir/log
socket=$dir/munge/munge.socket
export SLURM_CONF=$conf
# The daemons, in the order they start; each has a pid file in $run.
daemons=(munged slurmctld slurmd)

# The pid in a daemon's pid file when that process still runs that daemon;
# empty otherwise (no file, a stale one, or a pid taken by another program).
live_pid() {
  local file=$run/$1.pid pid
  [ -r "$file" ] || return 0
  pid=$(tr -dc '0-9' <"$file")
  [ -n "$pid" ] && [ -r "/proc/$pid/comm" ] || return 0
  # /proc/PID/comm is cut at 15 characters.
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "${1:0:15}" ] && echo "$pid"
  return 0
}

# Whether process PID still runs daemon $2: a daemon removes its pid file
# before it has finished exiting (slurmctld lingers for up to a second), so
# stop waits on the process itself. A zombie has exited.
runs_as() {
  local state
  state=$(sed -e 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 1) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ] &&
    [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "${2:0:15}" ]
}

show_logs() {
  local log
  for log in "$logs"/*.log; do
    [ -f "$log" ] || continue
    echo "--- the end of $log:" >&2
    tail -n 15 "$log" >&2
  done
}

node_state() { sinfo -h -N -o %T 2>/dev/null | head -n 1; }

stop() {
  local name pid waited
  # The cluster's jobs first, so that no job step outlives its slurmd.
  if [ -n "$(live_pid slurmctld)" ]; then
    local jobs
    jobs=$(squeue -h -o %A 2>/dev/null | sort -u || true)
    if [ -n "$jobs" ]; then
      # shellcheck disable=SC2086 # job ids: digits only
      scancel $jobs 2>/dev/null || true
      for ((waited = 0; waited < 30; waited++)); do
        [ -z "$(squeue -h -o %A 2>/dev/null || true)" ] && break
        sleep 1
      done
    fi
  fi
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    name=${daemons[i]}
    pid=$(live_pid "$name")
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    for ((waited = 0; waited < 100; waited++)); do
      runs_as "$pid" "$name" || break
      sleep 0.1
    done
    if runs_as "$pid" "$name"; then
      echo "local-cluster.sh: $name (pid $pid) did not stop in 10 s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      while runs_as "$pid" "$name"; do sleep 0.1; done
    fi
    echo "stopped $name (pid $pid)"
  done
  rm -f "$run"/*.pid
}

status() {
  local name pid all=0
  for name in "${daemons[@]}"; do
    pid=$(live_pid "$name")
    if [ -n "$pid" ]; then
      echo "$name: running (pid $pid)"
    else
      echo "$name: not running"
      all=1
    fi
  done
  if [ "$all" -eq 0 ]; then
    echo "node: $(node_state)"
    echo "jobs: $(squeue -h -o %i 2>/dev/null | wc -l)"
    echo "export SLURM_CONF=$conf"
  fi
  return "$all"
}

write_conf() {
  local host node memory cpus
  host=$(hostname -s)
  # "NodeName=vm CPUs=2 Boards=1 SocketsPerBoard=1 CoresPerSocket=2 ThreadsPerCore=1 RealMemory=24105"
  node=$(slurmd -C 2>/dev/null | head -n 1 | sed -e 's/^NodeName=[^ ]* *//') || true
  if [[ ! "$node" =~ CPUs=[0-9]+ ]]; then
    cpus=$(nproc)
    memory=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
    node="CPUs=$cpus RealMemory=$memory"
  fi
  cat >"$conf" <<EOF
# Generated by farm/local-cluster.sh: a one-node cluster on $host.
ClusterName=lumo
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$run/slurmctld.pid
SlurmdPidFile=$run/slurmd.pid
SlurmctldLogFile=$logs/slurmctld.log
SlurmdLogFile=$logs/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
ReturnToService=2
# Cancelled or failed jobs leave the queue quickly and do not hold others
# that wait for them.
KillWait=5
MinJobAge=300
DependencyParameters=kill_invalid_depend
NodeName=lumo-node NodeAddr=127.0.0.1 NodeHostname=$host $node State=UNKNOWN
PartitionName=lumo Nodes=lumo-node Default=YES MaxTime=INFINITE State=UP
EOF
}

start() {
  local name missing=()
  for name in munged mungekey slurmctld slurmd sinfo; do
    command -v "$name" >/dev/null 2>&1 || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] || die "not installed: ${missing[*]} (scripts/install-deps.sh installs slurmctld, slurmd, slurm-client and munge)"
  [ "$(id -u)" -eq 0 ] || die "the daemons run as root: run this as root"

  local running=0
  for name in "${daemons[@]}"; do [ -n "$(live_pid "$name")" ] && running=$((running + 1)); done
  if [ "$running" -eq ${#daemons[@]} ]; then
    echo "already running in $dir"
    echo "export SLURM_CONF=$conf"
    return 0
  fi
  # Half a cluster (a daemon that died) is stopped and started anew.
  [ "$running" -eq 0 ] || stop >/dev/null

  # munged refuses key and socket folders that others can write to.
  [ -d "$dir" ] || (umask 022 && mkdir -p "$dir") || die "cannot make $dir"
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$run" "$logs"
  chmod 0700 "$dir/munge" "$dir/state" "$dir/spool"
  chmod 0755 "$run" "$logs"
  if [ ! -s "$dir/munge/munge.key" ]; then
    mungekey --create --keyfile="$dir/munge/munge.key" --force >/dev/null 2>&1 ||
      die "cannot make a munge key in $dir/munge"
  fi
  chmod 0400 "$dir/munge/munge.key"
  write_conf

  munged --force --socket="$socket" --key-file="$dir/munge/munge.key" --pid-file="$run/munged.pid" \
    --log-file="$logs/munged.log" --seed-file="$dir/munge/munged.seed" ||
    { show_logs; stop >/dev/null; die "munged did not start"; }
  # Clean state on every start: jobs of an earlier run are not recovered.
  slurmctld -c -f "$conf" || { show_logs; stop >/dev/null; die "slurmctld did not start"; }
  slurmd -f "$conf" -N lumo-node || { show_logs; stop >/dev/null; die "slurmd did not start"; }

  local waited state=""
  for ((waited = 0; waited < timeout * 2; waited++)); do
    state=$(node_state || true)
    [ "$state" = idle ] && break
    sleep 0.5
  done
  if [ "$state" != idle ]; then
    status >&2 || true
    show_logs
    stop >/dev/null
    die "the node is not idle after $timeout s (state: ${state:-unknown}); stopped again"
  fi
  echo "started in $dir: node lumo-node idle, partition lumo (slurmctld on port $port)"
  echo "export SLURM_CONF=$conf"
}

case "$command" in
  start) start ;;
  stop) stop ;;
  status) status ;;
esac
