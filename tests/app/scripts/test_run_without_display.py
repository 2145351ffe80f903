"""scripts/run stops at once, with its message, when no display answers: nothing is built and
no simulator is started."""
import os
import socket
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
MESSAGE = "sem display gráfico: defina DISPLAY ou rode em uma sessão gráfica"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def unused_display(over_tcp=False):
    n = 90
    while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n) or in_use(6000 + n):
        n += 1
    return ("127.0.0.1:%d" if over_tcp else ":%d") % n


def in_use(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return False
        except OSError:
            return True


class RunWithoutDisplay(unittest.TestCase):
    def test_no_display_answering_stops_before_anything_starts(self):
        cases = [
            ("no variable at all", {}),
            ("a stale DISPLAY", {"DISPLAY": unused_display()}),
            ("a stale DISPLAY over TCP", {"DISPLAY": unused_display(over_tcp=True)}),
            ("a Wayland socket that is not there", {"WAYLAND_DISPLAY": "wayland-pdv-nenhum"}),
        ]
        for name, display in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                control = free_port()
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
                env.update(display)
                env.update({"XDG_RUNTIME_DIR": tmp, "PDV_BUILD_DIR": os.path.join(tmp, "build"),
                            "PDV_SIM_DATA_PORT": str(free_port()), "PDV_SIM_DFE_PORT": str(free_port()),
                            "PDV_SIM_CONTROL_PORT": str(control)})
                run = subprocess.run([os.path.join(ROOT, "scripts", "run")], env=env, capture_output=True,
                                     text=True, timeout=120)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(MESSAGE, run.stderr)
                self.assertFalse(os.path.exists(os.path.join(tmp, "build")), "something was built")
                with self.assertRaises(ConnectionRefusedError):
                    socket.create_connection(("127.0.0.1", control), timeout=2).close()


if __name__ == "__main__":
    unittest.main()
