/*
 * Copies the CSRT and its id between objects, and saves or loads them under the INI section that
 * the linked TConfiguracoes names. An empty section name makes both GravarIni and LerIni do
 * nothing.
 */
#include "danfe/TRespTecConf.h"

#include "danfe/IniValues.h"
#include "danfe/TConfiguracoes.h"

namespace danfe
{

TRespTecConf::TRespTecConf(TConfiguracoes &AConfiguracoes) : fpConfiguracoes(AConfiguracoes) {}

void TRespTecConf::Assign(const TRespTecConf &DeRespTecConf)
{
    IdCSRT = DeRespTecConf.IdCSRT;
    CSRT = DeRespTecConf.CSRT;
}

void TRespTecConf::GravarIni(platform::IniFile &AIni) const
{
    const std::string &sessao = fpConfiguracoes.SessaoIni();
    if (sessao.empty())
        return;
    IniValues::writeInteger(AIni, sessao, "IdCSRT", IdCSRT);
    AIni.writeString(sessao, "CSRT", CSRT);
}

void TRespTecConf::LerIni(const platform::IniFile &AIni)
{
    const std::string &sessao = fpConfiguracoes.SessaoIni();
    if (sessao.empty())
        return;
    // The current values serve as defaults, so absent keys leave both fields as they were.
    IdCSRT = static_cast<int>(IniValues::readInteger(AIni, sessao, "IdCSRT", IdCSRT));
    CSRT = AIni.readString(sessao, "CSRT", CSRT);
}

} // namespace danfe
