"""The data service: HTTPS, digest Authorization header, JSON reply envelope, table routes."""

import hashlib
import json
import re
import urllib.parse

from httpbase import SimHandler

BASE_PATH = "/corvale/v2/kelvora"

DEFAULT_AUTH = {"user": "gesto", "password": "9d2e7b01a6f3c58e4b90d17a2c6e3f58", "realm": "Corvale"}

_DIGEST = re.compile(
    r'^Digest username="([^"]*)", realm="([^"]*)", nonce="([^"]*)", algorithm="([^"]*)", '
    r'uri="([^"]*)", qop="([^"]*)", nc=([^,]*), cnonce="([^"]*)", response="([^"]*)"$')

_ASCII_FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def ascii_lower(s):
    return s.translate(_ASCII_FOLD)


def md5_hex(text):
    # The client hashes ASCII bytes, with "?" in place of anything else.
    data = "".join(c if ord(c) < 128 else "?" for c in text).encode("ascii")
    return hashlib.md5(data).hexdigest()


def digest_header(user, realm, password, method, uri, nc, cnonce):
    ha1 = md5_hex(f"{user}:{realm}:{password}")
    ha2 = md5_hex(f"{method}:{uri}")
    response = md5_hex(f"{ha1}::{nc}:{cnonce}:auth:{ha2}")
    return (f'Digest username="{user}", realm="{realm}", nonce="", algorithm="MD5", uri="{uri}", '
            f'qop="auth", nc={nc}, cnonce="{cnonce}", response="{response}"')


def check_digest(header, method, route, auth):
    """Returns (nc or None, error text or None)."""
    if header is None:
        return None, "Authorization header missing"
    m = _DIGEST.match(header)
    if not m:
        return None, "Authorization header is not a digest header in the expected form"
    user, realm, nonce, algorithm, uri, qop, nc, cnonce, response = m.groups()
    problems = []
    if user != auth["user"]:
        problems.append("unknown user")
    if realm != auth["realm"]:
        problems.append("wrong realm")
    if nonce != "":
        problems.append("nonce must be empty")
    if algorithm != "MD5":
        problems.append("algorithm must be MD5")
    if qop != "auth":
        problems.append("qop must be auth")
    if uri != route:
        problems.append(f'uri "{uri}" is not the route as sent "{route}"')
    if not re.fullmatch(r"[0-9A-F]{8}", nc):
        problems.append("nc must be 8 upper-case hexadecimal digits")
    if not re.fullmatch(r"[0-9a-f]{32}", cnonce):
        problems.append("cnonce must be 32 lower-case hexadecimal digits")
    if not problems:
        expected = digest_header(auth["user"], auth["realm"], auth["password"], method, uri, nc, cnonce)
        if expected != header:
            problems.append("wrong response")
    return (nc if re.fullmatch(r"[0-9A-Fa-f]{1,8}", nc) else None), ("; ".join(problems) or None)


def envelope(success, status, message, model="", records=None):
    data = {} if records is None else {model: records}
    return {"success": success, "status": status, "count": 0 if records is None else len(records),
            "message": message, "datatype": model, "data": data}


def failure(status, message):
    return status, envelope(False, status, message)


def value_text(v):
    if v is None:
        return ""
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, float):
        return json.dumps(v)
    return str(v)


class BadValue(Exception):
    pass


def coerce(kind, value):
    if kind == "int":
        if isinstance(value, bool):
            raise BadValue
        if isinstance(value, int):
            return value
        if isinstance(value, float) and value.is_integer():
            return int(value)
        if isinstance(value, str):
            s = value.strip()
            if s == "":
                return 0
            if re.fullmatch(r"-?[0-9]+", s):
                return int(s)
        raise BadValue
    if kind == "float":
        if isinstance(value, bool):
            raise BadValue
        if isinstance(value, (int, float)):
            return float(value)
        if isinstance(value, str):
            s = value.strip()
            if s == "":
                return 0.0
            if re.fullmatch(r"-?[0-9]+([.,][0-9]+)?", s):
                return float(s.replace(",", "."))
        raise BadValue
    if kind == "bool":
        if isinstance(value, bool):
            return value
        raise BadValue
    if value is None:
        return ""
    if isinstance(value, (dict, list)):
        raise BadValue
    return value_text(value)


