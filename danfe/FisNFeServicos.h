#pragma once

#include "fiscal/nfConversaoNFe.h"

#include <string>
#include <string_view>

// The service table carried in the program and the names its keys give the NF-e services.
namespace danfe
{

// The text of the carried table "FisNFeServicos" (INI text, ASCII).
std::string_view FisNFeServicosResource();

// The service name a layout service is looked up by ("NfeAutorizacao").
std::string LayOutToServico(fiscal::TLayOut AValue);
// The layout service of a name (letter case aside); ok false for a name that is none.
fiscal::TLayOut ServicoToLayOut(bool &ok, std::string_view AValue);
// The schema a layout service's messages follow.
fiscal::TSchemaNFe LayOutToSchema(fiscal::TLayOut AValue);
// The schema's name: its identifier without the "sch" prefix ("Nfe", "consStatServ").
std::string SchemaNFeToStr(fiscal::TSchemaNFe AValue);

} // namespace danfe
