"""Access keys and the XML documents the fiscal-document service stores: the authorised
NFC-e (nfeProc, layout 4.00) and the cancellation event (procEventoNFe)."""

import base64
import hashlib
from decimal import ROUND_HALF_UP, Decimal
from xml.sax.saxutils import escape

NS = "http://www.portalfiscal.inf.br/nfe"

STATE_CODES = {
    "RO": 11, "AC": 12, "AM": 13, "RR": 14, "PA": 15, "AP": 16, "TO": 17, "MA": 21, "PI": 22, "CE": 23,
    "RN": 24, "PB": 25, "PE": 26, "AL": 27, "SE": 28, "BA": 29, "MG": 31, "ES": 32, "RJ": 33, "SP": 35,
    "PR": 41, "SC": 42, "RS": 43, "MS": 50, "MT": 51, "GO": 52, "DF": 53,
}

PAYMENT_FORMS = {
    "fpDinheiro": "01", "fpCheque": "02", "fpCartaoCredito": "03", "fpCartaoDebito": "04", "fpCreditoLoja": "05",
    "fpValeAlimentacao": "10", "fpValeRefeicao": "11", "fpValePresente": "12", "fpValeCombustivel": "13",
    "fpDuplicataMercantil": "14", "fpBoletoBancario": "15", "fpSemPagamento": "90", "fpOutro": "99",
}
CARD_BRANDS = {
    "bcVisa": "01", "bcMasterCard": "02", "bcAmericanExpress": "03", "bcSorocred": "04", "bcDinersClub": "05",
    "bcElo": "06", "bcHipercard": "07", "bcAura": "08", "bcCabal": "09", "bcOutros": "99",
}
INTEGRATIONS = {"tiNaoInformado": "", "tiPagIntegrado": "1", "tiPagNaoIntegrado": "2"}
CARD_FORMS = ("fpCartaoCredito", "fpCartaoDebito")

QR_URL = "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx"
URL_CHAVE = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta"
VER_APLIC = "SP_NFCE_SIM_4.00"

CENT = Decimal("0.01")


def dec(value, places=CENT):
    # repr of a float is its shortest exact decimal text, so 18.9 stays 18.9 before rounding.
    return Decimal(repr(float(value))).quantize(places, rounding=ROUND_HALF_UP)


def money(value):
    return str(dec(value) if not isinstance(value, Decimal) else value.quantize(CENT, rounding=ROUND_HALF_UP))


def only_digits(text):
    return "".join(c for c in str(text) if c.isdigit())


def check_digit(first43):
    """Modulo 11 over the 43 digits with weights 2..9 repeating from the right."""
    total = 0
    weight = 2
    for d in reversed(first43):
        total += int(d) * weight
        weight = 2 if weight == 9 else weight + 1
    r = total % 11
    return 0 if r in (0, 1) else 11 - r


def access_key(uf, when, cnpj, model, serie, number, tp_emis, code):
    first43 = (f"{uf:02d}{when:%y%m}{only_digits(cnpj).zfill(14)[:14]}{model:02d}{serie:03d}"
               f"{number:09d}{tp_emis:01d}{code:08d}")
    return first43 + str(check_digit(first43))


def cpf_valid(digits):
    if len(digits) != 11 or not digits.isdigit():
        return False
    d = [int(c) for c in digits]
    s = sum(x * w for x, w in zip(d[:9], range(10, 1, -1)))
    d1 = 0 if s % 11 < 2 else 11 - s % 11
    s = sum(x * w for x, w in zip(d[:9], range(11, 2, -1))) + 2 * d1
    d2 = 0 if s % 11 < 2 else 11 - s % 11
    return d[9] == d1 and d[10] == d2


