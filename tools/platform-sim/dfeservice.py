"""The fiscal-document service: JSON jobs posted to "/" and the XML file download."""

import datetime
import hashlib
import json
import math
import os
import time
import urllib.parse
from decimal import Decimal

import nfcexml
from httpbase import SimHandler
from nfcexml import CARD_BRANDS, INTEGRATIONS, PAYMENT_FORMS, STATE_CODES, only_digits

AUTHORISED = "Autorizado o uso da NF-e"
CANCELLED = "Cancelamento de NF-e homologado"
IN_PROCESS = "Em processamento"


def basic(stat, motive, key="", protocol="", total=0.0):
    return {"stat": stat, "motive": motive, "key": key, "protocol": protocol, "total": total}


class Rejection(Exception):
    def __init__(self, stat, motive):
        super().__init__(motive)
        self.stat = stat
        self.motive = motive


def wire_datetime(when):
    # Date-times travel as ISO 8601 with milliseconds and "Z", the local value written as it is.
    return when.strftime("%Y-%m-%dT%H:%M:%S") + ".000Z"


def public_document(doc):
    return {k: (v.isoformat() if isinstance(v, datetime.datetime) else v)
            for k, v in doc.items() if not k.startswith("_")}


class DFeServiceHandler(SimHandler):
    service = "dfe"

    def do_GET(self):
        entry = self.start_entry(b"", {"kind": "download"})
        forced = self.state.take_forced(self.service, "GET " + self.path)
        substitute = None
        serves_other = bool(forced) and ("serveKey" in forced or bool(forced.get("serveOther")))
        cut_at_close = bool(forced) and "closeAfter" in forced
        if serves_other or cut_at_close:
            # Faults of the download itself: another document than the one asked for, or a reply
            # whose end is the connection's close and that loses its last bytes.
            entry["forced"] = forced
            if serves_other:
                substitute = forced.get("serveKey") or self.other_document_key()
        elif forced and self.apply_forced("GET " + self.path, entry, self.forced_reply, forced):
            return
        status, payload, ctype = self.download(substitute)
        self.finish_entry(entry, status)
        if cut_at_close:
            self.send_until_close(status, payload[:max(0, int(forced["closeAfter"]))], ctype)
        else:
            self.send_bytes(status, payload, ctype)

    def do_POST(self):
        body = self.read_body()
        entry = self.start_entry(body, {"kind": "job"})
        job = None
        try:
            job = json.loads(body.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            pass
        module = job.get("module") if isinstance(job, dict) else None
        name = module.get("name") if isinstance(module, dict) else None
        proc = module.get("proc") if isinstance(module, dict) else None
        descriptor = f"{name}/{proc}"
        entry["job"] = descriptor
        param = None
        if isinstance(module, dict) and isinstance(module.get("param"), str) and module["param"].strip():
            try:
                param = json.loads(module["param"])
                entry["param"] = param
            except ValueError:
                entry["param"] = None
        forced = self.state.take_forced(self.service, descriptor)
        # Faults that change what the job does rather than what its reply says.
        slow = float(forced.get("slow", 0) or 0) if forced else 0
        list_after = int(forced.get("listAfter", 0) or 0) if forced else 0
        entry_fields = forced.get("entryFields") if forced else None
        # "unlisted": the NFC-e is stored (its number taken) but no list ever shows it;
        # "noProtocol": it is stored without its authorisation protocol yet (contingency).
        self._unlisted = bool(forced.get("unlisted")) if forced else False
        self._no_protocol = bool(forced.get("noProtocol")) if forced else False
        # "obsLimit": the observation is kept cut to that many characters; "obsUpper": in capitals,
        # as services that rewrite the additional information do (both with "process").
        self._obs_limit = forced.get("obsLimit") if forced else None
        self._obs_upper = bool(forced.get("obsUpper")) if forced else False
        if forced and not forced.get("process"):
            if self.apply_forced(descriptor, entry, self.forced_reply, forced):
                return
            forced = None
        if not isinstance(module, dict) or not isinstance(name, str) or not isinstance(proc, str):
            self.finish_entry(entry, 400)
            self.send_json(400, basic(999, "Requisição inválida: esperado {\"module\": {\"name\", \"proc\", \"param\"}}"))
            return
        handler = {
            ("nfce", "CreateNFCe"): self.create_nfce,
            ("nfce", "Cancel"): self.cancel,
            ("nfce", "Status"): self.status,
            ("nfce", "SendMail"): self.send_mail,
            ("nfce", "ListXML"): self.list_xml,
            ("nfce", "ListEventXML"): self.list_event_xml,
            ("tef", "Config"): self.tef_config,
        }.get((name, proc))
        if handler is None:
            self.finish_entry(entry, 400)
            self.send_json(400, basic(999, f"Job desconhecido: {descriptor}"))
            return
        if proc != "Config" and not isinstance(param, dict):
            reply = basic(225, "Rejeição: Falha no Schema XML: parâmetro do job não é um objeto JSON")
        else:
            reserved = None
            if slow > 0 and proc == "CreateNFCe":
                # A job the service takes a while over: its number is taken from the start, and
                # its NFC-e is listed only once it is done, whether or not the client still waits.
                reserved = self.number_of(param)
                with self.state.lock:
                    self.state.in_process.add(reserved)
                time.sleep(slow)
            try:
                with self.state.lock:
                    self.state.in_process.discard(reserved)
                    reply = handler(param)
                    if list_after > 0 and reply.get("stat") == 100 and reply.get("key") in self.state.documents:
                        self.state.documents[reply["key"]]["_listAfter"] = list_after
            except Rejection as r:
                reply = basic(r.stat, r.motive)
            if isinstance(entry_fields, dict) and isinstance(reply.get("list"), list):
                for item in reply["list"]:
                    item.update(entry_fields)
        # "process": the job has had its effect (an NFC-e authorised, say); what reaches the
        # client is the forced outcome, as when a reply is lost or spoilt on its way back.
        if forced:
            entry["processed"] = reply
            if self.apply_forced(descriptor, entry, self.forced_reply, forced):
                return
        self.finish_entry(entry, 200)
        try:
            self.send_json(200, reply)
        except OSError:
            # The client gave up before a slow job was done; the job stands all the same.
            self.close_connection = True

    def number_of(self, p):
        issuer = p.get("issuer") if isinstance(p.get("issuer"), dict) else {}
        return (only_digits(issuer.get("corporateCode", "")), int(self.state.seed.get("dfe", {}).get("serie", 1)),
                p.get("number"))

    @staticmethod
    def forced_reply(forced):
        if "stat" in forced or "motive" in forced:
            return int(forced.get("status", 200)), basic(int(forced.get("stat", 0)), forced.get("motive", ""),
                                                         forced.get("key", ""), forced.get("protocol", ""),
                                                         forced.get("total", 0.0))
        if "status" in forced:
            return int(forced["status"]), basic(0, forced.get("message", "Resposta forçada"))
        return None

    # --- jobs ---------------------------------------------------------------------------

    def status(self, param):
        return basic(107, "Serviço em Operação")

    def tef_config(self, param):
        return self.state.seed.get("tefConfig", {})

    def create_nfce(self, p):
        state = self.state
        enterprise = p.get("enterprise")
        if not isinstance(enterprise, str) or enterprise not in state.tables or enterprise == "suporte":
            raise Rejection(999, f"Rejeição: Empresa desconhecida: {enterprise}")
        number = p.get("number")
        if not isinstance(number, int) or isinstance(number, bool) or not 1 <= number <= 999999999:
            raise Rejection(225, "Rejeição: Falha no Schema XML: número da NFC-e inválido")
        issuer = p.get("issuer")
        if not isinstance(issuer, dict):
            raise Rejection(225, "Rejeição: Falha no Schema XML: emitente ausente")
        cnpj = only_digits(issuer.get("corporateCode", ""))
        if not nfcexml.cnpj_valid(cnpj):
            raise Rejection(207, "Rejeição: CNPJ do emitente inválido")
        uf = STATE_CODES.get(issuer.get("state"))
        if uf is None:
            raise Rejection(226, "Rejeição: Código da UF do Emitente diverge da UF autorizadora")
        code_city = issuer.get("codeCity")
        if not isinstance(code_city, int) or len(str(code_city)) != 7 or str(code_city)[:2] != f"{uf:02d}":
            raise Rejection(272, "Rejeição: Código Município do Emitente inválido")
        if not isinstance(p.get("natureOperation"), dict):
            raise Rejection(225, "Rejeição: Falha no Schema XML: natureza da operação ausente")
        customer = p.get("customer")
        if customer is not None:
            if not isinstance(customer, dict):
                raise Rejection(225, "Rejeição: Falha no Schema XML: destinatário inválido")
            doc_id = only_digits(customer.get("corporateCode", ""))
            if len(doc_id) == 11 and not nfcexml.cpf_valid(doc_id):
                raise Rejection(237, "Rejeição: CPF do destinatário inválido")
            if len(doc_id) == 14 and not nfcexml.cnpj_valid(doc_id):
                raise Rejection(208, "Rejeição: CNPJ do destinatário inválido")
            if doc_id and len(doc_id) not in (11, 14):
                raise Rejection(225, "Rejeição: Falha no Schema XML: CPF/CNPJ do destinatário inválido")
        products = p.get("products")
        if not isinstance(products, list) or not products:
            raise Rejection(225, "Rejeição: Falha no Schema XML: a NFC-e não tem produtos")
        total = Decimal(0)
        for i, prod in enumerate(products, start=1):
            if not isinstance(prod, dict):
                raise Rejection(225, f"Rejeição: Falha no Schema XML: produto {i} inválido")
            qty = prod.get("ammount")
            price = prod.get("price")
            if not isinstance(qty, int) or isinstance(qty, bool) or qty <= 0:
                raise Rejection(225, f"Rejeição: Falha no Schema XML: quantidade do produto {i} inválida")
            if not isinstance(price, (int, float)) or isinstance(price, bool) or not math.isfinite(price) \
                    or price < 0:
                raise Rejection(225, f"Rejeição: Falha no Schema XML: preço do produto {i} inválido")
            if not str(prod.get("name", "")).strip():
                raise Rejection(225, f"Rejeição: Falha no Schema XML: descrição do produto {i} vazia")
            if not str(prod.get("cFOP", "")).isdigit() or len(str(prod.get("cFOP", ""))) != 4:
                raise Rejection(225, f"Rejeição: Falha no Schema XML: CFOP do produto {i} inválido")
            total += (Decimal(qty) * nfcexml.dec(price, Decimal("0.0001"))).quantize(nfcexml.CENT)
        payments = p.get("payment")
        if not isinstance(payments, list) or not payments:
            raise Rejection(225, "Rejeição: Falha no Schema XML: a NFC-e não tem pagamentos")
        paid = Decimal(0)
        for i, pay in enumerate(payments, start=1):
            if not isinstance(pay, dict):
                raise Rejection(225, f"Rejeição: Falha no Schema XML: pagamento {i} inválido")
            for field, table in (("payment", PAYMENT_FORMS), ("int", INTEGRATIONS), ("band", CARD_BRANDS)):
                if pay.get(field) not in table:
                    raise Rejection(225, f"Rejeição: Falha no Schema XML: pagamento {i}: "
                                         f"\"{field}\" desconhecido: {json.dumps(pay.get(field), ensure_ascii=False)}")
            value = pay.get("value")
            if not isinstance(value, (int, float)) or isinstance(value, bool) or not math.isfinite(value) \
                    or value < 0:
                raise Rejection(225, f"Rejeição: Falha no Schema XML: valor do pagamento {i} inválido")
            paid += nfcexml.dec(value)
        if paid < total:
            raise Rejection(865, "Rejeição: Total dos pagamentos menor que o total da nota")

        serie = int(state.seed.get("dfe", {}).get("serie", 1))
        if (cnpj, serie, number) in state.in_process:
            raise Rejection(204, "Rejeição: Duplicidade de NF-e")
        # Found by its number, as a service's book is: a month of thousands of NFC-e costs a new
        # one nothing more.
        taken = state.documents.get(state.numbers.get((cnpj, serie, number)))
        if taken is not None:
            if taken["status"] == "cancelled":
                raise Rejection(218, f"Rejeição: NF-e já está cancelada na base de dados da SEFAZ "
                                     f"[chNFe:{taken['key']}]")
            raise Rejection(204, f"Rejeição: Duplicidade de NF-e [chNFe:{taken['key']}]")

        obs = p.get("obs") or ""
        limit = getattr(self, "_obs_limit", None)
        if isinstance(limit, int) and not isinstance(limit, bool) and limit >= 0:
            obs = obs[:limit]
        if getattr(self, "_obs_upper", False):
            obs = obs.upper()
        p = dict(p, obs=obs)

        when = state.now()
        # The store's earlier NFC-e, issued before the months the simulator lists.
        if number <= self.used_before(cnpj):
            earlier = (when.replace(day=1) - datetime.timedelta(days=1)).replace(day=1)
            key = nfcexml.access_key(uf, earlier, cnpj, 65, serie, number, 1, number % 100000000)
            raise Rejection(204, f"Rejeição: Duplicidade de NF-e [chNFe:{key}]")
        code = int(hashlib.md5(f"{cnpj}{serie}{number}{when.isoformat()}".encode()).hexdigest(), 16) % 100000000
        key = nfcexml.access_key(uf, when, cnpj, 65, serie, number, 1, code)
        no_protocol = getattr(self, "_no_protocol", False)
        protocol = "" if no_protocol else f"1{uf:02d}{when:%y}{state.next_protocol_seq():010d}"
        doc = {"key": key, "number": number, "serie": serie, "enterprise": enterprise, "protocol": protocol,
               "status": "pending" if no_protocol else "authorised", "obs": p.get("obs") or "",
               "issuerCorporateCode": cnpj, "issuerName": issuer.get("name", ""),
               "issuerTrade": issuer.get("trade", ""), "issuerState": issuer.get("state", ""),
               "customerCorporateCode": only_digits((customer or {}).get("corporateCode", "")),
               "customerName": (customer or {}).get("name", ""), "customerState": (customer or {}).get("state", ""),
               "natOp": p["natureOperation"].get("name") or "VENDA", "emittedAt": when, "authorisedAt": when,
               "events": []}
        xml, totals = nfcexml.nfce_xml(doc, p, state.seed.get("dfe", {}))
        total_nf = totals["total"]
        doc["total"] = float(total_nf)
        doc["totalBC"] = float(totals["bc"])
        doc["totalICMS"] = float(totals["icms"])
        doc["file"] = f"/xml/{cnpj}/NFCe/{when:%Y%m}/{key}-nfe.xml"
        self.write_file(doc["file"], xml)
        if getattr(self, "_unlisted", False):
            doc["_unlisted"] = True
        state.documents[key] = doc
        state.numbers[(cnpj, serie, number)] = key
        if no_protocol:
            return basic(105, "Lote em processamento", key, "", float(total_nf))
        return basic(100, AUTHORISED, key, protocol, float(total_nf))

    def used_before(self, cnpj):
        """The highest NFC-e number the issuer used before the simulator started (seed
        "dfe"."usedNumbers": {CNPJ: number}); numbers 1 up to it are taken."""
        used = self.state.seed.get("dfe", {}).get("usedNumbers", {}).get(cnpj, 0)
        return used if isinstance(used, int) and not isinstance(used, bool) else 0

    def cancel(self, p):
        state = self.state
        key = only_digits(p.get("key", ""))
        if len(key) != 44:
            raise Rejection(236, "Rejeição: Chave de Acesso inválida")
        doc = state.documents.get(key)
        if doc is None:
            raise Rejection(217, "Rejeição: NF-e não consta na base de dados da SEFAZ")
        if doc["status"] == "cancelled":
            raise Rejection(573, "Rejeição: Duplicidade de evento")
        if p.get("protocol") != doc["protocol"]:
            raise Rejection(222, "Rejeição: Protocolo de Autorização de Uso difere do cadastrado")
        justify = p.get("justify")
        if not isinstance(justify, str) or len(justify.strip()) < 15:
            raise Rejection(225, "Rejeição: Falha no Schema XML: justificativa com menos de 15 caracteres")
        when = state.now()
        uf = int(key[0:2])
        event = {"seq": len(doc["events"]) + 1, "at": when, "justify": justify,
                 "protocol": f"1{uf:02d}{when:%y}{state.next_protocol_seq():010d}", "description": "Cancelamento"}
        xml = nfcexml.cancel_event_xml(doc, event, int(state.seed.get("dfe", {}).get("tpAmb", 2)))
        event["file"] = f"/xml/evento/{doc['issuerCorporateCode']}/NFCe/{doc['emittedAt']:%Y%m}/ID{key}-procEventoNFe.xml"
        self.write_file(event["file"], xml)
        doc["events"].append({k: (v.isoformat() if isinstance(v, datetime.datetime) else v) for k, v in event.items()})
        doc["status"] = "cancelled"
        return basic(135, "Evento registrado e vinculado a NF-e", key, event["protocol"])

    def send_mail(self, p):
        key = only_digits(p.get("key", ""))
        if key not in self.state.documents:
            raise Rejection(217, "Rejeição: NF-e não consta na base de dados da SEFAZ")
        address = p.get("address")
        if not isinstance(address, str) or "@" not in address or address.strip() != address or not address:
            raise Rejection(999, f"Endereço de e-mail inválido: {address}")
        self.state.mails.append({"key": key, "address": address, "month": p.get("month"), "year": p.get("year")})
        return basic(100, f"E-mail enviado para {address}", key)

    def period_docs(self, p):
        month, year = p.get("month"), p.get("year")
        if not isinstance(month, int) or not isinstance(year, int) or not 1 <= month <= 12:
            raise Rejection(999, "Período inválido")
        cnpj = only_digits(p.get("corporateCode", ""))
        docs = [d for d in self.state.documents.values()
                if d["issuerCorporateCode"] == cnpj and d["emittedAt"].year == year and d["emittedAt"].month == month]
        return sorted(docs, key=lambda d: (d["serie"], d["number"]))

    def listed_docs(self, p):
        # A list that lags: an NFC-e made with "listAfter" K stays out of the first K lists.
        shown = []
        for d in self.period_docs(p):
            if d.get("_unlisted"):
                continue
            if d.get("_listAfter", 0) > 0:
                d["_listAfter"] -= 1
                continue
            shown.append(d)
        return shown

    def list_xml(self, p):
        try:
            docs = self.listed_docs(p)
        except Rejection as r:
            return {"stat": r.stat, "motive": r.motive, "list": []}
        items = []
        for d in docs:
            items.append({
                "number": d["number"], "key": d["key"], "natOp": d["natOp"], "model": 65, "serie": d["serie"],
                "date": wire_datetime(d["emittedAt"]), "issuerCorporateCode": d["issuerCorporateCode"],
                "issuerName": d["issuerName"], "issuerTrade": d["issuerTrade"], "issuerState": d["issuerState"],
                "customerCorporateCode": d["customerCorporateCode"], "customerName": d["customerName"],
                "customerState": d["customerState"], "totalBC": d["totalBC"], "totalICMS": d["totalICMS"], "totalBCST": 0.0,
                "totalST": 0.0, "totalProduct": d["total"], "totalFreight": 0.0, "totalSec": 0.0, "totalDisc": 0.0,
                "totalII": 0.0, "totalIPI": 0.0, "totalPIS": 0.0, "totalCOFINS": 0.0, "totalOther": 0.0,
                "totalNF": d["total"],
                "status": {"authorised": AUTHORISED, "pending": IN_PROCESS}.get(d["status"], CANCELLED),
                "protocol": d["protocol"]})
        return {"stat": 100, "motive": f"{len(items)} documento(s) encontrado(s)", "list": items}

    def list_event_xml(self, p):
        try:
            docs = self.period_docs(p)
        except Rejection as r:
            return {"stat": r.stat, "motive": r.motive, "list": []}
        items = [{"key": d["key"], "description": e["description"], "protocol": e["protocol"], "justify": e["justify"]}
                 for d in docs for e in d["events"]]
        return {"stat": 100, "motive": f"{len(items)} evento(s) encontrado(s)", "list": items}

    # --- files ----------------------------------------------------------------------------

    def local_path(self, file):
        root = os.path.realpath(self.state.files_dir)
        path = os.path.realpath(os.path.join(root, file.lstrip("/")))
        if path != root and not path.startswith(root + os.sep):
            return None
        return path

    def write_file(self, file, data):
        path = self.local_path(file)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)

    def other_document_key(self):
        """The key of a stored NFC-e other than the one this download asks for."""
        asked = only_digits(self.path.rsplit("/", 1)[-1].split("-")[0])
        with self.state.lock:
            for key in self.state.documents:
                if key != asked:
                    return key
        return None

    def download(self, substitute=None):
        not_found = (404, "Arquivo não encontrado".encode("utf-8"), "text/plain; charset=utf-8")
        if substitute:
            with self.state.lock:
                doc = self.state.documents.get(substitute)
            path = self.local_path(doc["file"]) if doc else None
            if path is None or not os.path.isfile(path):
                return not_found
            with open(path, "rb") as f:
                return 200, f.read(), "application/xml"
        parsed = urllib.parse.urlsplit(self.path)
        if parsed.path != "/":
            return not_found
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        if query.get("path") != ["dfe"] or query.get("type", ["xml"]) != ["xml"] or len(query.get("file", [])) != 1:
            return not_found
        file = query["file"][0]
        if not file.startswith("/xml/"):
            return not_found
        path = self.local_path(file)
        if path is None or not os.path.isfile(path):
            return not_found
        with open(path, "rb") as f:
            return 200, f.read(), "application/xml"


