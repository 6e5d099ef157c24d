#!/usr/bin/env bash
# The one-node Slurm cluster of slurm_cluster.sh, tried for real: it starts,
# runs a job array with several tasks at once, each task writes its file and
# is reported completed; one task cancelled while it runs is ended and
# reported cancelled; the cluster stops, and nothing of it is left running.
# The cluster is stopped even when a check fails. It fails, never skips, when
# Slurm cannot start (scripts/setup.sh installs it; it needs root).
#
# Everything lives in a new temporary folder (short, since the daemons' socket
# paths must fit in 108 bytes), removed when the test passes and kept, with
# its path printed, when it fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vek-slurm.XXXXXX")
cluster=$work/cluster
out=$work/out
mkdir -p "$out"

# Longest wait for a job's state, in tenths of a second.
readonly state_wait=300

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Whether process $1 still runs (an ended one waiting to be reaped does not).
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

finish() {
  local status=$? daemon pids=()
  # The ids `start` ran the daemons under, to see them gone after `stop`.
  for daemon in munged slurmctld slurmd; do
    [[ -f $cluster/$daemon.pid ]] && pids+=("$daemon:$(<"$cluster/$daemon.pid")")
  done
  "$here/slurm_cluster.sh" stop "$cluster" || status=1
  for daemon in "${pids[@]}"; do
    if alive "${daemon#*:}"; then
      echo "FAILED: ${daemon%%:*} (${daemon#*:}) still runs after stop" >&2
      status=1
    fi
  done
  if ((status != 0)); then
    for log in "$cluster"/*.log; do
      [[ -f $log ]] && { echo "---- $log (last lines)"; tail -n 20 "$log"; }
    done >&2
    echo "the test's files are kept in $work" >&2
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap finish EXIT

[[ $(id -u) -eq 0 ]] || fail "runs as root only: slurmd starts jobs as their user"

conf=$("$here/slurm_cluster.sh" start "$cluster") || fail "the cluster did not start"
[[ $conf == SLURM_CONF=* ]] || fail "start printed '$conf', not SLURM_CONF=..."
export "${conf?}"
echo "cluster up: $conf"

# The state of one array task (JOB_TASK) as squeue reports it, finished
# tasks included while the controller keeps them.
state_of() { squeue --noheader --states=all --jobs="$1" --format=%T 2>/dev/null | head -n 1; }

# Waits until task $1 is in state $2; fails naming the state it is in.
wait_for_state() {
  local task=$1 wanted=$2 state="" i
  for ((i = 0; i < state_wait; ++i)); do
    state=$(state_of "$task")
    [[ $state == "$wanted" ]] && return 0
    sleep 0.1
  done
  fail "task $task is '${state:-unknown}', not $wanted"
}

# 1. An array of four tasks, each writing its own file.
tasks=4
job=$(sbatch --parsable --array=0-$((tasks - 1)) --output="$out/%A_%a.log" \
  --wrap="echo \"task \$SLURM_ARRAY_TASK_ID of \$SLURM_ARRAY_JOB_ID\" > '$out'/task_\$SLURM_ARRAY_TASK_ID.txt")
[[ $job =~ ^[0-9]+$ ]] || fail "sbatch answered '$job'"
for ((t = 0; t < tasks; ++t)); do
  wait_for_state "${job}_$t" COMPLETED
  [[ $(<"$out/task_$t.txt") == "task $t of $job" ]] || fail "task $t wrote '$(<"$out/task_$t.txt")'"
done
echo "array $job: $tasks tasks completed, each file written"

# 2. Task 1 sleeps and is cancelled while it runs; task 0 waits until task 1
#    runs and then ends, so both run at once (the node runs several tasks at
#    once, one a core). A cancelled task's shell is not always ended with its
#    command: it may go on to the next command until it is killed KillWait
#    seconds later, so a task stops at the first command that fails (set -e),
#    as the farm's tasks must.
job=$(sbatch --parsable --array=0-1 --output="$out/%A_%a.log" --wrap="set -e
  if [ \$SLURM_ARRAY_TASK_ID = 1 ]; then echo \$\$ > '$out'/sleeper.pid; sleep 120; fi
  for i in \$(seq 200); do [ -s '$out'/sleeper.pid ] && break; sleep 0.1; done
  [ -s '$out'/sleeper.pid ]
  echo done > '$out'/cancel_\$SLURM_ARRAY_TASK_ID.txt")
wait_for_state "${job}_1" RUNNING
wait_for_state "${job}_0" COMPLETED
[[ -e $out/cancel_0.txt ]] || fail "task 0 wrote no file"
for ((i = 0; i < state_wait; ++i)); do
  [[ -s $out/sleeper.pid ]] && break
  sleep 0.1
done
sleeper=$(<"$out/sleeper.pid")
scancel "${job}_1"
wait_for_state "${job}_1" CANCELLED
[[ ! -e $out/cancel_1.txt ]] || fail "the cancelled task went on to write its file"
for ((i = 0; i < state_wait; ++i)); do
  alive "$sleeper" || break
  sleep 0.1
done
! alive "$sleeper" || fail "the cancelled task's process $sleeper still runs"
scontrol show job "${job}_1" | grep -q "JobState=CANCELLED" || fail "scontrol does not report ${job}_1 cancelled"
grep -q "JobState=CANCELLED .*ArrayJobId=$job ArrayTaskId=1 " "$cluster/job_completions.txt" ||
  fail "the job completion file has no cancelled ${job}_1"
echo "array $job: task 1 cancelled while running and reported so; task 0 completed beside it"