def default_of(kind):
    return {"int": 0, "float": 0.0, "bool": False}.get(kind, "")


class DataServiceHandler(SimHandler):
    service = "data"

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def do_PATCH(self):
        self.handle_request()

    def do_PUT(self):
        self.handle_request()

    def do_DELETE(self):
        self.handle_request()

    def do_OPTIONS(self):
        self.handle_request()

    def auth(self):
        return self.state.seed.get("auth", DEFAULT_AUTH)

    def handle_request(self):
        body = self.read_body()
        entry = self.start_entry(body)
        raw_path = self.path
        if not raw_path.startswith(BASE_PATH + "/"):
            self.finish_entry(entry, 404)
            self.send_json(*failure(404, "Caminho desconhecido: " + raw_path))
            return
        route = raw_path[len(BASE_PATH) + 1:]
        entry["route"] = route
        header = self.headers.get("Authorization")
        nc, auth_error = check_digest(header, self.command, route, self.auth())
        entry["nc"] = nc
        entry["authorized"] = auth_error is None
        if auth_error:
            entry["authError"] = auth_error
        if nc is not None:
            user = self.auth()["user"]
            m = _DIGEST.match(header or "")
            self.state.record_nc(m.group(1) if m else user, nc, self.command, route)

        body_obj = None
        if body:
            try:
                pairs = json.loads(body.decode("utf-8"), object_pairs_hook=lambda p: p)
                entry["dataLast"] = isinstance(pairs, list) and bool(pairs) and pairs[-1][0] == "data"
                body_obj = json.loads(body.decode("utf-8"))
                entry["json"] = body_obj
            except (ValueError, UnicodeDecodeError):
                entry["dataLast"] = None

        def forced_reply(forced):
            if "status" not in forced:
                return None
            status = int(forced["status"])
            return status, envelope(status < 300, status, forced.get("message", "Resposta forçada"))

        if self.apply_forced(f"{self.command} {route}", entry, forced_reply):
            return

        if auth_error:
            self.finish_entry(entry, 401)
            self.send_response(401)
            payload = json.dumps(envelope(False, 401, "Não autorizado: " + auth_error),
                                 separators=(",", ":")).encode("ascii")
            realm = self.auth()["realm"]
            self.send_header("WWW-Authenticate", f'Digest realm="{realm}", qop="auth", nonce="", algorithm=MD5')
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
            return

        status, reply = self.route(route, body, body_obj)
        self.finish_entry(entry, status)
        self.send_json(status, reply)

    # --- routing --------------------------------------------------------------------

    def route(self, route, body, body_obj):
        path = route.split("?", 1)[0]
        method = self.command
        if path in ("", "/"):
            if method == "GET":
                return 200, envelope(True, 200, "Corvale data service (simulator) online")
            return failure(405, "Método não permitido")
        # Splitting before decoding: an encoded "/" inside a value never makes a new segment.
        segs = [urllib.parse.unquote(s, encoding="utf-8", errors="replace") for s in path.split("/")]
        with self.state.lock:
            if method == "GET" and len(segs) == 5 and segs[0] == "compare":
                return self.compare(*segs[1:])
            if method == "GET" and len(segs) == 3 and segs[0] == "standard":
                return self.standard_get(segs[1], segs[2])
            if method == "GET" and segs == ["system", "cds"]:
                stores = [db for db in self.state.tables if db != "suporte"]
                return 200, envelope(True, 200, "", "cds", [{"id": i + 1, "nome": db} for i, db in enumerate(stores)])
            if method == "POST" and len(segs) == 3 and segs[0] == "standard":
                return self.insert(segs[1], segs[2], body_obj)
            if method == "PATCH" and len(segs) == 4 and segs[0] == "standard":
                return self.update_by_id(segs[1], segs[2], segs[3], body_obj)
            if method == "PATCH" and len(segs) == 3 and segs[0] == "standard" and segs[2] == "clientenfce":
                return self.update_customer(segs[1], body_obj)
        return failure(404, f"Rota não encontrada: {method} {route}")

    def table(self, db, model):
        rows = self.state.tables.get(db, {}).get(model)
        if rows is None:
            return None, failure(404, f"Modelo desconhecido: {db}/{model}")
        return rows, None

    def compare(self, db, model, attribute, value):
        rows, err = self.table(db, model)
        if err:
            return err
        schema = self.state.schemas[(db, model)]
        if attribute not in schema:
            return failure(400, f"Atributo desconhecido: {attribute}")
        wanted = ascii_lower(value)
        found = [dict(r) for r in rows if ascii_lower(value_text(r.get(attribute))) == wanted]
        return 200, envelope(True, 200, "", model, found)

    def standard_get(self, db, model):
        rows, err = self.table(db, model)
        if err:
            return err
        return 200, envelope(True, 200, "", model, [dict(r) for r in rows])

    @staticmethod
    def request_data(body_obj):
        if not isinstance(body_obj, dict) or "message" not in body_obj or not isinstance(body_obj.get("data"), list) \
                or not all(isinstance(e, dict) for e in body_obj["data"]):
            return None
        return body_obj["data"]

    def coerce_record(self, schema, element, skip=()):
        out = {}
        for k, v in element.items():
            if k in skip:
                continue
            if k not in schema:
                raise BadValue(f"Atributo desconhecido: {k}")
            try:
                out[k] = coerce(schema[k], v)
            except BadValue:
                raise BadValue(f"Valor inválido para {k}: {json.dumps(v, ensure_ascii=False)}")
        return out

    def insert(self, db, model, body_obj):
        rows, err = self.table(db, model)
        if err:
            return err
        data = self.request_data(body_obj)
        if data is None:
            return failure(400, 'Corpo inválido: esperado {"message", "data": [objetos]}')
        schema = self.state.schemas[(db, model)]
        new_rows = []
        next_id = max([r.get("id", 0) for r in rows] + [0]) + 1
        try:
            for element in data:
                values = self.coerce_record(schema, element)
                record = {k: default_of(kind) for k, kind in schema.items()}
                record.update(values)
                if "id" in schema:
                    if not record["id"] or any(r.get("id") == record["id"] for r in rows + new_rows):
                        record["id"] = next_id
                    next_id = max(next_id, record["id"]) + 1
                new_rows.append(record)
        except BadValue as e:
            return failure(400, str(e))
        rows.extend(new_rows)
        return 201, envelope(True, 201, "Registro(s) inserido(s)", model, [dict(r) for r in new_rows])

    def update_by_id(self, db, model, id_text, body_obj):
        rows, err = self.table(db, model)
        if err:
            return err
        data = self.request_data(body_obj)
        if data is None:
            return failure(400, 'Corpo inválido: esperado {"message", "data": [objetos]}')
        if not re.fullmatch(r"[0-9]+", id_text):
            return failure(400, f"Identificador inválido: {id_text}")
        target = next((r for r in rows if r.get("id") == int(id_text)), None)
        if target is None:
            return failure(404, f"Registro não encontrado: {model}/{id_text}")
        schema = self.state.schemas[(db, model)]
        try:
            changes = {}
            for element in data:
                values = self.coerce_record(schema, element)
                if "id" in values and values["id"] != target["id"]:
                    raise BadValue("O id não pode ser alterado")
                changes.update(values)
        except BadValue as e:
            return failure(400, str(e))
        target.update(changes)
        return 200, envelope(True, 200, "Registro alterado", model, [dict(target)])

    def update_customer(self, db, body_obj):
        rows, err = self.table(db, "clientenfce")
        if err:
            return err
        data = self.request_data(body_obj)
        if data is None:
            return failure(400, 'Corpo inválido: esperado {"message", "data": [objetos]}')
        schema = self.state.schemas[(db, "clientenfce")]
        updated = []
        try:
            plan = []
            for element in data:
                key = element.get("cpfcnpj")
                if not isinstance(key, str) or not key:
                    raise BadValue("Falta o cpfcnpj do cliente")
                values = self.coerce_record(schema, element, skip=("id",))
                targets = [r for r in rows if r.get("cpfcnpj") == key]
                if not targets:
                    return failure(404, f"Cliente não encontrado: {key}")
                plan.append((targets, values))
        except BadValue as e:
            return failure(400, str(e))
        for targets, values in plan:
            for t in targets:
                t.update(values)
                updated.append(dict(t))
        return 200, envelope(True, 200, "Cliente alterado", "clientenfce", updated)
