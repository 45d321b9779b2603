# shellcheck shell=bash
# Real engines for a test, each with a configuration of its own in the test's folder:
# a one-node Slurm cluster (munged, slurmctld, slurmd) and ssh hosts (sshd), each host
# in a network namespace of its own. Sourced by a bash test, which calls engines_stop
# on every way out (from its EXIT trap). Nothing of the machine's own configuration is
# read or changed: every daemon is told its files, and the clients are pointed at the
# same ones (SLURM_CONF; the ssh configuration engines_ssh_config names).

engine_pids=() engine_netns=()

# Starts COMMAND in the background, its output in LOG. The daemons run in the
# foreground of that process, so its id is theirs; a test killed outright takes them
# along (the parent-death signal), as no trap runs then.
engine_start() {
  local log=$1
  shift
  setpriv --pdeathsig KILL -- "$@" >"$log" 2>&1 &
  engine_pids+=("$!")
}

engine_alive() {
  local state
  state=$(ps -o stat= -p "$1") && [[ $state != Z* ]]
}

# Polls until COMMAND succeeds; fails after LIMIT seconds, or at once when the
# daemon of process PID has ended, showing its LOG.
engine_wait() {
  local limit=$1 what=$2 pid=$3 log=$4 deadline=$((SECONDS + $1))
  shift 4
  until "$@" >/dev/null 2>&1; do
    if ! engine_alive "$pid" || ((SECONDS >= deadline)); then
      echo "FAIL: $what (within $limit s); the log of $log:" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
    sleep 0.2
  done
}

# Stops every process engine_start started, by its id (TERM, then KILL for one that
# is still there after 10 s), and deletes the network namespaces. Safe to call twice.
engines_stop() {
  local pid ns i
  if [ -n "${SLURM_CONF-}" ] && [ -e "$SLURM_CONF" ]; then
    scancel --quiet --user="$(id -un)" 2>/dev/null || true
  fi
  for pid in "${engine_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${engine_pids[@]}"; do
    for ((i = 0; i < 50; i++)); do
      engine_alive "$pid" || break
      sleep 0.2
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for ns in "${engine_netns[@]}"; do ip netns delete "$ns" || true; done
  engine_pids=() engine_netns=()
}

# COUNT TCP ports of 127.0.0.1 that are free now.
engine_free_ports() {
  python3 -c '
import socket, sys
sockets = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))' "$1"
}

# DIR HIDDEN: munged, slurmctld and slurmd with their key, sockets, state, spool and
# logs in DIR (a new folder); one node, omnisum, with this machine's cores, one
# partition. slurmd, and so every task, runs in a mount namespace of its own in which
# the folder HIDDEN is an empty one: a program there is missing on the node. Exports
# SLURM_CONF for the client commands (sbatch, sinfo); returns when the node is idle.
engine_slurm_start() {
  local dir=$1 hidden=$2 ports
  mkdir -m 700 "$dir" "$dir/munge"
  mkdir "$dir/state" "$dir/spool" "$dir/empty"
  head -c 1024 /dev/urandom >"$dir/munge/key"
  chmod 400 "$dir/munge/key"
  engine_start "$dir/munged.log" munged --foreground --force --socket="$dir/munge/socket" \
    --key-file="$dir/munge/key" --pid-file="$dir/munge/pid" --seed-file="$dir/munge/seed" \
    --log-file="$dir/munge/log"
  engine_wait 300 "munged listens" "${engine_pids[-1]}" "$dir/munged.log" \
    munge --socket="$dir/munge/socket" --no-input

  read -r -a ports <<<"$(engine_free_ports 2)"
  cat >"$dir/slurm.conf" <<EOF
ClusterName=omnisum
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=omnisum NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=omnisum Nodes=omnisum Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf
  engine_start "$dir/slurmctld.out" slurmctld -D -i
  local controller=${engine_pids[-1]}
  # shellcheck disable=SC2016 # expanded by the namespace's shell
  engine_start "$dir/slurmd.out" unshare --mount --propagation private -- \
    sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$dir/empty" "$hidden" \
    slurmd -D -N omnisum
  local node=${engine_pids[-1]}
  engine_wait 300 "slurmctld answers" "$controller" "$dir/slurmctld.log" sinfo
  # shellcheck disable=SC2016 # expanded by that shell
  engine_wait 300 "the node is idle" "$node" "$dir/slurmd.log" \
    sh -c '[ "$(sinfo --noheader --nodes=omnisum --format=%t)" = idle ]'
}

