/*
 * Builds the sample documents as single strings with no line breaks. cabecalho gives the fixed
 * opening through the buyer, and item adds one det per index while adding its value into a running
 * total. rodape closes the document with totals taken from that total, the payments the caller
 * passes, the QR code, the signature and the authorisation. Every varying value comes from an
 * index by remainders, so the same count always yields the same text.
 */
#include "GeneratedDocuments.h"

#include <array>
#include <string_view>

namespace fiscal::testing
{

namespace
{

// Cents as the layout writes them: "12.30".
std::string dinheiro(long long centavos)
{
    // Whole units, then the remainder padded to two digits: 1230 gives "12.30", 5 gives "0.05" and
    // 0 gives "0.00".
    std::string s = std::to_string(centavos / 100) + ".";
    const long long resto = centavos % 100;
    if (resto < 10)
        s += '0';
    s += std::to_string(resto);
    return s;
}

// Puts a point casas digits from the right, padding zeros in front so at least one digit stays
// left of it: numeroCom(20000, 4) gives "2.0000" and numeroCom(5, 4) gives "0.0005".
std::string numeroCom(long long valor, int casas)
{
    std::string s = std::to_string(valor);
    while (static_cast<int>(s.size()) <= casas)
        s.insert(s.begin(), '0');
    s.insert(s.end() - casas, '.');
    return s;
}

// The fixed part up to and including dest; nfeProc, NFe and infNFe are left open for the items and
// for rodape to close.
std::string cabecalho()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
           "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
           "<infNFe Id=\"NFe35250311222333000181650010000012341123456786\" versao=\"4.00\">"
           "<ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie>"
           "<nNF>1234</nNF><dhEmi>2025-03-14T15:42:07-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>"
           "<cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>1</tpEmis><cDV>6</cDV><tpAmb>1</tpAmb>"
           "<finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi>"
           "<verProc>PDV 1.0.0</verProc></ide>"
           "<emit><CNPJ>11222333000181</CNPJ><xNome>MERCEARIA SÃO JOÃO &amp; FILHOS LTDA</xNome>"
           "<xFant>EMPÓRIO SÃO JOÃO</xFant><enderEmit><xLgr>RUA DAS ACÁCIAS</xLgr><nro>120</nro>"
           "<xCpl>LOJA 2</xCpl><xBairro>VILA MARIANA</xBairro><cMun>3550308</cMun><xMun>SÃO PAULO</xMun>"
           "<UF>SP</UF><CEP>04101000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais><fone>1133334444</fone>"
           "</enderEmit><IE>111222333444</IE><CRT>3</CRT></emit>"
           "<dest><CPF>71460238001</CPF><xNome>JOSÉ DA CONCEIÇÃO</xNome><indIEDest>9</indIEDest></dest>";
}

// The tax groups rotate through what a supermarket's items carry.
std::string imposto(int i, long long vProd)
{
    const long long vBC = vProd;
    // Approximate tax is 31% of the item value, truncated to whole cents: 199 cents gives 61,
    // written "0.61".
    std::string s = "<imposto><vTotTrib>" + dinheiro(vProd * 31 / 100) + "</vTotTrib><ICMS>";
    // The ICMS group cycles with i % 5, so items 0 and 5 carry the same group.
    switch (i % 5) {
    case 0:
        s += "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>" + dinheiro(vBC) +
             "</vBC><pICMS>18.00</pICMS><vICMS>" + dinheiro(vBC * 18 / 100) + "</vICMS></ICMS00>";
        break;
    case 1:
        s += "<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>" + dinheiro(vBC) +
             "</vBCSTRet><pST>18.0000</pST><vICMSSTRet>" + dinheiro(vBC * 18 / 100) + "</vICMSSTRet></ICMS60>";
        break;
    case 2:
        // The base is cut to two thirds, and vICMS is taken as 8% of the full value, which matches
        // 12% of the reduced base up to rounding: 300 cents gives base 200 and vICMS 24.
        s += "<ICMS20><orig>1</orig><CST>20</CST><modBC>3</modBC><pRedBC>33.33</pRedBC><vBC>" +
             dinheiro(vBC * 2 / 3) + "</vBC><pICMS>12.00</pICMS><vICMS>" + dinheiro(vBC * 8 / 100) +
             "</vICMS></ICMS20>";
        break;
    case 3:
        s += "<ICMS40><orig>0</orig><CST>40</CST></ICMS40>";
        break;
    default:
        s += "<ICMS00><orig>2</orig><CST>00</CST><modBC>3</modBC><vBC>" + dinheiro(vBC) +
             "</vBC><pICMS>7.00</pICMS><vICMS>" + dinheiro(vBC * 7 / 100) + "</vICMS></ICMS00>";
        break;
    }
    s += "</ICMS>";
    // PIS and COFINS cycle with i % 3, apart from the ICMS cycle, so all 15 combinations appear
    // within any 15 consecutive items.
    if (i % 3 == 0) {
        // The rates written as 1.65 and 7.60 are applied to the base in cents as 165/10000 and
        // 76/1000, truncated.
        s += "<PIS><PISAliq><CST>01</CST><vBC>" + dinheiro(vBC) + "</vBC><pPIS>1.65</pPIS><vPIS>" +
             dinheiro(vBC * 165 / 10000) + "</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vBC>" +
             dinheiro(vBC) + "</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>" + dinheiro(vBC * 76 / 1000) +
             "</vCOFINS></COFINSAliq></COFINS>";
    } else if (i % 3 == 1) {
        s += "<PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>";
    } else {
        s += "<PIS><PISOutr><CST>49</CST><vBC>0.00</vBC><pPIS>0.00</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"
             "<COFINS><COFINSOutr><CST>49</CST><vBC>0.00</vBC><pCOFINS>0.00</pCOFINS><vCOFINS>0.00</vCOFINS>"
             "</COFINSOutr></COFINS>";
    }
    return s + "</imposto>";
}

// Names are chosen by i % 6; they hold accented letters and one escaped ampersand, so readers meet
// non-ASCII text and entities.
constexpr std::array<std::string_view, 6> produtos{
    "CAFÉ TORRADO E MOÍDO 500G", "ARROZ BRANCO TIPO 1 5KG", "FEIJÃO CARIOCA 1KG",
    "SABÃO EM PÓ 1KG &amp; AMACIANTE", "LEITE UHT INTEGRAL 1L", "AÇÚCAR REFINADO 1KG"};

std::string item(int i, long long &vProdTotal)
{
    // Quantity cycles 1 to 4 and unit price runs from 199 to 2698 cents: item 0 is 1 x 199 = 199,
    // item 1 is 2 x 236 = 472, item 2 is 3 x 273 = 819.
    const long long qCom = 1 + i % 4;                 // units
    const long long vUnCom = 199 + (i * 37) % 2500;   // cents
    const long long vProd = qCom * vUnCom;
    // Adds into the caller's running total, which must start at zero because rodape takes every
    // total from it.
    vProdTotal += vProd;
    const std::string codigo = std::to_string(100000 + i);
    // The barcode suffix 10000 + i % 90000 always has five digits, so cEAN and cEANTrib keep
    // thirteen digits for any i. Quantity and unit price are scaled to 4 and 10 decimals, so qCom
    // 2 gives "2.0000" and 236 cents gives "2.3600000000".
    std::string s = "<det nItem=\"" + std::to_string(i + 1) + "\"><prod><cProd>" + codigo +
                    "</cProd><cEAN>78910001" + std::to_string(10000 + i % 90000) + "</cEAN><xProd>" +
                    std::string(produtos[static_cast<std::size_t>(i) % produtos.size()]) +
                    "</xProd><NCM>09012100</NCM><CEST>1709600</CEST><CFOP>5102</CFOP><uCom>UN</uCom><qCom>" +
                    numeroCom(qCom * 10000, 4) + "</qCom><vUnCom>" + numeroCom(vUnCom * 100000000, 10) +
                    "</vUnCom><vProd>" + dinheiro(vProd) + "</vProd><cEANTrib>78910001" +
                    std::to_string(10000 + i % 90000) + "</cEANTrib><uTrib>UN</uTrib><qTrib>" +
                    numeroCom(qCom * 10000, 4) + "</qTrib><vUnTrib>" + numeroCom(vUnCom * 100000000, 10) +
                    "</vUnTrib>";
    // A discount on items 3, 10, 17 and so on.
    if (i % 7 == 3)
        s += "<vDesc>0.50</vDesc>";
    s += "<indTot>1</indTot></prod>" + imposto(i, vProd);
    // Additional product text on items 2, 6, 10 and so on, quoting the product code.
    if (i % 4 == 2)
        s += "<infAdProd>Lote " + codigo + " validade 12/2026</infAdProd>";
    return s + "</det>";
}

// Closes everything cabecalho opened. The totals come from vProd: vBC and vNF equal to it, vICMS
// at 12% and approximate tax at 31%. The caller's pagamentos go inside pag unchanged, and the QR
// code sits in a CDATA section.
std::string rodape(long long vProd, const std::string &pagamentos)
{
    return "<total><ICMSTot><vBC>" + dinheiro(vProd) + "</vBC><vICMS>" + dinheiro(vProd * 12 / 100) +
           "</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST>"
           "<vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>" +
           dinheiro(vProd) +
           "</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>"
           "<vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>" +
           dinheiro(vProd) + "</vNF><vTotTrib>" + dinheiro(vProd * 31 / 100) +
           "</vTotTrib></ICMSTot></total><transp><modFrete>9</modFrete></transp><pag>" + pagamentos +
           "</pag><infAdic><infCpl>Tributos aproximados: Federal e Estadual. Obrigado pela preferência!</infCpl>"
           "<obsCont xCampo=\"Operador\"><xTexto>MARIA</xTexto></obsCont></infAdic>"
           "<infRespTec><CNPJ>99888777000166</CNPJ><xContato>SUPORTE PDV</xContato>"
           "<email>suporte@example.com.br</email><fone>1140040000</fone></infRespTec></infNFe>"
           "<infNFeSupl><qrCode><![CDATA[https://www.nfce.fazenda.sp.gov.br/qrcode?p="
           "35250311222333000181650010000012341123456786|2|1|1|452FA1301CDA884033CF219F83E50355E9B42769]]>"
           "</qrCode><urlChave>https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>"
           "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
           "<Reference URI=\"#NFe35250311222333000181650010000012341123456786\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/></Transforms>"
           "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
           "<DigestValue>x0Yt0n3Yg9Lw2M6q1ZbG2bGm3nA=</DigestValue></Reference></SignedInfo>"
           "<SignatureValue>QmFzZTY0U2lnbmF0dXJlVmFsdWVGb3JUZXN0cw==</SignatureValue><KeyInfo><X509Data>"
           "<X509Certificate>TUlJQ2VydGlmaWNhdGVGb3JUZXN0cw==</X509Certificate></X509Data></KeyInfo>"
           "</Signature></NFe><protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb>"
           "<verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>35250311222333000181650010000012341123456786"
           "</chNFe><dhRecbto>2025-03-14T15:42:09-03:00</dhRecbto><nProt>135250000123456</nProt>"
           "<digVal>x0Yt0n3Yg9Lw2M6q1ZbG2bGm3nA=</digVal><cStat>100</cStat>"
           "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
}

// One detPag: tPag cycles over four codes by i % 4, and only payments with i % 4 of 1 or 2 get a
// card group.
std::string pagamento(int i, long long centavos)
{
    std::string s = "<detPag><indPag>0</indPag><tPag>";
    static constexpr std::array<std::string_view, 4> formas{"01", "03", "04", "17"};
    s += formas[static_cast<std::size_t>(i) % formas.size()];
    s += "</tPag><vPag>" + dinheiro(centavos) + "</vPag>";
    // tBand is "0" followed by 1 + i % 2, so i = 1 gives "02" and i = 2 gives "01".
    if (i % 4 == 1 || i % 4 == 2)
        s += "<card><tpIntegra>1</tpIntegra><CNPJ>01027058000191</CNPJ><tBand>0" + std::to_string(1 + i % 2) +
             "</tBand><cAut>" + std::to_string(100000 + i) + "</cAut></card>";
    return s + "</detPag>";
}

} // namespace

