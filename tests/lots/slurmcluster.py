"""A private single-node Slurm cluster in a scratch folder, for the lot tests.

munged runs with a key and a socket of its own, slurmctld and slurmd with a slurm.conf of
their own on free unprivileged ports; nothing under /etc is read or touched. The daemons are
stopped by the pids in their pid files, never by name.

``why_not()``
    None when a cluster can start here, else the reason (not root, Slurm or munge missing).
``Cluster()``
    Its own folder under /tmp (munged wants every folder above its socket open to all,
    which a checkout under a 0700 folder is not). ``start()`` brings it up and waits until the node is idle; ``environment`` is what a
    client program needs (SLURM_CONF); ``run(args)`` runs a Slurm client; ``stop()`` ends
    the daemons (also on garbage collection of a failed start).
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from typing import Dict, List, Optional

PROGRAMS = ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "scancel", "sinfo")


def why_not() -> Optional[str]:
    if os.geteuid() != 0:
        return "a private Slurm cluster needs root (slurmd runs as root; CI runs as root)"
    missing = [p for p in PROGRAMS if not shutil.which(p, path=os.environ.get("PATH", "") +
                                                       ":/usr/sbin:/sbin")]
    if missing:
        return "Slurm or munge is not installed (apt-get install slurm-wlm munge): no " + \
            ", ".join(missing)
    return None


def which(program: str) -> str:
    found = shutil.which(program, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    assert found, program
    return found


def alive(pid: int) -> bool:
    """Running, not ended (a daemon's zombie waits for a parent that may never reap it)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def free_ports(count: int) -> List[int]:
    sockets = []
    for _ in range(count):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        sockets.append(s)
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


class Cluster:
    def __init__(self, cpus: int = 4) -> None:
        self.folder = tempfile.mkdtemp(prefix="kerbit-slurm-", dir="/tmp")
        os.chmod(self.folder, 0o755)
        self.cpus = cpus
        self.host = socket.gethostname().split(".")[0]
        self.conf = os.path.join(self.folder, "slurm.conf")
        self.munge = os.path.join(self.folder, "munge")
        self.socket = os.path.join(self.munge, "run", "munge.socket")
        self.pid_files = {
            "slurmd": os.path.join(self.folder, "slurmd.pid"),
            "slurmctld": os.path.join(self.folder, "slurmctld.pid"),
            "munged": os.path.join(self.munge, "run", "munged.pid"),
        }
        self.environment: Dict[str, str] = {"SLURM_CONF": self.conf}

    def start(self, timeout: float = 30) -> None:
        try:
            self._start_munge()
            self._write_conf()
            for daemon in ("slurmctld", "slurmd"):
                self._daemon([which(daemon), "-f", self.conf], daemon)
            self._wait_idle(timeout)
        except BaseException as failure:
            # The folder goes too; what the daemons logged goes with the error.
            logs = ""
            for name in ("slurmctld.log", "slurmd.log"):
                try:
                    with open(os.path.join(self.folder, name), errors="replace") as f:
                        logs += f"\n--- {name}:\n" + f.read()[-2000:]
                except OSError:
                    pass
            self.remove()
            if isinstance(failure, Exception) and logs:
                raise RuntimeError(f"{failure}{logs}") from failure
            raise

    def _daemon(self, command: List[str], name: str) -> None:
        log = os.path.join(self.folder, f"{name}.start.txt")
        with open(log, "wb") as out:
            done = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT,
                                  env={**os.environ, **self.environment}, timeout=30)
        if done.returncode != 0:
            with open(log, encoding="utf-8", errors="replace") as f:
                raise RuntimeError(f"{name} did not start ({done.returncode}): {f.read()}")

    def _start_munge(self) -> None:
        for part, mode in (("etc", 0o700), ("run", 0o755), ("log", 0o700), ("lib", 0o700)):
            os.makedirs(os.path.join(self.munge, part), exist_ok=True)
            os.chmod(os.path.join(self.munge, part), mode)
        os.chmod(self.munge, 0o755)
        key = os.path.join(self.munge, "etc", "munge.key")
        with open(key, "wb") as f:
            f.write(os.urandom(1024))
        os.chmod(key, 0o400)
        self._daemon([which("munged"), f"--key-file={key}", f"--socket={self.socket}",
                      f"--pid-file={self.pid_files['munged']}",
                      f"--log-file={os.path.join(self.munge, 'log', 'munged.log')}",
                      f"--seed-file={os.path.join(self.munge, 'lib', 'munged.seed')}"],
                     "munged")

    def _write_conf(self) -> None:
        controller, node = free_ports(2)
        state = os.path.join(self.folder, "state")
        spool = os.path.join(self.folder, "spool")
        os.makedirs(state, exist_ok=True)
        os.makedirs(spool, exist_ok=True)
        lines = [
            "ClusterName=kerbitlots",
            f"SlurmctldHost={self.host}",
            "AuthType=auth/munge",
            f"AuthInfo=socket={self.socket}",
            "CredType=cred/munge",
            "SlurmUser=root",
            f"SlurmctldPort={controller}",
            f"SlurmdPort={node}",
            f"StateSaveLocation={state}",
            f"SlurmdSpoolDir={spool}",
            f"SlurmctldPidFile={self.pid_files['slurmctld']}",
            f"SlurmdPidFile={self.pid_files['slurmd']}",
            f"SlurmctldLogFile={os.path.join(self.folder, 'slurmctld.log')}",
            f"SlurmdLogFile={os.path.join(self.folder, 'slurmd.log')}",
            "ProctrackType=proctrack/linuxproc",
            "TaskPlugin=task/none",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_Core",
            "ReturnToService=2",
            "JobAcctGatherType=jobacct_gather/none",
            "MpiDefault=none",
            # A cancelled task's processes get SIGTERM and this long before SIGKILL.
            "KillWait=10",
            f"NodeName={self.host} CPUs={self.cpus} RealMemory=4000 State=UNKNOWN",
            f"PartitionName=lots Nodes={self.host} Default=YES MaxTime=INFINITE State=UP",
        ]
        with open(self.conf, "w") as f:
            f.write("\n".join(lines) + "\n")

    def _wait_idle(self, timeout: float) -> None:
        deadline = time.monotonic() + timeout
        last = ""
        while time.monotonic() < deadline:
            out = self.run(["sinfo", "-h", "-o", "%T"], check=False)
            last = out.stdout.strip()
            if last in ("idle", "mixed", "allocated"):
                return
            time.sleep(0.3)
        raise RuntimeError(f"the node did not become idle in {timeout} s (sinfo: '{last}')")

    def run(self, args: List[str], check: bool = True, timeout: float = 60):
        done = subprocess.run([which(args[0]), *args[1:]], capture_output=True, text=True,
                              env={**os.environ, **self.environment}, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr}")
        return done

    def client(self, program: str) -> str:
        return which(program)

    def stop(self) -> None:
        """Each daemon by the pid in its pid file: SIGTERM, then SIGKILL after 10 s."""
        for name in ("slurmd", "slurmctld", "munged"):
            try:
                with open(self.pid_files[name]) as f:
                    pid = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and alive(pid):
                time.sleep(0.05)
            if not alive(pid):
                continue
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def remove(self) -> None:
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
