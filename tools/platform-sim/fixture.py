#!/usr/bin/env python3
"""Starts the simulator in the background and stops it again, for CTest fixtures and scripts/run.

  fixture.py start  --state-file F [simulator options...]   waits until it is ready; F then holds
                                                            its ports, CA file and pid as JSON
  fixture.py stop   --state-file F                          SIGTERM, waits for it to end
  fixture.py config --state-file F --out Config.ini [--seed S] [--store S] [--customer C] [--printer P]
                                                            writes a "Config.ini" pointing at it; an
                                                            existing one keeps its other keys (the
                                                            stored user and password digest)
"""

import argparse
import json
import os
import signal
import stat
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def read_state(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie child of ours counts as gone.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return True


def stop_pid(pid, wait=10.0):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        if not alive(pid):
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def is_simulator(pid):
    # A stale state file may name a pid that now belongs to something else.
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"platform_sim.py" in f.read()
    except OSError:
        return False


def cmd_stop(args):
    state = read_state(args.state_file)
    if state and isinstance(state.get("pid"), int) and alive(state["pid"]) and is_simulator(state["pid"]):
        stop_pid(state["pid"])
    try:
        os.remove(args.state_file)
    except OSError:
        pass
    return 0


def cmd_start(args, extra):
    cmd_stop(args)  # a simulator left over from an interrupted run
    folder = os.path.dirname(os.path.abspath(args.state_file))
    os.makedirs(folder, exist_ok=True)
    log_path = os.path.join(folder, "platform-sim.log")
    state_dir = os.path.join(folder, "state")
    sim_cmd = [sys.executable, os.path.join(HERE, "platform_sim.py"), "--ready-file", args.state_file,
               "--state-dir", state_dir, "--seed", os.path.abspath(args.seed)] + extra
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    with open(log_path, "w") as log:
        # Its own session and no inherited pipes: CTest waits for the output pipes of a
        # test to close, so the simulator must not hold them.
        proc = subprocess.Popen(sim_cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True, close_fds=True, env=env)
    deadline = time.monotonic() + args.timeout
    while time.monotonic() < deadline:
        state = read_state(args.state_file)
        if state and state.get("pid") == proc.pid:
            print(json.dumps(state, indent=1))
            return 0
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    with open(log_path) as f:
        sys.stderr.write(f.read())
    if proc.poll() is None:
        stop_pid(proc.pid)
    sys.stderr.write("platform-sim did not become ready\n")
    return 1


def config_lines(state, store, customer, printer=""):
    return [
        "[Default]",
        f"Host={state['host']}:{state['dataPort']}",
        f"Port={state['dfePort']}",
        "TEF=NÃO INTEGRADO",
        f"Printer={printer}",
        f"Customer={customer}",
        f"Store={store}",
        "User=",
        f"HostDFe={state['host']}",
        f"PortDFe={state['dfePort']}",
        f"CAFile={state['caFile']}",
    ]


def simulator_keys(state, printer):
    """The keys that point the program at this simulator; every other key is the user's."""
    keys = {
        "Host": f"{state['host']}:{state['dataPort']}",
        "Port": str(state["dfePort"]),
        "HostDFe": state["host"],
        "PortDFe": str(state["dfePort"]),
        "CAFile": state["caFile"],
    }
    if printer:
        keys["Printer"] = printer
    return keys


def merge_config(text, updates, defaults):
    """Sets `updates` in section "Default" of an INI text and adds the `defaults` it lacks; every
    other line (the stored user and password digest among them) stays as it was."""
    lines = text.splitlines(keepends=True)
    newline = "\r\n" if any(l.endswith("\r\n") for l in lines) else "\n"
    if lines and not lines[-1].endswith(("\n", "\r")):
        lines[-1] += newline
    start = end = None
    for i, line in enumerate(lines):
        name = line.strip()
        if name.startswith("[") and name.endswith("]"):
            if start is not None and end is None:
                end = i
            if name[1:-1].strip().lower() == "default":
                start, end = i, None
    if start is None:
        lines.append("[Default]" + newline)
        start = len(lines) - 1
    if end is None:
        end = len(lines)
    present = set()
    for i in range(start + 1, end):
        key, eq, _ = lines[i].partition("=")
        key = key.strip()
        if not eq or not key or key.startswith(";"):
            continue
        for name, value in updates.items():
            if key.lower() == name.lower():
                lines[i] = f"{key}={value}{newline}"
        present.add(key.lower())
    missing = [f"{k}={v}{newline}" for k, v in {**defaults, **updates}.items() if k.lower() not in present]
    # After the section's last key, before any blank lines that close it.
    insert = end
    while insert > start + 1 and not lines[insert - 1].strip():
        insert -= 1
    lines[insert:insert] = missing
    return "".join(lines)


def cmd_config(args):
    state = read_state(args.state_file)
    if not state:
        sys.stderr.write("platform-sim is not running (no state file)\n")
        return 1
    seed = {}
    try:
        with open(args.seed, encoding="utf-8") as f:
            seed = json.load(f)
    except (OSError, ValueError):
        pass
    store = args.store or seed.get("store", "lojanova")
    customer = args.customer or str(seed.get("walkInCustomer", ""))
    try:
        # An earlier run's file keeps the user and password digest of its last login, so that an
        # offline login still works; only the simulator's addresses and the printer are rewritten.
        with open(args.out, encoding="utf-8", errors="surrogateescape", newline="") as f:
            existing = f.read()
    except FileNotFoundError:
        existing = None
    if existing is None:
        text = "\n".join(config_lines(state, store, customer, args.printer or "")) + "\n"
    else:
        defaults = {"TEF": "NÃO INTEGRADO", "Customer": customer, "Store": store}
        text = merge_config(existing, simulator_keys(state, args.printer), defaults)
    # The file comes to hold the operator's password digest: private to its owner, as the program
    # itself makes it; a file already there keeps its mode.
    mode = 0o600
    try:
        mode = stat.S_IMODE(os.stat(args.out).st_mode)
    except FileNotFoundError:
        pass
    tmp = args.out + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    os.fchmod(fd, mode)
    with open(fd, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("command", choices=["start", "stop", "config"])
    p.add_argument("--state-file", required=True)
    p.add_argument("--timeout", type=float, default=30.0)
    p.add_argument("--out")
    p.add_argument("--seed", default=os.path.join(HERE, "seed.json"), help="config: store and walk-in customer from here")
    p.add_argument("--store", help="config: the \"Store\" value (default: the seed's store)")
    p.add_argument("--customer", help="config: the \"Customer\" value (default: the seed's walk-in customer)")
    p.add_argument("--printer", help="config: the \"Printer\" value (default: empty, the system's default printer)")
    args, extra = p.parse_known_args()
    if args.command == "start":
        return cmd_start(args, extra)
    if args.command == "stop":
        return cmd_stop(args)
    if not args.out:
        p.error("config needs --out")
    return cmd_config(args)


if __name__ == "__main__":
    sys.exit(main())