def cnpj_valid(digits):
    if len(digits) != 14 or not digits.isdigit():
        return False
    d = [int(c) for c in digits]
    w1 = [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]
    s = sum(x * w for x, w in zip(d[:12], w1))
    d1 = 0 if s % 11 < 2 else 11 - s % 11
    s = sum(x * w for x, w in zip(d[:12] + [d1], [6] + w1))
    d2 = 0 if s % 11 < 2 else 11 - s % 11
    return d[12] == d1 and d[13] == d2


def xml_datetime(when):
    return when.strftime("%Y-%m-%dT%H:%M:%S") + when.strftime("%z")[:3] + ":" + when.strftime("%z")[3:]


def el(tag, value):
    return f"<{tag}>{escape(str(value))}</{tag}>"


def icms_group(cst_text, origin, base, rate, crt):
    cst = only_digits(cst_text)
    orig = el("orig", origin)
    if crt in (1, 2):
        csosn = cst if len(cst) == 3 else "102"
        if csosn in ("102", "103", "300", "400"):
            return f"<ICMSSN102>{orig}{el('CSOSN', csosn)}</ICMSSN102>", Decimal(0), Decimal(0)
        if csosn == "500":
            return f"<ICMSSN500>{orig}{el('CSOSN', csosn)}</ICMSSN500>", Decimal(0), Decimal(0)
        return f"<ICMSSN102>{orig}{el('CSOSN', '102')}</ICMSSN102>", Decimal(0), Decimal(0)
    cst = cst[-2:].zfill(2) if cst else "00"
    if cst == "00":
        value = (base * rate / Decimal(100)).quantize(CENT, rounding=ROUND_HALF_UP)
        return (f"<ICMS00>{orig}{el('CST', cst)}{el('modBC', 3)}{el('vBC', money(base))}"
                f"{el('pICMS', str(rate.quantize(CENT)))}{el('vICMS', money(value))}</ICMS00>"), base, value
    if cst in ("40", "41", "50"):
        return f"<ICMS40>{orig}{el('CST', cst)}</ICMS40>", Decimal(0), Decimal(0)
    if cst == "60":
        return f"<ICMS60>{orig}{el('CST', cst)}</ICMS60>", Decimal(0), Decimal(0)
    return f"<ICMS90>{orig}{el('CST', '90')}</ICMS90>", Decimal(0), Decimal(0)


