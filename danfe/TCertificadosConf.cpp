/*
 * Keeps the certificate settings and copies each real change onto the SSL facade, when the owning
 * component has one; setters return early on unchanged values. The password is held scrambled
 * under a key built from the clock at each change, and Senha() unscrambles it. In section "DFe",
 * the INI stores the file data and the plain password through encodeSecret under the settings'
 * ChaveCryptINI.
 */
#include "danfe/TCertificadosConf.h"

#include "danfe/IniValues.h"
#include "danfe/TConfiguracoes.h"
#include "fiscal/FisUtil.h"
#include "platform/DateTime.h"
#include "platform/Text.h"

#include <algorithm>

namespace danfe
{

namespace
{

// Nine digits from the clock: hours, minutes, seconds and milliseconds.
std::string chaveDoRelogio()
{
    const platform::TimeParts t = platform::decodeTime(platform::now());
    using fiscal::FisUtil::IntToStrZero;
    // For example, 09:05:07.042 gives "090507042".
    return IntToStrZero(t.hour, 2) + IntToStrZero(t.minute, 2) + IntToStrZero(t.second, 2) +
           IntToStrZero(t.millisecond, 3);
}

} // namespace

TCertificadosConf::TCertificadosConf(TConfiguracoes &AConfiguracoes) : fpConfiguracoes(AConfiguracoes) {}

void TCertificadosConf::Assign(const TCertificadosConf &DeCertificadosConf)
{
    setDadosPFX(DeCertificadosConf.DadosPFX());
    setSenha(DeCertificadosConf.Senha());
    setNumeroSerie(DeCertificadosConf.NumeroSerie());
    setArquivoPFX(DeCertificadosConf.ArquivoPFX());
    VerificarValidade = DeCertificadosConf.VerificarValidade;
}

void TCertificadosConf::setDadosPFX(const std::string &AValue)
{
    if (AValue == FDadosPFX)
        return;
    FDadosPFX = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->DadosPFX = AValue;
}

std::string TCertificadosConf::Senha() const
{
    return fiscal::FisUtil::StrCrypt(FSenha, FK);
}

void TCertificadosConf::setSenha(const std::string &AValue)
{
    // The new value is scrambled under the current key and compared with the stored text, which
    // detects an unchanged password without unscrambling it.
    if (fiscal::FisUtil::StrCrypt(AValue, FK) == FSenha)
        return;
    // Each change draws a fresh key, while the facade receives the plain text.
    FK = chaveDoRelogio();
    FSenha = fiscal::FisUtil::StrCrypt(AValue, FK);
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->Senha = AValue;
}

void TCertificadosConf::setNumeroSerie(const std::string &AValue)
{
    if (AValue == FNumeroSerie)
        return;
    std::string semBrancos = AValue;
    // For example, " 1a 2b " is stored as "1A2B".
    semBrancos.erase(std::remove(semBrancos.begin(), semBrancos.end(), ' '), semBrancos.end());
    FNumeroSerie = platform::trim(platform::asciiUpper(semBrancos));
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->NumeroSerie = FNumeroSerie;
}

void TCertificadosConf::setArquivoPFX(const std::string &AValue)
{
    if (AValue == FArquivoPFX)
        return;
    FArquivoPFX = AValue;
    if (TDFeSSL *ssl = fpConfiguracoes.Facade())
        ssl->ArquivoPFX = AValue;
}

void TCertificadosConf::GravarIni(platform::IniFile &AIni) const
{
    using namespace IniValues;
    const std::string &chave = fpConfiguracoes.ChaveCryptINI;
    AIni.writeString("DFe", "ArquivoPFX", FArquivoPFX);
    AIni.writeString("DFe", "DadosPFX", encodeSecret(FDadosPFX, chave));
    // The password is unscrambled and then encoded for the file, so the clock key is never written
    // to the INI.
    AIni.writeString("DFe", "Senha", encodeSecret(Senha(), chave));
    AIni.writeString("DFe", "NumeroSerie", FNumeroSerie);
    writeBool(AIni, "DFe", "VerificarValidade", VerificarValidade);
}

void TCertificadosConf::LerIni(const platform::IniFile &AIni)
{
    using namespace IniValues;
    const std::string &chave = fpConfiguracoes.ChaveCryptINI;
    setArquivoPFX(AIni.readString("DFe", "ArquivoPFX", FArquivoPFX));
    // DadosPFX and Senha change only when their keys exist, so a file without those keys keeps the
    // current values.
    if (AIni.valueExists("DFe", "DadosPFX"))
        setDadosPFX(decodeSecret(AIni.readString("DFe", "DadosPFX", ""), chave));
    if (AIni.valueExists("DFe", "Senha"))
        setSenha(decodeSecret(AIni.readString("DFe", "Senha", ""), chave));
    setNumeroSerie(AIni.readString("DFe", "NumeroSerie", FNumeroSerie));
    VerificarValidade = readBool(AIni, "DFe", "VerificarValidade", VerificarValidade);
}

} // namespace danfe