# The ssh configuration for engine_ssh_start's hosts.
engines_ssh_config=''

# DIR NAME...: an sshd for each NAME, in a network namespace of its own reached through
# a veth pair with addresses of 10.0.0.0/8 that this process's id picks, host and user
# keys generated in DIR, root's login by the user key. Writes engines_ssh_config (the
# names as host aliases, user root, the known host keys) for `ssh -F`. A NAME of the
# form NAME:FOLDER hides FOLDER on that host (an empty folder over it, in a mount
# namespace of the sshd's own): a program there is missing on that host. Each host's
# login home is a folder DIR/NAME.home. Returns when every sshd listens.
engine_ssh_start() {
  local dir=$1 net i=0 entry name hidden ns address pids=() binds home
  shift
  home=$(getent passwd root | cut -d: -f6)
  mkdir -m 700 "$dir"
  mkdir "$dir/empty"
  ssh-keygen -q -t ed25519 -N '' -C omnisum-test-user -f "$dir/user_key"
  cp "$dir/user_key.pub" "$dir/authorized_keys"
  engines_ssh_config=$dir/ssh_config
  printf 'Host *\n  User root\n  IdentityFile %s\n  IdentitiesOnly yes\n  UserKnownHostsFile %s\n  StrictHostKeyChecking yes\n  BatchMode yes\n  ControlMaster no\n' \
    "$dir/user_key" "$dir/known_hosts" >"$engines_ssh_config"
  : >"$dir/known_hosts"
  net=10.$((($$ >> 8) & 255)).$(($$ & 255))
  for entry; do
    i=$((i + 1)) name=${entry%%:*} hidden=''
    [[ $entry != *:* ]] || hidden=${entry#*:}
    ns=omnisum-$$-$i address=$net.$((4 * i + 2))
    ip netns add "$ns"
    engine_netns+=("$ns")
    ip link add "om$$h$i" type veth peer name eth0 netns "$ns"
    ip address add "$net.$((4 * i + 1))/30" dev "om$$h$i"
    ip link set "om$$h$i" up
    ip -n "$ns" address add "$address/30" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" link set lo up
    ssh-keygen -q -t ed25519 -N '' -C "$name" -f "$dir/$name.host_key"
    printf '%s %s\n' "$address" "$(cat "$dir/$name.host_key.pub")" >>"$dir/known_hosts"
    printf 'Host %s\n  HostName %s\n' "$name" "$address" >>"$engines_ssh_config"
    cat >"$dir/$name.sshd_config" <<EOF
ListenAddress $address
HostKey $dir/$name.host_key
AuthorizedKeysFile $dir/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
StrictModes no
PidFile none
LogLevel VERBOSE
EOF
    # In the sshd's own mount namespace: a /run of its own holds the privilege separation
    # folder /run/sshd, so the machine's /run is left as it is; the login's home is a
    # new folder, so the machine's dot files (a .bashrc that the shell sshd starts
    # reads) stay out; and the folder to hide is covered.
    binds=("$dir/$name.home" "$home")
    [ -z "$hidden" ] || binds+=("$dir/empty" "$hidden")
    mkdir "$dir/$name.home"
    # shellcheck disable=SC2016 # expanded by the namespace's shell
    engine_start "$dir/$name.log" ip netns exec "$ns" unshare --mount --propagation private -- \
      sh -c 'mount -t tmpfs -o mode=755 omnisum-run /run && mkdir -m 755 /run/sshd || exit
             while [ "$1" != -- ]; do mount --bind "$1" "$2" && shift 2 || exit; done
             shift && exec "$@"' \
      sh "${binds[@]}" -- "$(command -v sshd)" -D -e -f "$dir/$name.sshd_config"
    pids+=("${engine_pids[-1]}")
  done
  i=0
  for entry; do
    name=${entry%%:*}
    engine_wait 300 "sshd $name listens" "${pids[i]}" "$dir/$name.log" \
      grep -q '^Server listening' "$dir/$name.log"
    i=$((i + 1))
  done
}
