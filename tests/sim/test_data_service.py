import json
import socket
import time
import unittest

from simtestcase import BASE, SimTestCase, authorization

STORE = "lojanova"

# The keys the client's tables are defined with, in order.
TABLE_KEYS = {
    ("suporte", "usuario"): "id pessoa nome senha funcao pdv erp wms",
    ("suporte", "dfeconfig"): "id cnpj nfe nfce mdfe",
    ("suporte", "municipio"): "id codUf codMunicipio uf municipio",
    (STORE, "viewemitente"): "id corporateCode ie name trade phone zipCode street number complement neighborhood "
                             "codeCity city state crt",
    (STORE, "viewprodutovarejo"): "id classe fabricante descricao unidade embalagem ean ativo empresa estoque indicado "
                                  "precominimo prazo1 preco1 prazo2 preco2 descricaodfe unidadedfe ncm cest cfop cst "
                                  "icms origem serial",
    (STORE, "vendedores"): "id nome endereco bairro cidade cep uf email telefone celular filo dtNascimento cpfCnpj "
                           "ativo codordem funcao supervisao televendas empresa balcao filial",
    (STORE, "cartaocredenciadora"): "id code name corporateCode enable",
    (STORE, "cartaobandeira"): "id code name enable nameDFe",
    (STORE, "viewpedidovarejo"): "id data codigovendedor vendedor codigocliente cliente cpfcnpj total",
    (STORE, "viewpedidovarejoitens"): "id pedido codigo descricao unidade quantidade preco total ean ncm cest cfop "
                                      "cst icms origem serial",
    (STORE, "cliente"): "id cpfcnpj ie nome fantasia contato logradouro numero bairro cidade cep uf complemento "
                        "email telefone representante codigoCidade ativo",
    (STORE, "clientenfce"): "id name street number complement neighborhood city cityCode state phone zipCode "
                            "cpfcnpj ie email",
}


class DigestHeader(SimTestCase):
    def test_correct_header_is_accepted_on_probe_and_routes(self):
        # The probe is the base address followed by "//", with the digest uri "/".
        status, env = self.sim.data("GET", "/")
        self.assertEqual(status, 200)
        self.assertIs(env["success"], True)
        status, env = self.sim.data("GET", "standard/lojanova/viewemitente")
        self.assertEqual(status, 200)
        self.assertEqual(env["count"], 1)

    def test_wrong_or_missing_header_gets_401_with_an_envelope(self):
        route = "standard/lojanova/viewemitente"
        good = authorization("GET", route, "00000000", "0" * 32)
        cases = {
            "no header": None,
            "wrong response": good[:-3] + ('0"' if good[-2] != "0" else '1"'),
            "wrong password": authorization("GET", route, "00000000", password="x"),
            "wrong realm": authorization("GET", route, "00000000", realm="corvale"),
            "wrong user": authorization("GET", route, "00000000", user="GESTO"),
            "uri of another route": authorization("GET", "standard/lojanova/cliente", "00000000"),
            "uri with the base path": authorization("GET", BASE + "/" + route, "00000000"),
            "method not in the hash": authorization("POST", route, "00000000"),
            "nc in lower case": authorization("GET", route, "0000000a"),
            "nc quoted": good.replace("nc=00000000", 'nc="00000000"'),
            "parameters reordered": good.replace('algorithm="MD5", ', "").replace('qop="auth"', 'qop="auth", algorithm="MD5"'),
            "separators without space": good.replace(", ", ","),
            "basic scheme": "Basic Z2VzdG86eA==",
            "a nonce": good.replace('nonce=""', 'nonce="abc"'),
        }
        for label, header in cases.items():
            with self.subTest(label):
                headers = {} if header is None else {"Authorization": header}
                status, body = self.sim.data_raw("GET", BASE + "/" + route, headers=headers)
                self.assertEqual(status, 401)
                env = json.loads(body)
                self.assertEqual(list(env)[:3], ["success", "status", "count"])
                self.assertIs(env["success"], False)
                self.assertEqual(env["status"], 401)
        # The well-formed control case is accepted.
        status, _ = self.sim.data_raw("GET", BASE + "/" + route, headers={"Authorization": good})
        self.assertEqual(status, 200)

    def test_uri_is_the_route_as_sent_with_its_percent_encoding_and_query(self):
        route = "compare/suporte/usuario/nome/jo%C3%A3o?x=1"
        status, env = self.sim.data("GET", route)
        self.assertEqual(status, 200)
        for uri in ("compare/suporte/usuario/nome/jo%C3%A3o", "compare/suporte/usuario/nome/jo?o?x=1"):
            with self.subTest(uri):
                status, env = self.sim.data("GET", route, uri=uri)
                self.assertEqual(status, 401)

    def test_nc_values_are_kept_per_user_in_arrival_order(self):
        for _ in range(3):
            self.sim.data("GET", "/")
        self.sim.data("GET", "/", nc="000000FF")
        self.assertEqual(self.sim.control("GET", "/nc"), {"gesto": ["00000000", "00000001", "00000002", "000000FF"]})
        log = self.sim.control("GET", "/log?service=data")
        self.assertEqual([e["nc"] for e in log], ["00000000", "00000001", "00000002", "000000FF"])


