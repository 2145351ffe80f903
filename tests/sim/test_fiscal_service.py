import copy
import http.client
import json
import socket
import time
import unittest
import xml.etree.ElementTree as ET

from simtestcase import Simulator, SimTestCase

NS = {"n": "http://www.portalfiscal.inf.br/nfe"}
CNPJ = "11222333000181"

ISSUER = {"iD": 1, "corporateCode": CNPJ, "iE": "110042490", "name": "Loja Nova Comércio de Utilidades Ltda",
          "trade": "Loja Nova", "phone": "1133334444", "zipCode": 1310100, "street": "Avenida Paulista",
          "number": "1000", "complement": "Loja 2", "neighborhood": "Bela Vista", "codeCity": 3550308,
          "city": "São Paulo", "state": "SP", "cRT": 3}
CUSTOMER = {"corporateCode": "52998224725", "iE": "", "name": "José da Conceição", "phone": "", "zipCode": 0,
            "street": "", "number": "", "complement": "", "neighborhood": "", "codeCity": 0, "city": "",
            "state": "", "cRT": 0}
PRODUCTS = [
    {"id": 1001, "eAN": "7891234567895", "name": "CAFÉ TORRADO E MOÍDO 500G", "nCM": "09012100", "cFOP": "5102",
     "unity": "UN", "ammount": 2, "price": 18.9, "cEST": "1709600", "cST": "00", "iCMS": 18.0, "origin": 0},
    {"id": 1003, "eAN": "7890000000017", "name": "CAPACETENS: AB12", "nCM": "65061000", "cFOP": "5102",
     "unity": "UN", "ammount": 1, "price": 299.9, "cEST": "", "cST": "00", "iCMS": 18.0, "origin": 0},
]
CASH = {"payment": "fpDinheiro", "value": 40.0, "int": "tiNaoInformado", "cNPJ": "", "band": "bcVisa", "aut": ""}
CARD = {"payment": "fpCartaoCredito", "value": 299.9, "int": "tiPagNaoIntegrado", "cNPJ": "33444555000181",
        "band": "bcMasterCard", "aut": "AUT123"}


def sale(number, customer=CUSTOMER, products=PRODUCTS, payments=(CASH, CARD), obs="Entregar na loja 2"):
    return {"number": number, "lot": 0, "natureOperation": {"id": 0, "name": "VENDA"}, "issuer": ISSUER,
            "customer": customer, "products": list(products), "payment": list(payments), "obs": obs,
            "cashier": 0, "customerID": 0, "salerID": 0, "issuerID": 0, "cancelMotive": "",
            "enterprise": "lojanova"}


def key_check_digit(first43):
    weights = [2, 3, 4, 5, 6, 7, 8, 9]
    total = sum(int(d) * weights[i % 8] for i, d in enumerate(reversed(first43)))
    return 0 if total % 11 < 2 else 11 - total % 11


def document_path(key):
    return f"/?path=dfe&file=/xml/{key[6:20]}/NFCe/20{key[2:6]}/{key}-nfe.xml&type=xml"


def event_path(key):
    return f"/?path=dfe&file=/xml/evento/{key[6:20]}/NFCe/20{key[2:6]}/ID{key}-procEventoNFe.xml&type=xml"


