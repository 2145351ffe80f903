#pragma once

#include <exception>
#include <string>

namespace app
{

// What the cashier reads about a failure: for a service call, a reason in Portuguese first
// ("serviço fora do ar / conexão recusada", "tempo esgotado", "certificado recusado", "resposta
// inválida", "resposta HTTP 500") and the technical detail after it; any other failure's own text.
std::string serviceErrorText(const std::exception &e);

} // namespace app