class Envelope(SimTestCase):
    def test_records_carry_exactly_the_table_keys(self):
        for (db, model), keys in TABLE_KEYS.items():
            with self.subTest(model=model):
                status, env = self.sim.data("GET", f"standard/{db}/{model}")
                self.assertEqual(status, 200)
                self.assertEqual(list(env), ["success", "status", "count", "message", "datatype", "data"])
                self.assertEqual(env["datatype"], model)
                self.assertEqual(list(env["data"]), [model])
                records = env["data"][model]
                self.assertEqual(env["count"], len(records))
                self.assertGreater(len(records), 0)
                for r in records:
                    self.assertEqual(list(r), keys.split())

    def test_unknown_model_or_route_is_a_failing_envelope(self):
        for route in ("standard/lojanova/naoexiste", "standard/outraloja/cliente", "compare/suporte/usuario/x/caixa",
                      "coisa/qualquer"):
            with self.subTest(route):
                status, env = self.sim.data("GET", route)
                self.assertIn(status, (400, 404))
                self.assertIs(env["success"], False)
                self.assertEqual(env["count"], 0)


class Seed(SimTestCase):
    def rows(self, db, model):
        return self.sim.data("GET", f"standard/{db}/{model}")[1]["data"][model]

    def test_seed_holds_the_cases_the_program_needs(self):
        issuer = self.rows(STORE, "viewemitente")[0]
        self.assertEqual((issuer["corporateCode"], issuer["state"]), ("11222333000181", "SP"))
        self.assertEqual(str(issuer["codeCity"])[:2], "35")
        users = {u["nome"]: u for u in self.rows("suporte", "usuario")}
        self.assertEqual(users["caixa"]["senha"], "81DC9BDB52D04DC20036DBD8313ED055")  # MD5 of "1234"
        self.assertEqual(users["caixa"]["pdv"], "S")
        self.assertTrue(any(u["pdv"] != "S" for u in users.values()))
        products = self.rows(STORE, "viewprodutovarejo")
        self.assertEqual({p["serial"] for p in products}, {"S", "N"})
        self.assertTrue(any(p["preco2"] == 0 for p in products))
        self.assertTrue(any(p["precominimo"] > 0 for p in products))
        self.assertTrue(any(any(ord(c) > 127 for c in p["descricaodfe"]) for p in products))
        self.assertEqual(len([b for b in self.rows(STORE, "cartaobandeira") if b["enable"] == "S"]), 2)
        self.assertEqual(len([c for c in self.rows(STORE, "cartaocredenciadora") if c["enable"] == "S"]), 1)
        self.assertEqual(len([v for v in self.rows(STORE, "vendedores") if v["balcao"] == "S"]), 2)
        orders = self.rows(STORE, "viewpedidovarejo")
        items = self.rows(STORE, "viewpedidovarejoitens")
        self.assertEqual(len(orders), 2)
        for o in orders:
            self.assertTrue(any(i["pedido"] == o["id"] for i in items))
        self.assertTrue(self.rows("suporte", "dfeconfig")[0]["nfce"] > 0)
        self.assertGreaterEqual(len(self.rows("suporte", "municipio")), 3)