class Emission(SimTestCase):
    def emit(self, number, **kw):
        status, reply = self.sim.job("nfce", "CreateNFCe", sale(number, **kw))
        self.assertEqual(status, 200)
        return reply

    def test_authorised_then_the_same_number_is_a_duplicate(self):
        reply = self.emit(457)
        self.assertEqual(list(reply), ["stat", "motive", "key", "protocol", "total"])
        self.assertEqual(reply["stat"], 100)
        key = reply["key"]
        self.assertRegex(key, r"^[0-9]{44}$")
        self.assertEqual(int(key[43]), key_check_digit(key[:43]))
        self.assertEqual(key[0:2], "35")
        self.assertEqual(key[6:20], CNPJ)
        self.assertEqual(key[20:22], "65")
        self.assertEqual(int(key[25:34]), 457)
        self.assertRegex(reply["protocol"], r"^[0-9]{15}$")
        self.assertEqual(reply["total"], 337.7)

        again = self.emit(457)
        self.assertEqual(again["stat"], 204)  # the number retry of the sale screen takes the next one
        self.assertEqual(self.emit(458)["stat"], 100)

    def test_a_cancelled_number_has_its_own_answer(self):
        reply = self.emit(460)
        status, cancel = self.sim.job("nfce", "Cancel", {"key": reply["key"], "protocol": reply["protocol"],
                                                          "justify": "CLIENTE DESISTIU DA COMPRA",
                                                          "enterprise": "lojanova"})
        self.assertEqual(cancel["stat"], 135)
        self.assertEqual(self.emit(460)["stat"], 218)

    def test_the_clock_decides_the_period_of_the_key(self):
        self.sim.control("POST", "/clock", {"now": "2024-05-10T10:20:30"})
        key = self.emit(910)["key"]
        self.assertEqual(key[2:6], "2405")
        status, body = self.sim.dfe_raw("GET", document_path(key))
        self.assertEqual(status, 200)
        dh = ET.fromstring(body).find(".//n:ide/n:dhEmi", NS).text
        self.assertEqual(dh, "2024-05-10T10:20:30-03:00")

    def test_invalid_parameters_are_rejected(self):
        def with_payment(**changes):
            return sale(470, payments=[dict(CASH, value=400.0, **changes)])

        bad_customer = dict(CUSTOMER, corporateCode="52998224724")
        cases = {
            "no products": (sale(470, products=[]), 225),
            "zero quantity": (sale(470, products=[dict(PRODUCTS[0], ammount=0)]), 225),
            "unknown payment form": (with_payment(payment="fpPix"), 225),
            "unknown integration": (with_payment(int="tiTalvez"), 225),
            "unknown card brand": (with_payment(band="bcNenhuma"), 225),
            "payments short of the total": (sale(470, payments=[dict(CASH, value=337.69)]), 865),
            "customer CPF with a wrong check digit": (sale(470, customer=bad_customer), 237),
            "issuer CNPJ with a wrong check digit": (dict(sale(470), issuer=dict(ISSUER, corporateCode="11222333000182")), 207),
            "number zero": (sale(0), 225),
            "unknown store": (dict(sale(470), enterprise="outra"), 999),
        }
        for label, (param, stat) in cases.items():
            with self.subTest(label):
                status, reply = self.sim.job("nfce", "CreateNFCe", param)
                self.assertEqual(status, 200)
                self.assertEqual(reply["stat"], stat, reply["motive"])
                self.assertTrue(reply["motive"])
                self.assertEqual(reply["key"], "")
        status, reply = self.sim.job("nfce", "CreateNFCe", None, raw_param="{not json")
        self.assertEqual(reply["stat"], 225)
        self.assertEqual(self.sim.control("GET", "/documents"), [])
        # Exactly covered by the payments is fine; no rejection left the number used.
        self.assertEqual(self.emit(470, payments=[dict(CASH, value=337.7)])["stat"], 100)