std::string generatedNFCe(int itens)
{
    long long vProd = 0;
    std::string corpo;
    // About 760 bytes are reserved per item so the body grows without repeated reallocation; zero
    // items give a document with no det.
    corpo.reserve(static_cast<std::size_t>(itens) * 760);
    for (int i = 0; i < itens; ++i)
        corpo += item(i, vProd);
    // One payment of the whole product value, so vPag equals vNF and the change is zero.
    return cabecalho() + corpo + rodape(vProd, pagamento(0, vProd) + "<vTroco>0.00</vTroco>");
}

// Always three items, 1490 cents in all (199 + 472 + 819), so only the payment list grows with the
// argument.
std::string generatedPayments(int pagamentos)
{
    long long vProd = 0;
    std::string corpo;
    for (int i = 0; i < 3; ++i)
        corpo += item(i, vProd);
    std::string pags;
    pags.reserve(static_cast<std::size_t>(pagamentos) * 60);
    for (int i = 0; i < pagamentos; ++i)
        pags += pagamento(i, 1 + i % 997);
    return cabecalho() + corpo + rodape(vProd, pags + "<vTroco>0.00</vTroco>");
}

std::string generatedEventBatch(int eventos)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                    "<retEnvEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>42</idLote>"
                    "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS_LOTE_200</verAplic><cOrgao>35</cOrgao><cStat>128</cStat>"
                    "<xMotivo>Lote de Evento Processado</xMotivo>";
    s.reserve(static_cast<std::size_t>(eventos) * 560);
    for (int i = 0; i < eventos; ++i) {
        // n has seven digits while i is below 9000000, which keeps chNFe at 44 characters and the
        // Id and nProt at fixed lengths.
        const std::string n = std::to_string(1000000 + i);
        // Indices with i % 3 of 0 or 1 take the first status, type and texts; every third index
        // takes the other set.
        const bool cancelamento = i % 3 != 2;
        s += "<retEvento versao=\"1.00\"><infEvento Id=\"ID13524" + n +
             "\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
             (cancelamento ? "135" : "136") + "</cStat><xMotivo>" +
             (cancelamento ? "Evento registrado e vinculado a NF-e" : "Evento registrado, mas nao vinculado a NF-e") +
             "</xMotivo><chNFe>352405112223330001816500100" + n + "1123456788</chNFe><tpEvento>" +
             (cancelamento ? "110111" : "110110") + "</tpEvento><xEvento>" +
             (cancelamento ? "Cancelamento registrado" : "Carta de Correcao registrada") +
             "</xEvento><nSeqEvento>" + std::to_string(1 + i % 3) + "</nSeqEvento>";
        // Destination CNPJ and e-mail on even indices only.
        if (i % 2 == 0)
            s += "<CNPJDest>44555666000172</CNPJDest><emailDest>compras@example.com.br</emailDest>";
        // Minute 10 + i % 50 runs 10 to 59 and second "0" + i % 10 runs 00 to 09, so i = 57 gives
        // 11:17:07.
        s += "<cOrgaoAutor>35</cOrgaoAutor><dhRegEvento>2024-05-16T11:" + std::to_string(10 + i % 50) + ":0" +
             std::to_string(i % 10) + "-03:00</dhRegEvento><nProt>13524" + n + "</nProt>";
        // A pending key on indices 4, 9, 14 and so on.
        if (i % 5 == 4)
            s += "<chNFePend>35240511222333000181650010000001251000000011</chNFePend>";
        s += "</infEvento></retEvento>";
    }
    return s + "</retEnvEvento>";
}

} // namespace fiscal::testing
