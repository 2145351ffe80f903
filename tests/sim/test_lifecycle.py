import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from simtestcase import SIM_DIR


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return False
    except ConnectionRefusedError:
        return True


class Lifecycle(unittest.TestCase):
    def test_ready_line_on_the_ports_asked_for_and_clean_stop_on_sigterm(self):
        ports = [free_port() for _ in range(3)]
        proc = subprocess.Popen([sys.executable, os.path.join(SIM_DIR, "platform_sim.py"),
                                 "--data-port", str(ports[0]), "--dfe-port", str(ports[1]),
                                 "--control-port", str(ports[2])],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = proc.stdout.readline()
            m = re.fullmatch(r"platform-sim ready data=(\d+) dfe=(\d+) control=(\d+) ca=(\S+) state=(\S+)\n", line)
            self.assertIsNotNone(m, line)
            self.assertEqual([int(m.group(i)) for i in (1, 2, 3)], ports)
            ca, state = m.group(4), m.group(5)
            self.assertTrue(os.path.isfile(ca))
            with open(ca) as f:
                self.assertIn("BEGIN CERTIFICATE", f.read())
            san = subprocess.run(["openssl", "x509", "-noout", "-ext", "subjectAltName", "-in",
                                  os.path.join(os.path.dirname(ca), "server.pem")],
                                 capture_output=True, text=True).stdout
            self.assertIn("IP Address:127.0.0.1", san)
            self.assertIn("DNS:localhost", san)
            for p in ports:
                self.assertFalse(refused(p))
        finally:
            proc.send_signal(signal.SIGTERM)
            rc = proc.wait(timeout=10)
            proc.stdout.close()
            stderr = proc.stderr.read()
            proc.stderr.close()
        self.assertEqual(rc, 0, stderr)
        self.assertEqual(stderr, "")
        for p in ports:
            self.assertTrue(refused(p))
        self.assertFalse(os.path.exists(state), "its temporary state folder is removed")

    def test_fixture_starts_in_the_background_and_stops_it(self):
        with tempfile.TemporaryDirectory() as tmp:
            state_file = os.path.join(tmp, "run", "state.json")
            fixture = os.path.join(SIM_DIR, "fixture.py")
            start = subprocess.run([sys.executable, fixture, "start", "--state-file", state_file, "--lifetime", "60"],
                                   capture_output=True, text=True, timeout=30)
            self.assertEqual(start.returncode, 0, start.stderr)
            with open(state_file) as f:
                info = json.load(f)
            self.assertFalse(refused(info["controlPort"]))
            config = os.path.join(tmp, "Config.ini")
            subprocess.run([sys.executable, fixture, "config", "--state-file", state_file, "--out", config], check=True)
            with open(config, encoding="utf-8") as f:
                text = f.read()
            self.assertIn(f"Host=127.0.0.1:{info['dataPort']}\n", text)
            self.assertIn(f"PortDFe={info['dfePort']}\n", text)
            self.assertIn(f"CAFile={info['caFile']}\n", text)
            self.assertIn("Store=lojanova\nUser=\n", text)  # the seed's store and walk-in customer
            self.assertIn("Customer=1\n", text)
            # It will hold the password digest of a login: the owner's alone.
            self.assertEqual(os.stat(config).st_mode & 0o777, 0o600)
            stop = subprocess.run([sys.executable, fixture, "stop", "--state-file", state_file],
                                  capture_output=True, text=True, timeout=30)
            self.assertEqual(stop.returncode, 0, stop.stderr)
            self.assertFalse(os.path.exists(state_file))
            deadline = time.monotonic() + 5
            while not refused(info["controlPort"]) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(refused(info["controlPort"]))

    def test_config_keeps_the_login_of_an_existing_file(self):
        # What a login wrote stays; only the simulator's addresses and the printer change.
        with tempfile.TemporaryDirectory() as tmp:
            state_file = os.path.join(tmp, "state.json")
            with open(state_file, "w") as f:
                json.dump({"host": "127.0.0.1", "dataPort": 18443, "dfePort": 14300, "controlPort": 18765,
                           "caFile": "/tmp/sim/ca.pem", "pid": 0}, f)
            config = os.path.join(tmp, "Config.ini")
            with open(config, "w", encoding="utf-8", newline="") as f:
                os.fchmod(f.fileno(), 0o640)
                f.write("[Default]\r\nHost=10.0.0.9:8443\r\nPort=4300\r\nTEF=INTEGRADO\r\nStore=lojanova\r\n"
                        "Customer=7\r\nUser=CAIXA\r\nPassword=81DC9BDB52D04DC20036DBD8313ED055\r\n")
            fixture = os.path.join(SIM_DIR, "fixture.py")
            subprocess.run([sys.executable, fixture, "config", "--state-file", state_file, "--out", config,
                            "--printer", "/tmp/recibo.pdf"], check=True)
            with open(config, encoding="utf-8", newline="") as f:
                text = f.read()
            self.assertEqual(text, "[Default]\r\nHost=127.0.0.1:18443\r\nPort=14300\r\nTEF=INTEGRADO\r\n"
                                   "Store=lojanova\r\nCustomer=7\r\nUser=CAIXA\r\n"
                                   "Password=81DC9BDB52D04DC20036DBD8313ED055\r\nHostDFe=127.0.0.1\r\n"
                                   "PortDFe=14300\r\nCAFile=/tmp/sim/ca.pem\r\nPrinter=/tmp/recibo.pdf\r\n")
            self.assertEqual(os.stat(config).st_mode & 0o777, 0o640, "an existing file keeps its mode")


if __name__ == "__main__":
    unittest.main()
