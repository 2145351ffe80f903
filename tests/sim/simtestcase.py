"""A private simulator per test module, and small clients of its three endpoints.

The digest header is built here on its own, from the client's rules, so that a mistake in the
simulator's check shows up instead of being shared."""

import hashlib
import http.client
import json
import os
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

SIM_DIR = os.environ.get("PDV_PLATFORM_SIM_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "platform-sim")

USER, REALM, PASSWORD = "gesto", "Corvale", "9d2e7b01a6f3c58e4b90d17a2c6e3f58"
BASE = "/corvale/v2/kelvora"


def md5(text):
    return hashlib.md5(text.encode("ascii")).hexdigest()


def authorization(method, uri, nc, cnonce=None, user=USER, realm=REALM, password=PASSWORD):
    cnonce = cnonce or md5(str(time.time()))
    response = md5(f"{md5(f'{user}:{realm}:{password}')}::{nc}:{cnonce}:auth:{md5(f'{method}:{uri}')}")
    return (f'Digest username="{user}", realm="{realm}", nonce="", algorithm="MD5", uri="{uri}", qop="auth", '
            f'nc={nc}, cnonce="{cnonce}", response="{response}"')


class Simulator:
    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="sim-test-")
        ready = os.path.join(self.tmp.name, "ready.json")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(SIM_DIR, "platform_sim.py"), "--ready-file", ready, "--lifetime", "300"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        self.ready_line = self.proc.stdout.readline().strip()
        with open(ready) as f:
            self.info = json.load(f)
        self.tls = ssl.create_default_context(cafile=self.info["caFile"])
        self.nc = 0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.tmp.cleanup()

    # --- raw HTTP ------------------------------------------------------------------------

    @staticmethod
    def _request(conn, method, path, body=None, headers=None):
        payload = body if isinstance(body, (bytes, type(None))) else body.encode("utf-8")
        hdrs = dict(headers or {})
        if payload is not None:
            hdrs.setdefault("Content-Type", "application/json")
        conn.request(method, path, body=payload, headers=hdrs)
        resp = conn.getresponse()
        data = resp.read()
        conn.close()
        return resp.status, data

    def data_raw(self, method, path, body=None, headers=None):
        conn = http.client.HTTPSConnection("127.0.0.1", self.info["dataPort"], context=self.tls, timeout=10)
        return self._request(conn, method, path, body, headers)

    def data(self, method, route, body=None, nc=None, uri=None):
        """A request as the program's client sends it: route appended to the base with "/",
        digest uri = the route, nc counting up."""
        if nc is None:
            nc = f"{self.nc:08X}"
            self.nc += 1
        headers = {"Authorization": authorization(method, route if uri is None else uri, nc)}
        status, data = self.data_raw(method, BASE + "/" + route, body, headers)
        return status, json.loads(data)

    def dfe_raw(self, method, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.info["dfePort"], timeout=10)
        return self._request(conn, method, path, body)

    def job(self, module, proc, param, raw_param=None):
        param_text = raw_param if raw_param is not None else ("" if param is None else json.dumps(param))
        body = json.dumps({"module": {"name": module, "proc": proc, "param": param_text},
                           "host": "127.0.0.1", "port": self.info["dfePort"]})
        status, data = self.dfe_raw("POST", "/", body)
        return status, json.loads(data)

    def control(self, method, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.info["controlPort"], timeout=10)
        status, data = self._request(conn, method, path, None if body is None else json.dumps(body))
        if status >= 400:
            raise AssertionError(f"control {method} {path}: {status} {data!r}")
        return json.loads(data)


class SimTestCase(unittest.TestCase):
    sim = None

    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.control("POST", "/reset", {})
        self.sim.nc = 0
