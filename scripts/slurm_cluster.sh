#!/usr/bin/env bash
# A one-node Slurm cluster in a folder of its own, for tests and for trying
# `vek farm` on one machine:
#
#   scripts/slurm_cluster.sh start DIR   # prints SLURM_CONF=DIR/slurm.conf when the node is up
#   scripts/slurm_cluster.sh stop DIR    # cancels what still runs, stops the daemons by their ids
#
# What it needs: Debian's slurm-wlm and munge (scripts/setup.sh installs them),
# python3 (to find free ports), and to run as root: slurmd starts every job as
# the user who submitted it, which only root can do, and the daemons are run
# as that same user (SlurmUser, SlurmdUser). No systemd, no cgroups, no
# slurmdbd, nothing outside DIR: munged gets a key made here for this cluster
# and its socket in DIR; slurmctld and slurmd get a slurm.conf written into DIR
# with ports found free on the loopback, their state, spool, logs and process
# ids in DIR. Processes are tracked by their parent ids (proctrack/linuxproc),
# tasks are not bound (task/none), and the node's cores are scheduled one by
# one (select/cons_tres with CR_Core), so one node runs as many tasks at once
# as it has cores. Nothing is accounted (no slurmdbd, so no sacct): a
# finished job's state is asked of `squeue --states=all` or `scontrol show
# job` while the controller keeps it (MinJobAge below), and every finished
# job is also written as a line of DIR/job_completions.txt (jobcomp/filetxt),
# which stays.
#
# The daemons run in the foreground of sessions of their own (setsid), their
# logs in DIR/*.log and DIR/*.out; `stop` ends exactly the processes whose ids `start`
# wrote into DIR/*.pid, and `start` stops what it started when the node does
# not come up. Every address is 127.0.0.1.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
(($# == 2)) || usage
action=$1
dir=$2
[[ $action == start || $action == stop ]] || usage

# How long `start` waits for the node to come up, and `stop` for jobs and
# daemons to end, in tenths of a second.
readonly start_wait=300
readonly stop_wait=100
readonly max_dir_length=60
# Seconds the controller keeps a finished job where squeue and scontrol see it.
readonly finished_job_seconds=300

slurm_env() { export SLURM_CONF="$dir/slurm.conf"; }

# Whether process $1 still runs (an ended one waiting to be reaped does not).
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

# Ends the daemon whose id is in DIR/NAME.pid: TERM, then KILL if it lingers.
stop_daemon() {
  local name=$1 pid_file="$dir/$1.pid" pid i
  [[ -f $pid_file ]] || return 0
  pid=$(<"$pid_file")
  if [[ $pid =~ ^[0-9]+$ ]] && alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < stop_wait; ++i)); do
      alive "$pid" || break
      sleep 0.1
    done
    if alive "$pid"; then
      echo "slurm_cluster: $name ($pid) did not stop; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  rm -f "$pid_file"
}

stop_cluster() {
  slurm_env
  local i
  # Jobs first, while slurmd can still end their processes: a job step's
  # processes belong to slurmstepd, not to slurmd, and would outlive it.
  if [[ -f $dir/slurmctld.pid && -f $dir/slurm.conf ]]; then
    scancel --full --quiet --user="$(id -un)" 2>/dev/null || true
    for ((i = 0; i < stop_wait; ++i)); do
      [[ -z $(squeue --noheader --states=RUNNING,COMPLETING,PENDING,CONFIGURING 2>/dev/null) ]] && break
      sleep 0.1
    done
  fi
  stop_daemon slurmd
  stop_daemon slurmctld
  stop_daemon munged
}

# A TCP port nothing listens on now, on the loopback.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

write_config() {
  local node cpus ctld_port slurmd_port
  node=$(hostname -s)
  cpus=$(nproc --all)
  ctld_port=$(free_port)
  slurmd_port=$(free_port)
  while [[ $slurmd_port == "$ctld_port" ]]; do slurmd_port=$(free_port); done
  cat >"$dir/slurm.conf" <<EOF
# A one-node test cluster written by scripts/slurm_cluster.sh.
ClusterName=vektest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.own.pid
SlurmdPidFile=$dir/slurmd.own.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/job_completions.txt
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MinJobAge=$finished_job_seconds
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO
EOF
}

start_cluster() {
  local i
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # Unix socket paths hold at most 107 bytes: munged's, and slurmd's for each
  # job step in its spool (NODE_JOB.STEP, at most about 40 bytes).
  if ((${#dir} > max_dir_length)); then
    echo "slurm_cluster: $dir is too long for the daemons' sockets (at most $max_dir_length bytes)" >&2
    exit 1
  fi
  if [[ -f $dir/slurmctld.pid || -f $dir/munged.pid ]]; then
    echo "slurm_cluster: $dir already holds a cluster; stop it first" >&2
    exit 1
  fi
  for tool in munged slurmctld slurmd sbatch scontrol; do
    command -v "$tool" >/dev/null || {
      echo "slurm_cluster: $tool is missing (scripts/setup.sh installs slurm-wlm and munge)" >&2
      exit 1
    }
  done
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
  # munged refuses a key that others may read, and a socket folder that
  # others may write or cannot enter.
  chmod 755 "$dir/munge"
  (umask 077 && head -c 1024 /dev/urandom >"$dir/munge/munge.key")
  write_config
  slurm_env
  # Whatever fails from here on leaves nothing running.
  up=0
  trap '((up)) || stop_cluster' EXIT

  setsid munged --foreground --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
    --pid-file="$dir/munge/munged.own.pid" --seed-file="$dir/munge/munged.seed" \
    --log-file="$dir/munged.log" </dev/null >>"$dir/munged.log" 2>&1 &
  echo $! >"$dir/munged.pid"
  for ((i = 0; i < start_wait; ++i)); do
    [[ -S $dir/munge/munge.socket ]] && break
    sleep 0.1
  done
  [[ -S $dir/munge/munge.socket ]] || { echo "slurm_cluster: munged did not start (see $dir/munged.log)" >&2; false; }

  setsid slurmctld -D -f "$dir/slurm.conf" </dev/null >>"$dir/slurmctld.out" 2>&1 &
  echo $! >"$dir/slurmctld.pid"
  setsid slurmd -D -f "$dir/slurm.conf" </dev/null >>"$dir/slurmd.out" 2>&1 &
  echo $! >"$dir/slurmd.pid"

  local state=""
  for ((i = 0; i < start_wait; ++i)); do
    state=$(sinfo --noheader --format=%T 2>/dev/null || true)
    [[ $state == idle ]] && break
    for d in slurmctld slurmd; do
      alive "$(<"$dir/$d.pid")" || {
        echo "slurm_cluster: $d stopped while starting (see $dir/$d.log and $dir/$d.out)" >&2
        false
      }
    done
    sleep 0.1
  done
  [[ $state == idle ]] || {
    echo "slurm_cluster: the node did not come up (state '${state:-none}'; see $dir/slurmctld.log)" >&2
    false
  }
  up=1
  echo "SLURM_CONF=$dir/slurm.conf"
}

if [[ $action == start ]]; then
  start_cluster
else
  [[ -d $dir ]] || exit 0
  dir=$(cd "$dir" && pwd)
  stop_cluster
fi
