/*
 * Implements the TEF driver for a till with no card terminal. Every call that would start,
 * activate, administer or charge through a manager throws NaoIntegrado. The queries report nothing
 * started and nothing pending, and the pending-transaction calls do nothing.
 */
#include "app/NoTerminalTEFDriver.h"

#include "platform/Exception.h"

namespace app
{

void NoTerminalTEFDriver::Inicializar(TEFGerenciador)
{
    throw platform::Exception(NaoIntegrado);
}

void NoTerminalTEFDriver::DesInicializar(TEFGerenciador)
{
    // Nothing was ever started.
}

void NoTerminalTEFDriver::AtivarGP(TEFGerenciador)
{
    throw platform::Exception(NaoIntegrado);
}

void NoTerminalTEFDriver::ADM(TEFGerenciador)
{
    throw platform::Exception(NaoIntegrado);
}

bool NoTerminalTEFDriver::Inicializado(TEFGerenciador) const
{
    return false;
}

bool NoTerminalTEFDriver::CRT(double, const std::string &, int, int)
{
    throw platform::Exception(NaoIntegrado);
}

std::vector<TEFResposta> NoTerminalTEFDriver::RespostasPendentes() const
{
    return {};
}

void NoTerminalTEFDriver::ConfirmarTransacoesPendentes() {}

void NoTerminalTEFDriver::ImprimirTransacoesPendentes() {}

} // namespace app