class Compare(SimTestCase):
    def test_text_comparison_ignores_case_of_ascii_letters_only(self):
        cases = [
            ("compare/suporte/usuario/nome/CAIXA", ["caixa"]),
            ("compare/suporte/usuario/nome/Caixa", ["caixa"]),
            ("compare/suporte/usuario/nome/JO%C3%83O", []),        # "JOÃO": Ã is not folded to ã
            ("compare/suporte/usuario/nome/JO%C3%A3O", ["joão"]),  # "JOãO"
            ("compare/suporte/usuario/nome/caix", []),
            ("compare/suporte/usuario/nome/caixa%2Fx", []),         # an encoded "/" stays inside the value
        ]
        for route, names in cases:
            with self.subTest(route):
                status, env = self.sim.data("GET", route)
                self.assertEqual(status, 200)
                self.assertEqual([r["nome"] for r in env["data"]["usuario"]], names)
                self.assertEqual(env["count"], len(names))

    def test_numbers_and_flags_compare_as_their_text(self):
        status, env = self.sim.data("GET", "compare/lojanova/vendedores/balcao/s")
        self.assertEqual([v["id"] for v in env["data"]["vendedores"]], [7, 8])
        status, env = self.sim.data("GET", "compare/lojanova/viewprodutovarejo/id/1003")
        self.assertEqual([p["descricaodfe"] for p in env["data"]["viewprodutovarejo"]], ["CAPACETE"])
        status, env = self.sim.data("GET", "compare/suporte/dfeconfig/cnpj/11222333000181")
        self.assertEqual(env["data"]["dfeconfig"][0]["id"], 3)


class Writes(SimTestCase):
    def table(self, db, model):
        return self.sim.control("GET", f"/tables/{db}/{model}")

    def test_insert_customer_fills_the_other_keys_and_keeps_escaped_accents(self):
        body = '{"message":"Insert","data":[{"name":"Jos\\u00e9 \\u00c1vila","phone":"11999990000",' \
               '"cpfcnpj":"52998224725","email":"jose@example.com"}]}'
        status, env = self.sim.data("POST", "standard/lojanova/clientenfce", body)
        self.assertEqual(status, 201)
        self.assertIs(env["success"], True)
        self.assertEqual(env["count"], 1)
        row = self.table(STORE, "clientenfce")[-1]
        self.assertEqual(list(row), TABLE_KEYS[(STORE, "clientenfce")].split())
        self.assertEqual(row["name"], "José Ávila")
        self.assertEqual(row["cityCode"], 0)
        self.assertNotIn(row["id"], [r["id"] for r in self.table(STORE, "clientenfce")[:-1]])
        log = self.sim.control("GET", "/log?service=data")[-1]
        self.assertIs(log["dataLast"], True)
        self.assertEqual(log["body"], body)
        self.assertEqual(log["headers"]["Content-Type"], "application/json")

    def test_data_not_last_is_recorded_but_accepted(self):
        status, env = self.sim.data("POST", "standard/lojanova/clientenfce",
                                    '{"data":[{"name":"A","cpfcnpj":"12345678909"}],"message":"Insert"}')
        self.assertEqual(status, 201)
        self.assertIs(self.sim.control("GET", "/log?service=data")[-1]["dataLast"], False)

    def test_malformed_bodies_get_a_failing_envelope_and_change_nothing(self):
        before = self.table(STORE, "clientenfce")
        bodies = {
            "not JSON": "{name: x}",
            "no data": '{"message":"Insert"}',
            "no message": '{"data":[{"name":"x"}]}',
            "data not an array": '{"message":"Insert","data":{"name":"x"}}',
            "element not an object": '{"message":"Insert","data":[1]}',
            "unknown key": '{"message":"Insert","data":[{"nome":"x"}]}',
            "city code not a number": '{"message":"Insert","data":[{"name":"x","cityCode":"abc"}]}',
            "empty body": "",
        }
        for label, body in bodies.items():
            with self.subTest(label):
                status, env = self.sim.data("POST", "standard/lojanova/clientenfce", body)
                self.assertEqual(status, 400)
                self.assertIs(env["success"], False)
        self.assertEqual(self.table(STORE, "clientenfce"), before)

    def test_patch_by_id_updates_counter_and_order(self):
        status, env = self.sim.data("PATCH", "standard/suporte/dfeconfig/3", '{"message":"Patch","data":[{"nfce":457}]}')
        self.assertEqual(status, 200)
        self.assertEqual(env["data"]["dfeconfig"][0]["nfce"], 457)
        self.assertEqual(self.table("suporte", "dfeconfig")[0]["nfce"], 457)
        status, env = self.sim.data("PATCH", "standard/lojanova/pedidosmestre/502", '{"message":"Patch","data":[{"dfe":457}]}')
        self.assertEqual(status, 200)
        self.assertEqual([o["dfe"] for o in self.table(STORE, "pedidosmestre")], [0, 457])
        status, env = self.sim.data("PATCH", "standard/lojanova/pedidosmestre/999", '{"message":"Patch","data":[{"dfe":1}]}')
        self.assertEqual(status, 404)
        self.assertIs(env["success"], False)

    def test_patch_customer_by_cpfcnpj(self):
        body = {"message": "Insert", "data": [{"name": "MARIA A GONCALVES", "street": "RUA B", "number": "1",
                                               "complement": "", "neighborhood": "C", "city": "Campinas",
                                               "cityCode": "3509502", "state": "SP", "phone": "1100", "zipCode": "13010000",
                                               "cpfcnpj": "12345678909", "ie": "", "email": "m@example.com"}]}
        status, env = self.sim.data("PATCH", "standard/lojanova/clientenfce", json.dumps(body))
        self.assertEqual(status, 200)
        row = self.table(STORE, "clientenfce")[0]
        self.assertEqual((row["id"], row["name"], row["cityCode"]), (1, "MARIA A GONCALVES", 3509502))
        body["data"][0]["cpfcnpj"] = "52998224725"
        status, env = self.sim.data("PATCH", "standard/lojanova/clientenfce", json.dumps(body))
        self.assertEqual(status, 404)
        self.assertIs(env["success"], False)