class DocumentDesk:
    """The service's book of NFC-e without a connection: what the control endpoint uses to put
    another till's NFC-e in it."""

    local_path = DFeServiceHandler.local_path
    write_file = DFeServiceHandler.write_file
    used_before = DFeServiceHandler.used_before
    create_nfce = DFeServiceHandler.create_nfce
    cancel_nfce = DFeServiceHandler.cancel

    def __init__(self, state):
        self.state = state

    def cancel(self, number):
        """Cancels the authorised NFC-e `number` of the store's issuer, as an operator at another
        till would."""
        with self.state.lock:
            doc = next((d for d in self.state.documents.values()
                        if d["number"] == number and d["status"] == "authorised"), None)
            if doc is None:
                return basic(217, "Rejeição: NF-e não consta na base de dados da SEFAZ")
            try:
                return self.cancel_nfce({"key": doc["key"], "protocol": doc["protocol"],
                                         "justify": "CANCELADA EM OUTRO CAIXA DA LOJA"})
            except Rejection as r:
                return basic(r.stat, r.motive)

    def other_sale(self, number, total, customer="", products=None, payment=None, obs="", listed=True,
                   no_protocol=False):
        """Authorises `number` for a sale of one item of `total`, paid in cash, with the customer
        document `customer` (none when empty), as another till of the store would. `products` and
        `payment` replace the item and the payment (each entry's keys over the defaults); `obs`
        is its observation; `listed` false keeps it out of every list; `no_protocol` stores it
        without its protocol."""
        store = self.state.store_db()
        row = self.state.tables[store]["viewemitente"][0]
        issuer = {"iD": row["id"], "corporateCode": row["corporateCode"], "iE": row["ie"], "name": row["name"],
                  "trade": row["trade"], "phone": row["phone"], "zipCode": row["zipCode"], "street": row["street"],
                  "number": row["number"], "complement": row["complement"], "neighborhood": row["neighborhood"],
                  "codeCity": row["codeCity"], "city": row["city"], "state": row["state"], "cRT": row["crt"]}
        param = {"number": number, "lot": 0, "natureOperation": {"id": 0, "name": "VENDA"}, "issuer": issuer,
                 "customer": {"corporateCode": customer, "name": ""},
                 "products": [{"id": 9999, "eAN": "", "name": "OUTRA VENDA", "nCM": "09012100", "cFOP": "5102",
                               "unity": "UN", "ammount": 1, "price": total, "cEST": "", "cST": "00", "iCMS": 0,
                               "origin": 0}],
                 "payment": [{"payment": "fpDinheiro", "value": total, "int": "tiNaoInformado", "cNPJ": "",
                              "band": "bcVisa", "aut": ""}],
                 "obs": obs, "enterprise": store}
        if products is not None:
            param["products"] = [dict(param["products"][0], **item) for item in products]
        if payment is not None:
            param["payment"] = [dict(param["payment"][0], **item) for item in payment]
        self._unlisted = not listed
        self._no_protocol = no_protocol
        with self.state.lock:
            try:
                return self.create_nfce(param)
            except Rejection as r:
                return basic(r.stat, r.motive)