def nfce_xml(doc, param, dfe_settings):
    """The authorised document as the service stores it (no signature)."""
    issuer = param["issuer"]
    customer = param.get("customer") or {}
    key = doc["key"]
    when = doc["emittedAt"]
    crt = int(issuer.get("cRT") or 3)
    tp_amb = int(dfe_settings.get("tpAmb", 2))
    parts = [f'<?xml version="1.0" encoding="UTF-8"?>',
             f'<nfeProc xmlns="{NS}" versao="4.00">',
             f'<NFe xmlns="{NS}">',
             f'<infNFe Id="NFe{key}" versao="4.00">']
    parts.append(
        "<ide>" + el("cUF", key[0:2]) + el("cNF", key[35:43]) + el("natOp", param["natureOperation"]["name"] or "VENDA")
        + el("mod", 65) + el("serie", int(key[22:25])) + el("nNF", int(key[25:34])) + el("dhEmi", xml_datetime(when))
        + el("tpNF", 1) + el("idDest", 1) + el("cMunFG", issuer.get("codeCity", 0)) + el("tpImp", 4)
        + el("tpEmis", 1) + el("cDV", key[43]) + el("tpAmb", tp_amb) + el("finNFe", 1) + el("indFinal", 1)
        + el("indPres", 1) + el("procEmi", 0) + el("verProc", "platform-sim 1.0") + "</ide>")
    addr = ("<enderEmit>" + el("xLgr", issuer.get("street", "")) + el("nro", issuer.get("number", "") or "S/N")
            + (el("xCpl", issuer["complement"]) if issuer.get("complement") else "")
            + el("xBairro", issuer.get("neighborhood", "")) + el("cMun", issuer.get("codeCity", 0))
            + el("xMun", issuer.get("city", "")) + el("UF", issuer.get("state", ""))
            + el("CEP", str(issuer.get("zipCode", 0)).zfill(8)) + el("cPais", 1058) + el("xPais", "BRASIL")
            + (el("fone", issuer["phone"]) if issuer.get("phone") else "") + "</enderEmit>")
    parts.append("<emit>" + el("CNPJ", only_digits(issuer["corporateCode"])) + el("xNome", issuer.get("name", ""))
                 + (el("xFant", issuer["trade"]) if issuer.get("trade") else "") + addr
                 + el("IE", issuer.get("iE", "")) + el("CRT", crt) + "</emit>")
    doc_id = only_digits(customer.get("corporateCode", ""))
    if doc_id:
        tag = "CPF" if len(doc_id) == 11 else "CNPJ"
        parts.append("<dest>" + el(tag, doc_id) + (el("xNome", customer["name"]) if customer.get("name") else "")
                     + el("indIEDest", 9) + "</dest>")
    tot_prod = Decimal(0)
    tot_bc = Decimal(0)
    tot_icms = Decimal(0)
    for i, p in enumerate(param["products"], start=1):
        qty = Decimal(int(p["ammount"]))
        unit = dec(p["price"], Decimal("0.0001"))
        value = (qty * unit).quantize(CENT, rounding=ROUND_HALF_UP)
        tot_prod += value
        icms, base, icms_value = icms_group(p.get("cST", ""), int(p.get("origin", 0)), value,
                                            dec(p.get("iCMS", 0)), crt)
        tot_bc += base
        tot_icms += icms_value
        ean = p.get("eAN") or "SEM GTIN"
        prod = ("<prod>" + el("cProd", p["id"]) + el("cEAN", ean) + el("xProd", p["name"]) + el("NCM", p.get("nCM", ""))
                + (el("CEST", p["cEST"]) if p.get("cEST") else "") + el("CFOP", p.get("cFOP", ""))
                + el("uCom", p.get("unity", "")) + el("qCom", f"{qty}.0000") + el("vUnCom", str(unit))
                + el("vProd", money(value)) + el("cEANTrib", ean) + el("uTrib", p.get("unity", ""))
                + el("qTrib", f"{qty}.0000") + el("vUnTrib", str(unit)) + el("indTot", 1) + "</prod>")
        imposto = ("<imposto>" + el("vTotTrib", "0.00") + "<ICMS>" + icms + "</ICMS>"
                   + "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>"
                   + "</imposto>")
        parts.append(f'<det nItem="{i}">{prod}{imposto}</det>')
    tot = {"vBC": tot_bc, "vICMS": tot_icms, "vICMSDeson": 0, "vFCP": 0, "vBCST": 0, "vST": 0, "vFCPST": 0,
           "vFCPSTRet": 0, "vProd": tot_prod, "vFrete": 0, "vSeg": 0, "vDesc": 0, "vII": 0, "vIPI": 0,
           "vIPIDevol": 0, "vPIS": 0, "vCOFINS": 0, "vOutro": 0, "vNF": tot_prod, "vTotTrib": 0}
    parts.append("<total><ICMSTot>" + "".join(el(k, money(Decimal(v))) for k, v in tot.items())
                 + "</ICMSTot></total>")
    parts.append("<transp>" + el("modFrete", 9) + "</transp>")
    pag = []
    paid = Decimal(0)
    for pay in param["payment"]:
        amount = dec(pay["value"])
        paid += amount
        card = ""
        if pay["payment"] in CARD_FORMS or pay.get("int", "tiNaoInformado") != "tiNaoInformado":
            card = ("<card>" + el("tpIntegra", INTEGRATIONS.get(pay.get("int"), "") or "2")
                    + (el("CNPJ", only_digits(pay["cNPJ"])) if pay.get("cNPJ") else "")
                    + el("tBand", CARD_BRANDS[pay.get("band", "bcVisa")])
                    + (el("cAut", pay["aut"]) if pay.get("aut") else "") + "</card>")
        pag.append("<detPag>" + el("tPag", PAYMENT_FORMS[pay["payment"]]) + el("vPag", money(amount)) + card
                   + "</detPag>")
    change = max(paid - tot_prod, Decimal(0))
    parts.append("<pag>" + "".join(pag) + el("vTroco", money(change)) + "</pag>")
    obs = param.get("obs") or ""
    parts.append("<infAdic>" + el("infCpl", obs or "Tributos Totais Incidentes (Lei Federal 12.741/2012): R$ 0,00")
                 + "</infAdic>")
    parts.append("</infNFe>")
    id_csc = str(dfe_settings.get("idCsc", "1"))
    csc = str(dfe_settings.get("csc", ""))
    qr_payload = f"{key}|2|{tp_amb}|{int(id_csc)}"
    qr_hash = hashlib.sha1((qr_payload + csc).encode("ascii")).hexdigest().upper()
    qr = f"{QR_URL}?p={qr_payload}|{qr_hash}"
    parts.append(f"<infNFeSupl><qrCode><![CDATA[{qr}]]></qrCode>{el('urlChave', URL_CHAVE)}</infNFeSupl>")
    parts.append("</NFe>")
    dig_val = base64.b64encode(hashlib.sha1("".join(parts).encode("utf-8")).digest()).decode("ascii")
    if not doc["protocol"]:
        # Not authorised yet (contingency): the document alone, without its protocol.
        return ("".join(parts[:1]) + "".join(parts[2:])).encode("utf-8"), \
            {"total": tot_prod, "bc": tot_bc, "icms": tot_icms, "change": change}
    parts.append(f'<protNFe versao="4.00"><infProt Id="ID{doc["protocol"]}">' + el("tpAmb", tp_amb)
                 + el("verAplic", VER_APLIC) + el("chNFe", key) + el("dhRecbto", xml_datetime(doc["authorisedAt"]))
                 + el("nProt", doc["protocol"]) + el("digVal", dig_val) + el("cStat", 100)
                 + el("xMotivo", "Autorizado o uso da NF-e") + "</infProt></protNFe>")
    parts.append("</nfeProc>")
    return "".join(parts).encode("utf-8"), {"total": tot_prod, "bc": tot_bc, "icms": tot_icms, "change": change}


