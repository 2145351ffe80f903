#!/usr/bin/env python3
"""Local simulator of the two remote services the point of sale talks to.

  data service      HTTPS, digest Authorization header, JSON envelope (tables of the store)
  fiscal documents  HTTP, JSON jobs (NFC-e emission, cancellation, lists) and the XML download
  control           plain HTTP for tests: reset, request log, tables, forced outcomes, down/up

Standard library only, plus the `openssl` command for the certificate made at start.
When ready it prints one line:
  platform-sim ready data=<port> dfe=<port> control=<port> ca=<CA file> state=<folder>
"""

import argparse
import datetime
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

from control import ControlHandler  # noqa: E402
from dataservice import DataServiceHandler  # noqa: E402
from dfeservice import DFeServiceHandler  # noqa: E402
from httpbase import Service, ThreadingServer  # noqa: E402
from simstate import BRT, SimState  # noqa: E402


def run_openssl(args, cwd):
    result = subprocess.run(["openssl"] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("openssl " + " ".join(args) + " failed: " + result.stderr.decode(errors="replace"))


def make_certificates(folder):
    """A throw-away CA and a server certificate for 127.0.0.1 and localhost signed by it.
    Clients trust the CA file; the server certificate itself is not a CA."""
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run_openssl(["req", "-x509"] + ec + ["-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
                                         "-subj", "/CN=platform-sim local CA"], folder)
    run_openssl(["req", "-new"] + ec + ["-keyout", "server.key", "-out", "server.csr",
                                        "-subj", "/CN=localhost"], folder)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n")
    run_openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-out", "server.pem", "-days", "30", "-extfile", "server.ext"], folder)
    return os.path.join(folder, "ca.pem"), os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")


class Simulator:
    def __init__(self, args):
        self.host = args.host
        self.owns_state_dir = args.state_dir is None
        self.state_dir = os.path.abspath(args.state_dir or tempfile.mkdtemp(prefix="platform-sim-"))
        os.makedirs(self.state_dir, exist_ok=True)
        self.ca_file, cert, key = make_certificates(os.path.join(self.state_dir, "tls"))
        self.state = SimState(os.path.abspath(args.seed), os.path.join(self.state_dir, "files"))
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        self.services = {
            "data": Service("data", self.host, args.data_port, DataServiceHandler, self.state, ctx),
            "dfe": Service("dfe", self.host, args.dfe_port, DFeServiceHandler, self.state),
        }
        for svc in self.services.values():
            svc.up()
        self.control = ThreadingServer((self.host, args.control_port), ControlHandler)
        self.control.state = self.state
        self.control.sim = self
        self.control_thread = threading.Thread(target=self.control.serve_forever,
                                               kwargs={"poll_interval": 0.05}, daemon=True)
        self.control_thread.start()

    def describe(self):
        return {
            "host": self.host,
            "dataPort": self.services["data"].port,
            "dfePort": self.services["dfe"].port,
            "controlPort": self.control.server_address[1],
            "caFile": self.ca_file,
            "stateDir": self.state_dir,
            "pid": os.getpid(),
            "up": {name: svc.is_up for name, svc in self.services.items()},
        }

    def reset(self, seed=None, seed_path=None):
        self.state.reseed(seed=seed, seed_path=seed_path)
        for svc in self.services.values():
            svc.up()

    def set_clock(self, text):
        if not text:
            self.state.clock = None
            return
        value = datetime.datetime.fromisoformat(text)
        if value.tzinfo is None:
            value = value.replace(tzinfo=BRT)
        self.state.clock = value.astimezone(BRT).replace(microsecond=0)

    def stop(self):
        self.control.shutdown()
        self.control.server_close()
        for svc in self.services.values():
            svc.down()
        if self.owns_state_dir:
            shutil.rmtree(self.state_dir, ignore_errors=True)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--data-port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--dfe-port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--control-port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--seed", default=os.path.join(HERE, "seed.json"))
    p.add_argument("--state-dir", help="folder for the certificate and the issued XML (default: a temporary one, removed at exit)")
    p.add_argument("--ready-file", help="write the ports and the CA file here as JSON when ready")
    p.add_argument("--lifetime", type=float, default=0, help="stop by itself after this many seconds (0: never)")
    args = p.parse_args(argv)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    sim = Simulator(args)
    info = sim.describe()
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump(info, f, indent=1)
        os.replace(tmp, args.ready_file)
    print(f"platform-sim ready data={info['dataPort']} dfe={info['dfePort']} control={info['controlPort']} "
          f"ca={info['caFile']} state={info['stateDir']}", flush=True)
    # The kernel may hand SIGTERM to any thread; a main thread parked in an untimed wait would then
    # never run the Python-level handler. Waking up regularly lets it see the signal.
    deadline = time.monotonic() + args.lifetime if args.lifetime > 0 else None
    while not stop.wait(0.2):
        if deadline is not None and time.monotonic() >= deadline:
            break
    sim.stop()
    if args.ready_file:
        try:
            os.remove(args.ready_file)
        except OSError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