class StoredDocument(SimTestCase):
    def test_downloaded_xml_holds_every_group_with_the_values_of_the_job(self):
        status, reply = self.sim.job("nfce", "CreateNFCe", sale(457))
        key = reply["key"]
        status, body = self.sim.dfe_raw("GET", document_path(key))
        self.assertEqual(status, 200)
        self.assertIn("José da Conceição".encode("utf-8"), body)  # UTF-8 as sent, not entities
        root = ET.fromstring(body)
        self.assertEqual(root.tag, "{%s}nfeProc" % NS["n"])
        self.assertEqual(root.get("versao"), "4.00")
        inf = root.find("n:NFe/n:infNFe", NS)
        self.assertEqual(inf.get("Id"), "NFe" + key)
        self.assertEqual(inf.get("versao"), "4.00")

        def text(path, node=inf):
            found = node.find(path, NS)
            self.assertIsNotNone(found, path)
            return found.text

        self.assertEqual(text("n:ide/n:nNF"), "457")
        self.assertEqual(text("n:ide/n:mod"), "65")
        self.assertEqual(text("n:ide/n:cDV"), key[43])
        self.assertEqual(text("n:ide/n:natOp"), "VENDA")
        self.assertEqual(text("n:emit/n:CNPJ"), CNPJ)
        self.assertEqual(text("n:emit/n:xNome"), ISSUER["name"])
        self.assertEqual(text("n:emit/n:enderEmit/n:xMun"), "São Paulo")
        self.assertEqual(text("n:emit/n:enderEmit/n:cMun"), "3550308")
        self.assertEqual(text("n:dest/n:CPF"), "52998224725")
        self.assertEqual(text("n:dest/n:xNome"), "José da Conceição")
        dets = inf.findall("n:det", NS)
        self.assertEqual([d.get("nItem") for d in dets], ["1", "2"])
        self.assertEqual(text("n:prod/n:xProd", dets[0]), "CAFÉ TORRADO E MOÍDO 500G")
        self.assertEqual(text("n:prod/n:qCom", dets[0]), "2.0000")
        self.assertEqual(text("n:prod/n:vProd", dets[0]), "37.80")
        self.assertEqual(text("n:prod/n:CFOP", dets[1]), "5102")
        self.assertEqual(text("n:prod/n:xProd", dets[1]), "CAPACETENS: AB12")
        for d in dets:
            self.assertIsNotNone(d.find("n:imposto/n:ICMS", NS))
        self.assertEqual(text("n:total/n:ICMSTot/n:vProd"), "337.70")
        self.assertEqual(text("n:total/n:ICMSTot/n:vNF"), "337.70")
        self.assertEqual(text("n:transp/n:modFrete"), "9")
        pays = inf.findall("n:pag/n:detPag", NS)
        self.assertEqual([text("n:tPag", p) for p in pays], ["01", "03"])
        self.assertIsNone(pays[0].find("n:card", NS))
        self.assertEqual([text(f"n:card/n:{t}", pays[1]) for t in ("tpIntegra", "CNPJ", "tBand", "cAut")],
                         ["2", "33444555000181", "02", "AUT123"])
        self.assertEqual(text("n:pag/n:vTroco"), "2.20")
        self.assertEqual(text("n:infAdic/n:infCpl"), "Entregar na loja 2")
        supl = root.find("n:NFe/n:infNFeSupl", NS)
        self.assertIn("p=" + key + "|2|", text("n:qrCode", supl))
        self.assertTrue(text("n:urlChave", supl).startswith("https://"))
        self.assertIn(b"<qrCode><![CDATA[", body)
        prot = root.find("n:protNFe/n:infProt", NS)
        self.assertEqual(text("n:chNFe", prot), key)
        self.assertEqual(text("n:nProt", prot), reply["protocol"])
        self.assertEqual(text("n:cStat", prot), "100")
        # The reader cuts items from the first '<det nItem=' to '<total'.
        self.assertLess(body.index(b'<det nItem="1">'), body.index(b"<total>"))

    def test_sale_without_customer_has_no_dest(self):
        status, reply = self.sim.job("nfce", "CreateNFCe", sale(500, customer=None, obs=""))
        self.assertEqual(reply["stat"], 100)
        status, body = self.sim.dfe_raw("GET", document_path(reply["key"]))
        root = ET.fromstring(body)
        self.assertIsNone(root.find(".//n:dest", NS))
        self.assertIsNotNone(root.find(".//n:infAdic/n:infCpl", NS))
        status, reply = self.sim.job("nfce", "CreateNFCe", sale(501, customer=dict(CUSTOMER, corporateCode="", name="")))
        status, body = self.sim.dfe_raw("GET", document_path(reply["key"]))
        self.assertIsNone(ET.fromstring(body).find(".//n:dest", NS))

    def test_download_answers_404_for_anything_not_stored(self):
        status, reply = self.sim.job("nfce", "CreateNFCe", sale(457))
        key = reply["key"]
        other = key[:-1] + str((int(key[-1]) + 1) % 10)
        for path in (document_path(other),
                     event_path(key),  # not cancelled
                     document_path(key).replace("path=dfe", "path=xml"),
                     f"/?path=dfe&file=/xml/../../tls/ca.key&type=xml",
                     f"/?path=dfe&file=/etc/passwd&type=xml",
                     "/favicon.ico"):
            with self.subTest(path):
                status, _ = self.sim.dfe_raw("GET", path)
                self.assertEqual(status, 404)


