"""The control endpoint: plain HTTP on loopback, JSON in and out, for tests and the run script."""

import copy
import json
import urllib.parse

from dfeservice import DocumentDesk, public_document
from httpbase import SimHandler


class ControlHandler(SimHandler):
    service = "control"

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def do_DELETE(self):
        self.dispatch()

    def dispatch(self):
        body = self.read_body()
        try:
            obj = json.loads(body.decode("utf-8")) if body.strip() else None
        except (ValueError, UnicodeDecodeError):
            self.send_json(400, {"error": "body is not JSON"})
            return
        parsed = urllib.parse.urlsplit(self.path)
        parts = [urllib.parse.unquote(p) for p in parsed.path.strip("/").split("/") if p]
        query = dict(urllib.parse.parse_qsl(parsed.query))
        sim = self.server.sim
        try:
            status, reply = self.route(sim, self.command, parts, query, obj)
        except (KeyError, ValueError, TypeError) as e:
            status, reply = 400, {"error": f"{type(e).__name__}: {e}"}
        self.send_json(status, reply)

    def route(self, sim, method, parts, query, obj):
        state = sim.state
        if parts == ["status"] and method == "GET":
            return 200, sim.describe()
        if parts == ["reset"] and method == "POST":
            obj = obj or {}
            sim.reset(seed=obj.get("seed"), seed_path=obj.get("seedFile"))
            return 200, {"ok": True}
        if parts == ["log"]:
            if method == "DELETE":
                with state.lock:
                    state.log = []
                return 200, {"ok": True}
            with state.lock:
                entries = list(state.log)
            service = query.get("service")
            if service:
                entries = [e for e in entries if e.get("service") == service]
            since = int(query.get("since", "0"))
            entries = [e for e in entries if e["seq"] > since]
            return 200, entries
        if parts == ["nc"] and method == "GET":
            with state.lock:
                return 200, {k: list(v) for k, v in state.nc_seen.items()}
        if parts and parts[0] == "tables":
            with state.lock:
                if len(parts) == 1 and method == "GET":
                    return 200, copy.deepcopy(state.tables)
                if len(parts) == 3:
                    db, model = parts[1], parts[2]
                    if method == "GET":
                        rows = state.tables.get(db, {}).get(model)
                        return (404, {"error": "unknown table"}) if rows is None else (200, copy.deepcopy(rows))
                    if method in ("PUT", "POST"):
                        if not isinstance(obj, list) or not all(isinstance(r, dict) for r in obj):
                            return 400, {"error": "expected a JSON array of records"}
                        state.tables.setdefault(db, {})[model] = obj
                        if obj:
                            state.schemas[(db, model)] = state._schema_of(obj, None)
                        else:
                            state.schemas.setdefault((db, model), {"id": "int"})
                        return 200, {"ok": True}
        if parts == ["force"]:
            if method == "POST":
                items = obj if isinstance(obj, list) else [obj]
                for item in items:
                    if not isinstance(item, dict) or item.get("service") not in ("data", "dfe"):
                        return 400, {"error": 'each outcome needs "service": "data" or "dfe"'}
                for item in items:
                    state.queue_forced(item)
                return 200, {"ok": True}
            if method == "GET":
                with state.lock:
                    return 200, list(state.forced)
            if method == "DELETE":
                with state.lock:
                    state.forced = []
                return 200, {"ok": True}
        if len(parts) == 3 and parts[0] == "service" and method == "POST" and parts[2] in ("up", "down"):
            svc = sim.services.get(parts[1])
            if svc is None:
                return 404, {"error": "unknown service"}
            svc.up() if parts[2] == "up" else svc.down()
            return 200, {"ok": True, "up": svc.is_up}
        if parts == ["clock"]:
            if method == "POST":
                if isinstance(obj, dict) and "offset" in obj:
                    with state.lock:
                        state.clock_offset = float(obj["offset"])
                    return 200, {"ok": True}
                sim.set_clock(obj.get("now") if isinstance(obj, dict) else None)
                return 200, {"ok": True}
        if parts == ["documents"] and method == "GET":
            with state.lock:
                return 200, [public_document(d) for d in state.documents.values()]
        if parts == ["documents"] and method == "POST":
            # One sale, or a list of them in one call: a month of thousands of NFC-e is made in
            # seconds rather than in a request each.
            sales = obj if isinstance(obj, list) else [obj]
            if not sales or not all(isinstance(s, dict) and isinstance(s.get("number"), int) for s in sales):
                return 400, {"error": 'expected {"number": N, "total": X, "customer": "..."} or a list of them'}
            replies = [DocumentDesk(state).other_sale(s["number"], float(s.get("total", 1.0)),
                                                      str(s.get("customer", "")), s.get("products"),
                                                      s.get("payment"), str(s.get("obs", "")),
                                                      bool(s.get("listed", True)), bool(s.get("noProtocol")))
                       for s in sales]
            status = 200 if all(r.get("stat") in (100, 105) for r in replies) else 409
            return status, replies if isinstance(obj, list) else replies[0]
        if parts == ["documents", "cancel"] and method == "POST":
            if not isinstance(obj, dict) or not isinstance(obj.get("number"), int):
                return 400, {"error": 'expected {"number": N}'}
            reply = DocumentDesk(state).cancel(obj["number"])
            return (200 if reply.get("stat") == 135 else 409), reply
        if parts == ["mails"] and method == "GET":
            with state.lock:
                return 200, list(state.mails)
        return 404, {"error": f"no such control route: {method} /{'/'.join(parts)}"}