class Control(SimTestCase):
    def test_forced_outcomes_are_seen_by_the_next_matching_request_only(self):
        self.sim.control("POST", "/force", [
            {"service": "data", "status": 500, "body": "<html>erro</html>"},
            {"service": "data", "match": "usuario", "json": {"success": True, "status": 200}},
        ])
        status, body = self.sim.data_raw("GET", BASE + "//", headers={"Authorization": authorization("GET", "/", "00000000")})
        self.assertEqual((status, body), (500, b"<html>erro</html>"))
        status, env = self.sim.data("GET", "/")
        self.assertEqual(status, 200)
        status, env = self.sim.data("GET", "compare/suporte/usuario/nome/caixa")
        self.assertEqual(env, {"success": True, "status": 200})
        self.assertEqual(self.sim.control("GET", "/force"), [])

    def test_forced_delay_and_dropped_connection(self):
        self.sim.control("POST", "/force", {"service": "data", "delay": 0.4})
        start = time.monotonic()
        status, _ = self.sim.data("GET", "/")
        self.assertEqual(status, 200)
        self.assertGreaterEqual(time.monotonic() - start, 0.4)
        self.sim.control("POST", "/force", {"service": "data", "drop": True})
        with self.assertRaises((ConnectionError, OSError)) as ctx:
            self.sim.data("GET", "/")
        self.assertNotIsInstance(ctx.exception, socket.timeout)

    def test_service_down_refuses_connections_and_reset_brings_it_back(self):
        self.sim.control("POST", "/service/data/down")
        with self.assertRaises(ConnectionRefusedError):
            self.sim.data("GET", "/")
        self.sim.control("POST", "/reset", {})
        self.assertEqual(self.sim.data("GET", "/")[0], 200)

    def test_reset_restores_tables_and_empties_log(self):
        self.sim.data("PATCH", "standard/suporte/dfeconfig/3", '{"message":"Patch","data":[{"nfce":1}]}')
        self.sim.control("POST", "/reset", {})
        self.assertEqual(self.sim.control("GET", "/tables/suporte/dfeconfig")[0]["nfce"], 456)
        self.assertEqual(self.sim.control("GET", "/log"), [])


if __name__ == "__main__":
    unittest.main()