class CancellationAndLists(SimTestCase):
    def list_param(self, key):
        return {"corporateCode": CNPJ, "month": int(key[4:6]), "year": 2000 + int(key[2:4]), "enterprise": "lojanova"}

    def test_cancellation_stores_the_event_and_changes_both_lists(self):
        keys = [self.sim.job("nfce", "CreateNFCe", sale(n))[1] for n in (457, 458)]
        target = keys[0]
        status, listed = self.sim.job("nfce", "ListXML", self.list_param(target["key"]))
        self.assertEqual([(d["number"], "Autorizado" in d["status"]) for d in listed["list"]], [(457, True), (458, True)])
        self.assertEqual(listed["list"][0]["key"], target["key"])
        self.assertEqual(listed["list"][0]["customerName"], "José da Conceição")
        self.assertEqual(listed["list"][0]["totalNF"], 337.7)
        self.assertRegex(listed["list"][0]["date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.000Z$")
        self.assertEqual(self.sim.job("nfce", "ListEventXML", self.list_param(target["key"]))[1]["list"], [])

        status, cancel = self.sim.job("nfce", "Cancel", {"key": target["key"], "protocol": target["protocol"],
                                                          "justify": "CLIENTE DESISTIU DA COMPRA", "enterprise": "lojanova"})
        self.assertEqual(cancel["stat"], 135)
        self.assertRegex(cancel["protocol"], r"^[0-9]{15}$")

        status, listed = self.sim.job("nfce", "ListXML", self.list_param(target["key"]))
        self.assertEqual([(d["number"], "Autorizado" in d["status"]) for d in listed["list"]], [(457, False), (458, True)])
        status, events = self.sim.job("nfce", "ListEventXML", self.list_param(target["key"]))
        self.assertEqual(events["list"], [{"key": target["key"], "description": "Cancelamento",
                                           "protocol": cancel["protocol"], "justify": "CLIENTE DESISTIU DA COMPRA"}])

        status, body = self.sim.dfe_raw("GET", event_path(target["key"]))
        self.assertEqual(status, 200)
        root = ET.fromstring(body)
        self.assertEqual(root.tag, "{%s}procEventoNFe" % NS["n"])
        inf = root.find("n:evento/n:infEvento", NS)
        self.assertEqual(inf.find("n:tpEvento", NS).text, "110111")
        self.assertEqual(inf.find("n:chNFe", NS).text, target["key"])
        self.assertEqual(inf.find("n:detEvento/n:nProt", NS).text, target["protocol"])
        self.assertEqual(inf.find("n:detEvento/n:xJust", NS).text, "CLIENTE DESISTIU DA COMPRA")
        ret = root.find("n:retEvento/n:infEvento", NS)
        self.assertEqual((ret.find("n:cStat", NS).text, ret.find("n:nProt", NS).text), ("135", cancel["protocol"]))

    def test_cancel_refusals(self):
        reply = self.sim.job("nfce", "CreateNFCe", sale(457))[1]
        good = {"key": reply["key"], "protocol": reply["protocol"], "justify": "CLIENTE DESISTIU DA COMPRA",
                "enterprise": "lojanova"}
        cases = {
            "unknown key": (dict(good, key="35" + "0" * 42), 217),
            "short key": (dict(good, key="123"), 236),
            "wrong protocol": (dict(good, protocol="135000000000000"), 222),
            "justification under 15 characters": (dict(good, justify="DESISTIU DA VE"), 225),
        }
        for label, (param, stat) in cases.items():
            with self.subTest(label):
                self.assertEqual(self.sim.job("nfce", "Cancel", param)[1]["stat"], stat)
        self.assertEqual(self.sim.job("nfce", "Cancel", good)[1]["stat"], 135)
        self.assertEqual(self.sim.job("nfce", "Cancel", good)[1]["stat"], 573)

    def test_lists_keep_to_issuer_and_period(self):
        key = self.sim.job("nfce", "CreateNFCe", sale(457))[1]["key"]
        param = self.list_param(key)
        for label, changed in {"other issuer": dict(param, corporateCode="44555666000181"),
                               "other month": dict(param, month=param["month"] % 12 + 1),
                               "other year": dict(param, year=param["year"] - 1)}.items():
            with self.subTest(label):
                status, listed = self.sim.job("nfce", "ListXML", changed)
                self.assertEqual((listed["stat"], listed["list"]), (100, []))
        self.assertEqual(self.sim.job("nfce", "ListXML", dict(param, month=13))[1]["list"], [])


class OtherJobs(SimTestCase):
    def test_status_mail_tef_and_unknown_jobs(self):
        status, reply = self.sim.job("nfce", "Status", {"enterprise": "lojanova"})
        self.assertEqual((status, reply["stat"]), (200, 107))
        self.assertTrue(reply["motive"])

        key = self.sim.job("nfce", "CreateNFCe", sale(457))[1]["key"]
        reply = self.sim.job("nfce", "SendMail", {"key": key, "address": "cliente@example.com", "month": 12,
                                                  "year": 2026, "enterprise": "lojanova"})[1]
        self.assertEqual(reply["stat"], 100)
        self.assertEqual(self.sim.control("GET", "/mails")[0]["address"], "cliente@example.com")
        reply = self.sim.job("nfce", "SendMail", {"key": key, "address": "sem-arroba", "month": 12, "year": 2026,
                                                  "enterprise": "lojanova"})[1]
        self.assertNotEqual(reply["stat"], 100)

        status, tree = self.sim.job("tef", "Config", None)
        self.assertEqual(status, 200)
        self.assertEqual(list(tree), ["path", "dFe", "tEF", "bindings", "triggers", "sMTP"])
        self.assertEqual(tree["tEF"][0]["enterprise"], "lojanova")

        for module, proc in (("nfce", "Inutilizar"), ("tef", "Status"), ("outro", "CreateNFCe")):
            with self.subTest(f"{module}/{proc}"):
                status, reply = self.sim.job(module, proc, {"enterprise": "lojanova"})
                self.assertEqual(status, 400)
                self.assertNotIn(reply["stat"], (100, 107, 135))
        status, _ = self.sim.dfe_raw("POST", "/", "<job/>")
        self.assertEqual(status, 400)

    def test_job_log_carries_the_decoded_parameter(self):
        self.sim.job("nfce", "Status", {"enterprise": "lojanova"})
        entry = self.sim.control("GET", "/log?service=dfe")[-1]
        self.assertEqual((entry["job"], entry["param"]), ("nfce/Status", {"enterprise": "lojanova"}))
        self.assertEqual(json.loads(entry["body"])["module"]["param"], '{"enterprise": "lojanova"}')


class ForcedOutcomesAndDown(SimTestCase):
    def emit(self, number):
        return self.sim.job("nfce", "CreateNFCe", sale(number))[1]

    def test_forced_job_reply_then_normal_processing(self):
        self.sim.control("POST", "/force", {"service": "dfe", "match": "nfce/CreateNFCe", "stat": 204,
                                            "motive": "Rejeição: Duplicidade de NF-e"})
        self.assertEqual(self.sim.job("nfce", "Status", {"enterprise": "lojanova"})[1]["stat"], 107)  # not matched
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(457))[1]["stat"], 204)
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(457))[1]["stat"], 100)

    def test_forced_http_failure_of_the_download(self):
        key = self.sim.job("nfce", "CreateNFCe", sale(457))[1]["key"]
        self.sim.control("POST", "/force", {"service": "dfe", "match": "GET /?path=dfe", "status": 500,
                                            "body": "<html>erro</html>"})
        self.assertEqual(self.sim.dfe_raw("GET", document_path(key)), (500, b"<html>erro</html>"))
        self.assertEqual(self.sim.dfe_raw("GET", document_path(key))[0], 200)

    def documents(self):
        return [(d["number"], d["status"]) for d in self.sim.control("GET", "/documents")]

    def test_a_processed_job_whose_reply_is_spoilt_or_lost(self):
        cases = {
            "connection dropped": ({"drop": True}, None),
            "200 without stat": ({"json": {"motive": "ok"}}, (200, b'{"motive":"ok"}')),
            "reply cut short": ({"cut": 10}, None),
            "502 page": ({"status": 502, "body": "<html>Bad Gateway</html>", "contentType": "text/html"},
                         (502, b"<html>Bad Gateway</html>")),
        }
        for number, (what, (outcome, answer)) in enumerate(cases.items(), start=457):
            with self.subTest(what):
                self.sim.control("POST", "/force", dict(outcome, service="dfe", match="nfce/CreateNFCe", process=True))
                body = json.dumps({"module": {"name": "nfce", "proc": "CreateNFCe",
                                              "param": json.dumps(sale(number))}, "host": "", "port": 0})
                if answer is None:
                    with self.assertRaises((http.client.RemoteDisconnected, http.client.IncompleteRead,
                                            ConnectionError)):
                        self.sim.dfe_raw("POST", "/", body)
                else:
                    self.assertEqual(self.sim.dfe_raw("POST", "/", body), answer)
                # The NFC-e was authorised all the same, and the log says what the client missed.
                self.assertIn((number, "authorised"), self.documents())
                entry = self.sim.control("GET", "/log?service=dfe")[-1]
                self.assertEqual(entry["processed"]["stat"], 100)
                self.assertEqual(self.emit(number)["stat"], 204)

    def test_a_hanging_job_holds_the_connection_until_the_client_gives_up(self):
        for process in (False, True):
            with self.subTest(process=process):
                self.sim.control("POST", "/reset", {})
                self.sim.control("POST", "/force", {"service": "dfe", "match": "nfce/CreateNFCe", "hang": True,
                                                    "process": process})
                conn = http.client.HTTPConnection("127.0.0.1", self.sim.info["dfePort"], timeout=0.5)
                started = time.monotonic()
                body = json.dumps({"module": {"name": "nfce", "proc": "CreateNFCe", "param": json.dumps(sale(457))},
                                   "host": "", "port": 0})
                with self.assertRaises(socket.timeout):
                    Simulator._request(conn, "POST", "/", body)
                conn.close()
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(self.documents(), [(457, "authorised")] if process else [])
                self.assertEqual(self.sim.job("nfce", "Status", {"enterprise": "lojanova"})[1]["stat"], 107)

    def test_the_issuers_earlier_numbers_are_taken(self):
        for number in (1, 13, 456):
            with self.subTest(number=number):
                reply = self.emit(number)
                self.assertEqual(reply["stat"], 204)
                key = reply["motive"].split("[chNFe:")[1].rstrip("]")
                self.assertEqual(int(key[25:34]), number)
                self.assertEqual(int(key[43]), key_check_digit(key[:43]))
        self.assertEqual(self.emit(457)["stat"], 100)
        self.assertEqual(self.documents(), [(457, "authorised")])
        # Another issuer's numbers are its own.
        other = dict(sale(1), issuer=dict(ISSUER, corporateCode="44555666000181"))
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", other)[1]["stat"], 100)

    def test_service_down_and_up(self):
        self.sim.control("POST", "/service/dfe/down")
        with self.assertRaises(ConnectionRefusedError):
            self.sim.job("nfce", "Status", {"enterprise": "lojanova"})
        self.assertEqual(self.sim.control("GET", "/status")["up"], {"data": True, "dfe": False})
        self.sim.control("POST", "/service/dfe/up")
        self.assertEqual(self.sim.job("nfce", "Status", {"enterprise": "lojanova"})[1]["stat"], 107)