def cancel_event_xml(doc, event, tp_amb):
    key = doc["key"]
    seq = event["seq"]
    ev_id = f"ID110111{key}{seq:02d}"
    inf = (f'<infEvento Id="{ev_id}">' + el("cOrgao", key[0:2]) + el("tpAmb", tp_amb) + el("CNPJ", key[6:20])
           + el("chNFe", key) + el("dhEvento", xml_datetime(event["at"])) + el("tpEvento", "110111")
           + el("nSeqEvento", seq) + el("verEvento", "1.00")
           + '<detEvento versao="1.00">' + el("descEvento", "Cancelamento") + el("nProt", doc["protocol"])
           + el("xJust", event["justify"]) + "</detEvento></infEvento>")
    ret = (f'<retEvento versao="1.00"><infEvento Id="ID{event["protocol"]}">' + el("tpAmb", tp_amb)
           + el("verAplic", VER_APLIC) + el("cOrgao", key[0:2]) + el("cStat", 135)
           + el("xMotivo", "Evento registrado e vinculado a NF-e") + el("chNFe", key) + el("tpEvento", "110111")
           + el("xEvento", "Cancelamento registrado") + el("nSeqEvento", seq)
           + el("dhRegEvento", xml_datetime(event["at"])) + el("nProt", event["protocol"])
           + "</infEvento></retEvento>")
    text = (f'<?xml version="1.0" encoding="UTF-8"?><procEventoNFe xmlns="{NS}" versao="1.00">'
            f'<evento xmlns="{NS}" versao="1.00">{inf}</evento>{ret}</procEventoNFe>')
    return text.encode("utf-8")
