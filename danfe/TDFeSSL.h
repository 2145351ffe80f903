#pragma once

#include <string>

// The certificate and transport facade of the fiscal-document component. This system never
// signs nor transmits, so the facade only keeps the settings it is handed: they stay readable
// for whoever wires a real transport in later.
namespace danfe
{

enum TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };
enum TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_SSHv2 };

struct TDFeSSL {
    std::string ArquivoPFX;
    std::string DadosPFX; // single bytes
    std::string NameSpaceURI;
    std::string NumeroSerie;
    std::string Senha; // plain
    std::string ProxyHost;
    std::string ProxyPass;
    std::string ProxyPort;
    std::string ProxyUser;
    int TimeOut = 5000;
    bool TimeOutPorThread = false;
    TSSLType SSLType = LT_all;
    TSSLCryptLib SSLCryptLib = cryNone;
    TSSLHttpLib SSLHttpLib = httpNone;
    TSSLXmlSignLib SSLXmlSignLib = xsNone;
};

} // namespace danfe