if __name__ == "__main__":
    unittest.main()


class EmissionFaults(SimTestCase):
    def force(self, **outcome):
        self.sim.control("POST", "/force", dict({"service": "dfe", "match": "nfce/CreateNFCe"}, **outcome))

    def listed(self, number):
        period = time.localtime()
        status, reply = self.sim.job("nfce", "ListXML", {"corporateCode": CNPJ, "month": period.tm_mon,
                                                         "year": period.tm_year, "enterprise": "lojanova"})
        self.assertEqual(status, 200)
        return [d for d in reply["list"] if d["number"] == number]

    def test_bytes_that_are_no_http_reply_after_the_job_was_processed(self):
        self.force(process=True, raw="SEFAZ OK\r\n")
        conn = http.client.HTTPConnection("127.0.0.1", self.sim.info["dfePort"], timeout=10)
        body = json.dumps({"module": {"name": "nfce", "proc": "CreateNFCe", "param": json.dumps(sale(457))},
                           "host": "", "port": 0})
        conn.request("POST", "/", body=body.encode(), headers={"Content-Type": "application/json"})
        with self.assertRaises(http.client.HTTPException):
            conn.getresponse()
        conn.close()
        self.assertEqual([d["number"] for d in self.sim.control("GET", "/documents")], [457])

    def test_a_slow_job_holds_its_number_and_is_listed_only_once_done(self):
        self.force(slow=1.5)
        conn = http.client.HTTPConnection("127.0.0.1", self.sim.info["dfePort"], timeout=0.3)
        body = json.dumps({"module": {"name": "nfce", "proc": "CreateNFCe", "param": json.dumps(sale(457))},
                           "host": "", "port": 0})
        conn.request("POST", "/", body=body.encode(), headers={"Content-Type": "application/json"})
        with self.assertRaises(socket.timeout):
            conn.getresponse()
        conn.close()
        status, reply = self.sim.job("nfce", "CreateNFCe", sale(457))
        self.assertEqual(reply["stat"], 204)
        self.assertEqual(reply["key"], "", "taken, but no NFC-e to point at yet")
        self.assertEqual(self.listed(457), [])
        time.sleep(1.6)
        self.assertEqual(len(self.listed(457)), 1)
        self.assertEqual(len(self.sim.control("GET", "/documents")), 1)

    def test_a_list_that_shows_a_new_nfce_only_after_k_lookups(self):
        self.force(listAfter=2)
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(457))[1]["stat"], 100)
        self.assertEqual(self.listed(457), [])
        self.assertEqual(self.listed(457), [])
        self.assertEqual(len(self.listed(457)), 1)

    def test_list_entries_with_other_fields(self):
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(457))[1]["stat"], 100)
        self.sim.control("POST", "/force", {"service": "dfe", "match": "nfce/ListXML",
                                            "entryFields": {"customerCorporateCode": "",
                                                            "status": "AUTORIZADO O USO DA NF-E"}})
        entry, = self.listed(457)
        self.assertEqual(entry["customerCorporateCode"], "")
        self.assertEqual(entry["status"], "AUTORIZADO O USO DA NF-E")
        self.assertEqual(self.listed(457)[0]["customerCorporateCode"], "52998224725", "once only")

    def test_a_clock_offset_dates_the_nfce(self):
        self.sim.control("POST", "/clock", {"offset": 40 * 86400})
        key = self.sim.job("nfce", "CreateNFCe", sale(457))[1]["key"]
        later = time.localtime(time.time() + 40 * 86400)
        self.assertEqual(key[2:6], time.strftime("%y%m", later))

    def test_another_sales_nfce_under_a_given_number(self):
        reply = self.sim.control("POST", "/documents", {"number": 457, "total": 37.8, "customer": ""})
        self.assertEqual(reply["stat"], 100)
        doc, = self.sim.control("GET", "/documents")
        self.assertEqual((doc["number"], doc["total"], doc["customerCorporateCode"]), (457, 37.8, ""))
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(457))[1]["stat"], 204)

    def test_other_sales_nfce_in_one_call(self):
        replies = self.sim.control("POST", "/documents", [{"number": 458, "total": 10.0}, {"number": 459}])
        self.assertEqual([r["stat"] for r in replies], [100, 100])
        self.assertEqual([(d["number"], d["total"]) for d in self.sim.control("GET", "/documents")],
                         [(458, 10.0), (459, 1.0)])
        self.assertEqual(len(self.listed(459)), 1)
        with self.assertRaisesRegex(AssertionError, "409"):
            self.sim.control("POST", "/documents", [{"number": 460}, {"number": 459}])
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(460))[1]["stat"], 204, "the rest were made")

    def test_a_number_taken_by_an_nfce_no_list_shows(self):
        self.force(unlisted=True)
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(457))[1]["stat"], 100)
        self.assertEqual(self.listed(457), [])
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(457))[1]["stat"], 204)
        self.assertEqual(self.listed(457), [], "never listed")
        self.sim.control("POST", "/documents", {"number": 458, "listed": False})
        self.assertEqual(self.listed(458), [])

    def test_an_nfce_stored_without_its_protocol(self):
        self.force(noProtocol=True)
        reply = self.sim.job("nfce", "CreateNFCe", sale(457, obs="VOLTE SEMPRE\nVenda PDV: x"))[1]
        self.assertEqual((reply["stat"], reply["protocol"]), (105, ""))
        entry, = self.listed(457)
        self.assertEqual((entry["status"], entry["protocol"]), ("Em processamento", ""))
        status, body = self.sim.dfe_raw("GET", document_path(reply["key"]))
        self.assertEqual(status, 200)
        root = ET.fromstring(body)
        self.assertEqual(root.tag, "{http://www.portalfiscal.inf.br/nfe}NFe", "no nfeProc, no protNFe")
        self.assertEqual(root.find(".//n:infCpl", NS).text, "VOLTE SEMPRE\nVenda PDV: x")
        self.assertEqual(self.sim.job("nfce", "CreateNFCe", sale(457))[1]["stat"], 204)

    def test_a_download_that_answers_another_document(self):
        first = self.sim.job("nfce", "CreateNFCe", sale(457))[1]["key"]
        second = self.sim.job("nfce", "CreateNFCe", sale(458))[1]["key"]
        self.sim.control("POST", "/force", {"service": "dfe", "match": "GET /?path=dfe", "serveOther": True})
        status, body = self.sim.dfe_raw("GET", document_path(first))
        self.assertEqual(status, 200)
        self.assertIn(f"NFe{second}".encode(), body)
        self.sim.control("POST", "/force", {"service": "dfe", "match": "GET /?path=dfe", "serveKey": first})
        self.assertIn(f"NFe{first}".encode(), self.sim.dfe_raw("GET", document_path(second))[1])
        self.assertIn(f"NFe{second}".encode(), self.sim.dfe_raw("GET", document_path(second))[1], "once only")

    def download_until_close(self, path):
        conn = http.client.HTTPConnection("127.0.0.1", self.sim.info["dfePort"], timeout=10)
        conn.request("GET", path)
        resp = conn.getresponse()
        # Without a length, http.client reads until the peer closes: returning at all proves the close.
        body = resp.read()
        conn.close()
        return resp.status, resp.getheader("Content-Length"), resp.getheader("Connection"), body

    def test_a_download_whose_end_is_the_connections_close_loses_its_last_bytes(self):
        key = self.sim.job("nfce", "CreateNFCe", sale(457))[1]["key"]
        whole = self.sim.dfe_raw("GET", document_path(key))[1]
        self.assertTrue(whole.rstrip().endswith(b"</nfeProc>"))
        cuts = {"nothing": 0, "before the protocol": whole.index(b"<protNFe"), "all but the last byte": len(whole) - 1,
                "all of it": len(whole), "past the end": len(whole) + 100, "negative": -5}
        for what, cut in cuts.items():
            with self.subTest(what):
                self.sim.control("POST", "/force", {"service": "dfe", "match": "GET /?path=dfe", "closeAfter": cut})
                status, length, connection, body = self.download_until_close(document_path(key))
                self.assertEqual((status, length, connection), (200, None, "close"))
                self.assertEqual(body, whole[:max(0, cut)])
                entry = self.sim.control("GET", "/log?service=dfe")[-1]
                self.assertEqual((entry["status"], entry["forced"]["closeAfter"]), (200, cut))
        self.assertEqual(self.sim.dfe_raw("GET", document_path(key))[1], whole, "once only")
        status, length, _, body = self.download_until_close(document_path(key))
        self.assertEqual((status, length, body), (200, str(len(whole)), whole))

    def test_a_cut_download_of_another_document_or_of_none(self):
        first = self.sim.job("nfce", "CreateNFCe", sale(457))[1]["key"]
        second = self.sim.job("nfce", "CreateNFCe", sale(458))[1]["key"]
        self.sim.control("POST", "/force", {"service": "dfe", "match": "GET /?path=dfe", "serveKey": second,
                                            "closeAfter": 300})
        _, length, _, body = self.download_until_close(document_path(first))
        self.assertEqual((length, body), (None, self.sim.dfe_raw("GET", document_path(second))[1][:300]))
        self.sim.control("POST", "/force", {"service": "dfe", "match": "GET /?path=dfe", "closeAfter": 5})
        status, length, _, body = self.download_until_close(document_path(first).replace(first, "3" * 44))
        self.assertEqual((status, length, body), (404, None, "Arqui".encode()))

    def test_an_nfce_cancelled_as_another_till_would(self):
        key = self.sim.job("nfce", "CreateNFCe", sale(457))[1]["key"]
        reply = self.sim.control("POST", "/documents/cancel", {"number": 457})
        self.assertEqual(reply["stat"], 135)
        entry, = self.listed(457)
        self.assertEqual(entry["status"], "Cancelamento de NF-e homologado")
        self.assertEqual(self.sim.dfe_raw("GET", event_path(key))[0], 200)
        with self.assertRaises(AssertionError):
            self.sim.control("POST", "/documents/cancel", {"number": 457})

    def test_another_tills_nfce_with_a_given_content(self):
        reply = self.sim.control("POST", "/documents", {
            "number": 457, "total": 18.9, "customer": "52998224725", "obs": "Venda PDV: y",
            "products": [{"ammount": 2}], "payment": [{"value": 37.8}, {"payment": "fpCartaoDebito", "value": 1.0,
                                                                      "int": "tiPagNaoIntegrado"}]})
        self.assertEqual(reply["stat"], 100)
        doc, = self.sim.control("GET", "/documents")
        self.assertEqual((doc["total"], doc["customerCorporateCode"], doc["obs"]), (37.8, "52998224725", "Venda PDV: y"))
        root = ET.fromstring(self.sim.dfe_raw("GET", document_path(doc["key"]))[1])
        self.assertEqual([p.text for p in root.findall(".//n:detPag/n:vPag", NS)], ["37.80", "1.00"])
