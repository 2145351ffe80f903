/*
 * Declares the holder of the CSRT and its id, which it saves and loads through the INI section of
 * the TConfiguracoes it refers to. Copying is deleted, so values pass between objects only through
 * Assign.
 */
#pragma once

#include "platform/IniFile.h"

#include <string>

namespace danfe
{

class TConfiguracoes;

// The technical-responsible code (CSRT) and its id.
class TRespTecConf
{
public:
    explicit TRespTecConf(TConfiguracoes &AConfiguracoes);
    virtual ~TRespTecConf() = default;
    TRespTecConf(const TRespTecConf &) = delete;
    TRespTecConf &operator=(const TRespTecConf &) = delete;

    virtual void Assign(const TRespTecConf &DeRespTecConf);
    virtual void GravarIni(platform::IniFile &AIni) const;
    virtual void LerIni(const platform::IniFile &AIni);

    int IdCSRT = 0;
    std::string CSRT;

protected:
    TConfiguracoes &fpConfiguracoes;
};

} // namespace danfe
