#pragma once

// An NFC-e as the fiscal-document service stores it, written by the tests: one item, one cash
// payment, the observation in the additional information, authorised or not yet.

#include "fiscal/nfAuxiliar.h"

#include <cstdint>
#include <string>

namespace testsupport
{

struct NFCeXmlParts {
    std::string key;         // 44 digits
    std::string protocolKey; // the key the protocol names
    std::int32_t number = 457;
    std::string infCpl;      // the additional information: the sale's mark travels there
    std::string cStat = "100"; // empty: no protocol yet (contingency)
    std::string cpf = "52998224725"; // empty: no customer
    std::string quantity = "2.0000";
    std::string unitPrice = "17.9550";
    std::string itemTotal = "35.91";
    std::string paid = "36.00";
    std::string change = "0.09";
};

// The access key of the issuer 11.222.333/0001-81's NFC-e `number`, series 1, with its check
// digit.
inline std::string nfceKey(std::int32_t number, const std::string &code = "12345678")
{
    std::string n = std::to_string(number);
    n.insert(0, 9 - n.size(), '0');
    const std::string key = "3526121122233300018165001" + n + "1" + code;
    int digit = 0;
    fiscal::nfAuxiliar::GerarDigito(digit, key);
    return key + std::to_string(digit);
}

inline std::string nfceXml(const NFCeXmlParts &p)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    if (!p.cStat.empty())
        xml += R"(<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)";
    xml += R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id="NFe)" + p.key + R"(" versao="4.00">)"
           "<ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie><nNF>" +
           std::to_string(p.number) +
           "</nNF><dhEmi>2026-12-12T10:20:30-03:00</dhEmi><tpNF>1</tpNF><tpEmis>1</tpEmis><tpAmb>2</tpAmb></ide>"
           "<emit><CNPJ>11222333000181</CNPJ><xNome>LOJA</xNome><CRT>3</CRT></emit>";
    if (!p.cpf.empty())
        xml += "<dest><CPF>" + p.cpf + "</CPF><indIEDest>9</indIEDest></dest>";
    xml += R"(<det nItem="1"><prod><cProd>1001</cProd><xProd>CAFE</xProd><CFOP>5102</CFOP><uCom>UN</uCom>)"
           "<qCom>" + p.quantity + "</qCom><vUnCom>" + p.unitPrice + "</vUnCom><vProd>" + p.itemTotal +
           "</vProd></prod></det><total><ICMSTot><vProd>" + p.itemTotal + "</vProd><vNF>" + p.itemTotal +
           "</vNF></ICMSTot></total><pag><detPag><tPag>01</tPag><vPag>" + p.paid + "</vPag></detPag><vTroco>" +
           p.change + "</vTroco></pag><infAdic><infCpl>" + p.infCpl + "</infCpl></infAdic></infNFe></NFe>";
    if (!p.cStat.empty())
        xml += R"(<protNFe versao="4.00"><infProt><tpAmb>2</tpAmb><chNFe>)" + p.protocolKey +
               "</chNFe><nProt>135260000000001</nProt><cStat>" + p.cStat +
               "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
    return xml;
}

} // namespace testsupport
